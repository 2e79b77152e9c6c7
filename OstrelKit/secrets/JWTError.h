#pragma once

#include "OstrelKit/base/Error.h"

namespace ostrel {

// A signing key that cannot be used for an ES256 token. Thrown by every token signer of the
// system; the kind is what callers compare, what() is only for showing.
class JWTError : public Error {
public:
    enum class Kind {
        badPrivateKey, // the PEM text is not a usable P-256 private key
    };

    explicit JWTError(Kind kind);

    Kind kind() const { return m_kind; }

    bool operator==(const JWTError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

} // namespace ostrel
