/*
 * Builds the push errors. ASCPushError gets a fixed sentence for its kind. ASCPartialPushError
 * keeps the fields already written, the underlying exception and its message.
 * ASCPartialPushCancellation keeps only the written fields.
 */
#include "OstrelKit/connect/ASCPushError.h"

#include <utility>

namespace ostrel {

namespace {

const char* describe(ASCPushError::Kind kind)
{
    switch (kind) {
    case ASCPushError::Kind::nothingToPush:
        return "There is nothing to push.";
    case ASCPushError::Kind::noAppInfoLocalization:
        return "This language has no app information on App Store Connect to write the title or subtitle to.";
    case ASCPushError::Kind::noEditableVersion:
        return "This language has no editable version on App Store Connect to write the keyword field to.";
    }
    // The fallback for a kind value outside the enumeration.
    return "The push could not be made.";
}

} // namespace

ASCPushError::ASCPushError(Kind kind) : Error(describe(kind)), m_kind(kind) {}

ASCPartialPushError::ASCPartialPushError(ASCFieldValues written, std::exception_ptr cause, const std::string& message)
    : Error(message), m_written(std::move(written)), m_cause(std::move(cause))
{
}

ASCPartialPushCancellation::ASCPartialPushCancellation(ASCFieldValues written) : m_written(std::move(written))
{
}

} // namespace ostrel
