#include "OstrelKit/base/Url.h"

namespace ostrel {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

bool isPathChar(unsigned char c)
{
    return isUnreserved(c) || c == '/' || c == ':' || c == '@' || c == '!' || c == '$' || c == '&' || c == '\''
        || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=';
}

std::string encode(std::string_view text, bool (*keep)(unsigned char))
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Parts {
    std::string_view base;     // scheme://authority + path
    std::string_view query;    // without "?"
    std::string_view fragment; // with "#"
};

Parts split(std::string_view text)
{
    Parts parts;
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = text.substr(hash);
        text = text.substr(0, hash);
    }
    const size_t question = text.find('?');
    if (question != std::string_view::npos) {
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    parts.base = text;
    return parts;
}

size_t authorityEnd(std::string_view base)
{
    const size_t scheme = base.find("://");
    const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t slash = base.find('/', start);
    return slash == std::string_view::npos ? base.size() : slash;
}

} // namespace

std::string percentEncode(std::string_view text)
{
    return encode(text, isUnreserved);
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

Url Url::appendingPath(std::string_view component) const
{
    const Parts parts = split(m_text);
    std::string base(parts.base);
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    if (base.empty() || base.back() != '/')
        base += '/';
    base += encode(component, isPathChar);
    std::string text = base;
    if (!parts.query.empty()) {
        text += '?';
        text += parts.query;
    }
    text += parts.fragment;
    return Url(text);
}

Url Url::withQuery(const QueryItems& items) const
{
    const Parts parts = split(m_text);
    std::string text(parts.base);
    for (size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? '?' : '&';
        text += percentEncode(items[i].first);
        text += '=';
        text += percentEncode(items[i].second);
    }
    text += parts.fragment;
    return Url(text);
}

std::string Url::scheme() const
{
    const size_t colon = m_text.find("://");
    return colon == std::string::npos ? std::string() : m_text.substr(0, colon);
}

std::string Url::host() const
{
    const std::string_view base = split(m_text).base;
    const size_t scheme = base.find("://");
    if (scheme == std::string_view::npos)
        return {};
    return std::string(base.substr(scheme + 3, authorityEnd(base) - scheme - 3));
}

std::string Url::path() const
{
    const std::string_view base = split(m_text).base;
    return percentDecode(base.substr(authorityEnd(base)));
}

QueryItems Url::queryItems() const
{
    QueryItems items;
    std::string_view query = split(m_text).query;
    if (query.empty())
        return items;
    size_t start = 0;
    while (start <= query.size()) {
        const size_t amp = query.find('&', start);
        const std::string_view item = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            items.emplace_back(percentDecode(item), std::string());
        else
            items.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return items;
}

} // namespace ostrel
