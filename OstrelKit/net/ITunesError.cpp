#include "OstrelKit/net/ITunesError.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

bool isValidUTF8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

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
    std::string text = bodyPrefix(body, 512);
    if (retryAfter && !retryAfter->empty() && lowered(text).find("retry-after:") == std::string::npos) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += "Retry-After: " + *retryAfter;
    }
    return text;
}

} // namespace ostrel
