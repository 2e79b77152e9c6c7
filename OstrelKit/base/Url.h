#pragma once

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
