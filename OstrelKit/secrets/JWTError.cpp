/*
 * Builds JWTError's what() text from its kind, with a generic sentence for any kind the switch
 * does not name.
 */
#include "OstrelKit/secrets/JWTError.h"

namespace ostrel {

namespace {

const char* describe(JWTError::Kind kind)
{
    switch (kind) {
    case JWTError::Kind::badPrivateKey:
        return "The private key could not be read. It must be a P-256 key in PEM form.";
    }
    return "The private key could not be read.";
}

} // namespace

JWTError::JWTError(Kind kind) : Error(describe(kind)), m_kind(kind) {}

} // namespace ostrel
