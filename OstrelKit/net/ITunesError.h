#pragma once

#include "OstrelKit/base/Error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// A reply whose status was not 200 (or that was no HTTP reply: status -1). The text carries the
// start of the body and any Retry-After line; what() is the user-facing description.
class ITunesError : public Error {
public:
    ITunesError(int status, std::string text);

    int status() const { return m_status; }
    const std::string& text() const { return m_text; }

    // "HTTP <status>: <trimmed text>", or "HTTP <status>" when the text is empty.
    static std::string describe(int status, std::string_view text);

    // The longest prefix of at most maxBytes bytes that is valid UTF-8, trimmed of white space and
    // newlines at both ends.
    static std::string bodyPrefix(std::string_view body, std::size_t maxBytes);

    // The error text of a failed reply: the 512-byte body prefix, plus a "Retry-After: <value>"
    // line when the header is present and not empty and the text does not already name it. The
    // value is cut the same way as the body (at most 512 bytes of valid UTF-8, trimmed).
    static std::string errorBody(std::string_view body, const std::string* retryAfter);

    bool operator==(const ITunesError& other) const { return m_status == other.m_status && m_text == other.m_text; }

private:
    int m_status;
    std::string m_text;
};

} // namespace ostrel
