#pragma once

#include "OstrelKit/base/Error.h"

#include <string>

namespace ostrel {

// An App Store Connect request answered with a status other than 200 (-1: no HTTP answer). The text
// is the hint for that status (ASCClient::hint) and is what what() shows; the answer's body is
// never kept.
class ASCError : public Error {
public:
    ASCError(int status, std::string text);

    int status() const { return m_status; }
    const std::string& text() const { return m_text; }

    bool operator==(const ASCError& other) const { return m_status == other.m_status && m_text == other.m_text; }

private:
    int m_status;
    std::string m_text;
};

} // namespace ostrel
