/*
 * Tests `Url`: building percent-encoded query strings and reading them back, appending paths and
 * single encoded segments, splitting a URL into scheme, host, path and query, resolving references
 * as RFC 3986 specifies, refusing reference text that is not a valid URL, and deriving an origin
 * string. Each builder is called on a const or temporary `Url` and returns a new `Url`, so calls
 * can be chained.
 */
#include "OstrelKit/base/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

using namespace ostrel;

namespace {

TEST(Url, QueryValuesAreEncodedOutsideUnreservedCharacters)
{
    // Only unreserved characters (letters, digits and `-_.~`) pass through unchanged. Every other
    // character, including `+ & space / ? = #`, is percent-encoded, and non-ASCII characters are
    // encoded as their UTF-8 bytes (é becomes %C3%A9); `queryItems` decodes the query back to the
    // original pairs.
    const Url url = Url("https://example.test/search").withQuery({{"term", "c++"}, {"genre", "photo & video"},
                                                                   {"q", "café ü/?=#"}, {"safe", "a-b_c.d~e"}});
    EXPECT_EQ(url.text(), "https://example.test/search?term=c%2B%2B&genre=photo%20%26%20video"
                          "&q=caf%C3%A9%20%C3%BC%2F%3F%3D%23&safe=a-b_c.d~e");
    const QueryItems expected{{"term", "c++"}, {"genre", "photo & video"}, {"q", "café ü/?=#"}, {"safe", "a-b_c.d~e"}};
    EXPECT_EQ(url.queryItems(), expected);
}

TEST(Url, AppendingPathKeepsOneSeparator)
{
    // Exactly one slash separates the parts whatever either side already has; spaces are encoded,
    // and the path is placed before any existing query.
    EXPECT_EQ(Url("https://h.test").appendingPath("v1/observations").text(), "https://h.test/v1/observations");
    EXPECT_EQ(Url("https://h.test/api/v5/").appendingPath("acls").text(), "https://h.test/api/v5/acls");
    EXPECT_EQ(Url("https://h.test/api/v5").appendingPath("/acls").path(), "/api/v5/acls");
    EXPECT_EQ(Url("https://h.test/a").appendingPath("b c").text(), "https://h.test/a/b%20c");
    EXPECT_EQ(Url("https://h.test:8443/a?x=1").appendingPath("b").text(), "https://h.test:8443/a/b?x=1");
}

TEST(Url, Parts)
{
    // The host includes the port, %41 decodes to "A", and an item without '=' gets an empty value.
    const Url url("http://127.0.0.1:8080/p/q?x=%41&y");
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1:8080");
    EXPECT_EQ(url.path(), "/p/q");
    EXPECT_EQ(url.queryItems(), (QueryItems{{"x", "A"}, {"y", ""}}));
}

TEST(Url, AppendingPathSegmentEncodesSlashesAndDots)
{
    // Unlike `appendingPath`, a segment has its '/', '?' and '#' encoded, so it always adds
    // exactly one path level. Only "." and ".." are encoded as %2E, "..." stays a plain name, and
    // '%' becomes %25.
    const Url root("https://h.test");
    EXPECT_EQ(root.appendingPathSegment("v2").appendingPathSegment("proj1a").text(), "https://h.test/v2/proj1a");
    EXPECT_EQ(root.appendingPathSegment("proj/../../admin?x#y").text(), "https://h.test/proj%2F..%2F..%2Fadmin%3Fx%23y");
    EXPECT_EQ(Url("https://h.test/a/?q=1").appendingPathSegment("b c").text(), "https://h.test/a/b%20c?q=1");
    // A segment of dots alone would climb where it stands; encoded, the transport sends it as a name.
    EXPECT_EQ(root.appendingPathSegment("..").appendingPathSegment("x").text(), "https://h.test/%2E%2E/x");
    EXPECT_EQ(root.appendingPathSegment(".").text(), "https://h.test/%2E");
    EXPECT_EQ(root.appendingPathSegment("...").text(), "https://h.test/...");
    EXPECT_EQ(root.appendingPathSegment("50%").text(), "https://h.test/50%25");
}

TEST(Url, ResolvingReferencesFollowsRFC3986)
{
    // The normal and abnormal examples of RFC 3986 section 5.4 that matter for reply links.
    const Url base("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {"..", "http://a/b/"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
    };
    // For example, ".." from /b/c/d;p drops the last segment and climbs one level to /b/, and ".."
    // steps above the root are discarded, so "../../../g" gives /g.
    for (const auto& [reference, expected] : cases) {
        const auto resolved = base.resolving(reference);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->text(), expected) << reference;
    }
    // A base with an empty path resolves a relative name as if the path were "/", giving /next.
    EXPECT_EQ(Url("https://h.test").resolving("/v2/projects?limit=100")->text(), "https://h.test/v2/projects?limit=100");
    EXPECT_EQ(Url("https://h.test").resolving("next")->text(), "https://h.test/next");
}

TEST(Url, ResolvingRefusesTextThatIsNoURL)
{
    const Url base("https://h.test/v2");
    // A space, backslash, raw non-ASCII byte, newline, quote or brace in the reference gives
    // `nullopt`; the same characters percent-encoded, along with the sub-delimiters below, are
    // accepted.
    for (const char* reference : {"/a b", "/a\\b", "https://h.test\\@evil.test/", "/caf\xC3\xA9", "/a\nb", "/\"x\"", "/{a}"})
        EXPECT_EQ(base.resolving(reference), std::nullopt) << reference;
    EXPECT_TRUE(base.resolving("/a%20b?x=[1]&y=(2)*3,4;5!$'@:+"));
}

TEST(Url, OriginNamesSchemeHostAndPort)
{
    // An origin has a lowercased scheme and host and always states the port, defaulting to 443 for
    // https and 80 for http, with IPv6 brackets kept. User info, a non-numeric port or one above
    // 65535, an empty host, a relative reference or a non-hierarchical URL gives `nullopt`.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://API.Example.test/v2?x=1", "https://api.example.test:443"},
        {"HTTPS://api.example.test:443/", "https://api.example.test:443"},
        {"http://127.0.0.1:8080/p", "http://127.0.0.1:8080"},
        {"http://127.0.0.1", "http://127.0.0.1:80"},
        {"http://[::1]:9/", "http://[::1]:9"},
        {"http://[::1]/", "http://[::1]:80"},
        {"https://user@api.example.test/", std::nullopt},
        {"https://api.example.test:44x/", std::nullopt},
        {"https://api.example.test:70000/", std::nullopt},
        {"https:///path", std::nullopt},
        {"/relative", std::nullopt},
        {"mailto:someone@example.test", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Url(text).origin(), expected) << text;
}

} // namespace
