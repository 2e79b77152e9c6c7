#pragma once

#include "OstrelKit/base/Error.h"
#include "OstrelKit/connect/ASCPushResult.h"

#include <exception>

namespace ostrel {

// A push refused before any request. Callers compare the kind and word the message themselves.
class ASCPushError : public Error {
public:
    enum class Kind {
        nothingToPush,         // the push sets no field
        noAppInfoLocalization, // title or subtitle set, but the listing has no app info localization
        noEditableVersion,     // keyword field set, but the listing has no version localization
    };

    explicit ASCPushError(Kind kind);

    Kind kind() const { return m_kind; }

    bool operator==(const ASCPushError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// A write of a push failed after an earlier write of the same push went through. App Store Connect
// keeps what was written, so the caller gets those fields with the values sent, to log them (and
// be able to restore them) before it shows the error. what() is the failed write's own text;
// cause() is that error.
class ASCPartialPushError : public Error {
public:
    ASCPartialPushError(ASCFieldValues written, std::exception_ptr cause, const std::string& message);

    const ASCFieldValues& written() const { return m_written; }
    const std::exception_ptr& cause() const { return m_cause; }

private:
    ASCFieldValues m_written;
    std::exception_ptr m_cause;
};

// The push was cancelled after an earlier write of it went through. A cancellation like any other
// (never an Error, never shown), it carries the fields App Store Connect keeps with the values
// sent, so that the caller logs them all the same.
class ASCPartialPushCancellation : public CancellationError {
public:
    explicit ASCPartialPushCancellation(ASCFieldValues written);

    const ASCFieldValues& written() const { return m_written; }

private:
    ASCFieldValues m_written;
};

} // namespace ostrel
