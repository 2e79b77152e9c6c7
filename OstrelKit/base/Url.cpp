/*
 * Builds and reads back absolute URLs held as plain text, and provides the percent-encoding
 * helpers. The builders appendingPath, appendingPathSegment and withQuery cut the text with split
 * into base, query and fragment, change one piece and glue the rest back verbatim; the readers
 * host, path and queryItems use the same cut. resolving and origin instead parse with components,
 * the RFC 3986 appendix B split in which an absent part differs from an empty one, and resolving
 * runs its paths through removeDotSegments. No method changes the stored text; each builder
 * returns a new Url.
 */
#include "OstrelKit/base/Url.h"

#include <algorithm>

namespace ostrel {

namespace {

// The RFC 3986 unreserved set, ASCII only; every other byte, including each byte of a multi-byte
// UTF-8 character, is escaped by percentEncode.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Unreserved plus the sub-delimiters, ':', '@' and '/', so a component given to appendingPath
// keeps its slashes and these signs literal while '?', '#', space and '%' are escaped.
bool isPathChar(unsigned char c)
{
    return isUnreserved(c) || c == '/' || c == ':' || c == '@' || c == '!' || c == '$' || c == '&' || c == '\''
        || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=';
}

// Escapes each byte that keep rejects as '%' and two upper-case hex digits, so a byte 0xC3 becomes
// "%C3"; reserving the input size covers the case where nothing is escaped.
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

// The value of one hex digit in either case, or -1, which percentDecode takes as a malformed
// escape.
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

// The index where the authority ends: the first '/' after "://", or the end of the base. Without
// "://" the search starts at 0, so everything from the first '/' counts as path.
size_t authorityEnd(std::string_view base)
{
    const size_t scheme = base.find("://");
    const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t slash = base.find('/', start);
    return slash == std::string_view::npos ? base.size() : slash;
}

// The characters RFC 3986 allows in a URL: unreserved, reserved and "%".
bool isURLChar(unsigned char c)
{
    if (isUnreserved(c))
        return true;
    switch (c) {
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case '%':
        return true;
    default:
        return false;
    }
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The five components of RFC 3986 appendix B; a missing optional one is absent, not empty.
struct Components {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// A ':' marks a scheme only when it is the first of ":/?#" and not at index 0, so "a/b:c" has no
// scheme and ":x" is a path. An authority follows only a leading "//" and runs to the next '/',
// '?' or '#'; the path is what lies before '?' or '#', and may be empty.
Components components(std::string_view text)
{
    Components c;
    const size_t colon = text.find_first_of(":/?#");
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        c.scheme = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const size_t end = std::min(text.find_first_of("/?#"), text.size());
        c.authority = text.substr(0, end);
        text.remove_prefix(end);
    }
    const size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
    c.path = text.substr(0, pathEnd);
    text.remove_prefix(pathEnd);
    if (text.starts_with('?')) {
        text.remove_prefix(1);
        const size_t end = std::min(text.find('#'), text.size());
        c.query = text.substr(0, end);
        text.remove_prefix(end);
    }
    if (text.starts_with('#'))
        c.fragment = text.substr(1);
    return c;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path)
{
    // Input and output are the RFC's two buffers. For "/a/b/../c/./d", "/a" and "/b" move to
    // output, "/../" becomes "/" and drops "/b", "/./" becomes "/", and "/d" moves, giving
    // "/a/c/d".
    std::string input(path);
    std::string output;
    // Removes the last "/segment" of output, or all of it when it holds no '/', so a ".." above
    // the root stops at an empty output.
    const auto dropLastSegment = [&output] {
        const size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.replace(0, 4, "/");
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Moves the first segment with its leading '/' to output; searching from 1 skips that
            // slash so the next '/' ends the segment.
            const size_t end = std::min(input.find('/', input.starts_with('/') ? 1 : 0), input.size());
            output.append(input, 0, end);
            input.erase(0, end);
        }
    }
    return output;
}

} // namespace

std::string percentEncode(std::string_view text)
{
    return encode(text, isUnreserved);
}

// Decodes "%XY" with two hex digits in either case; a '%' without two hex digits after it, as in
// "%G1" or a trailing "%4", is copied as it is. '+' stays '+', and the decoded bytes are not
// checked to be UTF-8.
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

// The same splice as appendingPath, but the whole segment goes through percentEncode, so "a/b"
// becomes "a%2Fb"; an empty segment leaves only the added '/'.
Url Url::appendingPathSegment(std::string_view segment) const
{
    const Parts parts = split(m_text);
    std::string text(parts.base);
    if (text.empty() || text.back() != '/')
        text += '/';
    // "." and ".." are unreserved, yet as a whole segment they climb: encoded, they stay a name.
    if (segment == "." || segment == "..")
        text += segment.size() == 1 ? "%2E" : "%2E%2E";
    else
        text += percentEncode(segment);
    if (!parts.query.empty()) {
        text += '?';
        text += parts.query;
    }
    text += parts.fragment;
    return Url(text);
}

// A reference with any byte outside isURLChar fails before parsing. The branches follow RFC 3986
// section 5.2.2: a scheme or an authority in the reference replaces those parts; an empty
// reference path keeps the base path and, when the reference has no query, the base query; an
// absolute path replaces the path; a relative one is merged with the base path.
std::optional<Url> Url::resolving(std::string_view reference) const
{
    for (unsigned char c : reference)
        if (!isURLChar(c))
            return std::nullopt;

    const Components base = components(m_text);
    const Components ref = components(reference);
    std::optional<std::string_view> scheme = base.scheme;
    std::optional<std::string_view> authority = base.authority;
    std::optional<std::string_view> query = ref.query;
    std::string path;
    if (ref.scheme) {
        scheme = ref.scheme;
        authority = ref.authority;
        path = removeDotSegments(ref.path);
    } else if (ref.authority) {
        authority = ref.authority;
        path = removeDotSegments(ref.path);
    } else if (ref.path.empty()) {
        path = base.path;
        if (!ref.query)
            query = base.query;
    } else if (ref.path.starts_with('/')) {
        path = removeDotSegments(ref.path);
    } else {
        std::string merged;
        if (base.authority && base.path.empty()) {
            merged = "/";
        } else {
            const size_t slash = base.path.rfind('/');
            if (slash != std::string_view::npos)
                merged = base.path.substr(0, slash + 1);
        }
        merged += ref.path;
        path = removeDotSegments(merged);
    }

    // Recomposed as in section 5.3: an absent part writes no delimiter while a present empty one
    // does, so the reference "?" yields the base path with an empty query.
    std::string text;
    if (scheme) {
        text += *scheme;
        text += ':';
    }
    if (authority) {
        text += "//";
        text += *authority;
    }
    text += path;
    if (query) {
        text += '?';
        text += *query;
    }
    if (ref.fragment) {
        text += '#';
        text += *ref.fragment;
    }
    return Url(std::move(text));
}

std::optional<std::string> Url::origin() const
{
    const Components c = components(m_text);
    if (!c.scheme || !c.authority || c.authority->find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view authority = *c.authority;
    std::string_view host = authority;
    std::string_view port;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::nullopt;

    std::string scheme;
    for (char ch : *c.scheme)
        scheme += asciiLower(ch);
    long portNumber = -1;
    if (!port.empty()) {
        portNumber = 0;
        // Digits only, checked after each one so the value stops at 65535; leading zeros are
        // accepted, and "0080" gives 80. An empty port after ':' takes the default like a missing
        // one.
        for (char ch : port) {
            if (ch < '0' || ch > '9')
                return std::nullopt;
            portNumber = portNumber * 10 + (ch - '0');
            if (portNumber > 65535)
                return std::nullopt;
        }
    } else if (scheme == "http") {
        portNumber = 80;
    } else if (scheme == "https") {
        portNumber = 443;
    }

    std::string text = scheme + "://";
    for (char ch : host)
        text += asciiLower(ch);
    if (portNumber >= 0) {
        // Appended piecewise: `":" + std::to_string(…)` trips GCC 12's -Wstringop-overflow at -O3
        // (a false positive).
        text += ':';
        text += std::to_string(portNumber);
    }
    return text;
}

// Drops the old query; with no items the result has no '?' at all. Each name and value is
// percent-encoded, so '&' and '=' inside them cannot split items, and an empty value still writes
// "name=". The fragment is kept.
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

// Everything before the first "://", in its case as written; empty when the text has none.
std::string Url::scheme() const
{
    const size_t colon = m_text.find("://");
    return colon == std::string::npos ? std::string() : m_text.substr(0, colon);
}

// The text between "://" and the next '/' of the base, user information and port included, not
// decoded.
std::string Url::host() const
{
    const std::string_view base = split(m_text).base;
    const size_t scheme = base.find("://");
    if (scheme == std::string_view::npos)
        return {};
    return std::string(base.substr(scheme + 3, authorityEnd(base) - scheme - 3));
}

// Everything after the authority in the base, decoded; empty when no '/' follows the host.
std::string Url::path() const
{
    const std::string_view base = split(m_text).base;
    return percentDecode(base.substr(authorityEnd(base)));
}

// Splits at every '&' and each item at its first '='; an item without '=' gets an empty value. The
// loop condition lets a trailing or doubled '&' give an empty pair, so "a=1&" yields ("a","1") and
// ("","").
QueryItems Url::queryItems() const
{
    QueryItems items;
    std::string_view query = split(m_text).query;
    if (query.empty())
        return items;
    size_t start = 0;
    while (start <= query.size()) {
        const size_t amp = query.find('&', start);
        // With no further '&', npos as the length takes the rest of the query.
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
