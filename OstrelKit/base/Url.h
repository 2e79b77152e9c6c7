#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// An absolute URL kept as its text. Building never fails; parts are read back for tests and for the
// transport. Query names and values are percent-encoded outside the RFC 3986 unreserved characters,
// so "+" and "&" in a value reach the server intact.
class Url {
public:
    Url() = default;
    explicit Url(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }

    // Appends a path below the current path, with one "/" between them (a leading or trailing
    // "/" is not doubled). Characters outside RFC 3986 path characters are percent-encoded;
    // "/" inside the component is kept, so "v1/observations" adds two segments.
    Url appendingPath(std::string_view component) const;

    // Appends exactly one path segment. Everything outside the RFC 3986 unreserved characters is
    // percent-encoded, "/" included, and so are the dots of a segment "." or "..", so an id from
    // outside can neither add nor climb path levels nor start a query or fragment.
    Url appendingPathSegment(std::string_view segment) const;

    // The URL that a reference (absolute, or relative such as "/v2/x?y=1", "next" or "?page=2")
    // names when read against this URL, by the rules of RFC 3986 section 5.2 (dot segments
    // removed, the reference's fragment kept). nullopt when the reference holds a character that
    // may not appear in a URL (white space, controls, non-ASCII, backslash, quotes, braces): parsers
    // disagree on such text, so it is not followed at all.
    std::optional<Url> resolving(std::string_view reference) const;

    // "scheme://host:port" with scheme and host in lower case and the default port of http (80)
    // and https (443) written out. nullopt when there is no host, when the authority carries user
    // information, or when the port is not a number up to 65535. URLs with equal origins reach
    // the same server.
    std::optional<std::string> origin() const;

    // Replaces the query with the given items, in order.
    Url withQuery(const QueryItems& items) const;

    std::string scheme() const;
    std::string host() const; // host[:port]
    std::string path() const; // percent-decoded
    QueryItems queryItems() const; // percent-decoded, in order

    bool operator==(const Url&) const = default;

private:
    std::string m_text;
};

std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);

} // namespace ostrel
