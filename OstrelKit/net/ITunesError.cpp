#include "OstrelKit/net/ITunesError.h"

#include "OstrelKit/base/UnicodeText.h"

#include <algorithm>

namespace ostrel {

namespace {

// ASCII only: the process locale (which the app sets) must not change what matches.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

} // namespace

ITunesError::ITunesError(int status, std::string text)
    : Error(describe(status, text)), m_status(status), m_text(std::move(text))
{
}

std::string ITunesError::describe(int status, std::string_view text)
{
    const std::string trimmed = trimWhitespaceAndNewlines(text);
    std::string description = "HTTP " + std::to_string(status);
    if (!trimmed.empty())
        description += ": " + trimmed;
    return description;
}

std::string ITunesError::bodyPrefix(std::string_view body, std::size_t maxBytes)
{
    std::string_view prefix = body.substr(0, std::min(maxBytes, body.size()));
    while (!prefix.empty() && !isValidUTF8(prefix))
        prefix.remove_suffix(1);
    return trimWhitespaceAndNewlines(prefix);
}

std::string ITunesError::errorBody(std::string_view body, const std::string* retryAfter)
{
    constexpr std::size_t kMaxBytes = 512;
    std::string text = bodyPrefix(body, kMaxBytes);
    // The header is the server's text too and may be as long as the body: it gets the same cap.
    const std::string retry = retryAfter ? bodyPrefix(*retryAfter, kMaxBytes) : std::string();
    if (!retry.empty() && lowered(text).find("retry-after:") == std::string::npos) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += "Retry-After: " + retry;
    }
    return text;
}

} // namespace ostrel
