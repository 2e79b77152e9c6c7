#include "OstrelKit/base/Url.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(Url, QueryValuesAreEncodedOutsideUnreservedCharacters)
{
    const Url url = Url("https://example.test/search").withQuery({{"term", "c++"}, {"genre", "photo & video"},
                                                                   {"q", "café ü/?=#"}, {"safe", "a-b_c.d~e"}});
    EXPECT_EQ(url.text(), "https://example.test/search?term=c%2B%2B&genre=photo%20%26%20video"
                          "&q=caf%C3%A9%20%C3%BC%2F%3F%3D%23&safe=a-b_c.d~e");
    const QueryItems expected{{"term", "c++"}, {"genre", "photo & video"}, {"q", "café ü/?=#"}, {"safe", "a-b_c.d~e"}};
    EXPECT_EQ(url.queryItems(), expected);
}

TEST(Url, AppendingPathKeepsOneSeparator)
{
    EXPECT_EQ(Url("https://h.test").appendingPath("v1/observations").text(), "https://h.test/v1/observations");
    EXPECT_EQ(Url("https://h.test/api/v5/").appendingPath("acls").text(), "https://h.test/api/v5/acls");
    EXPECT_EQ(Url("https://h.test/api/v5").appendingPath("/acls").path(), "/api/v5/acls");
    EXPECT_EQ(Url("https://h.test/a").appendingPath("b c").text(), "https://h.test/a/b%20c");
    EXPECT_EQ(Url("https://h.test:8443/a?x=1").appendingPath("b").text(), "https://h.test:8443/a/b?x=1");
}

TEST(Url, Parts)
{
    const Url url("http://127.0.0.1:8080/p/q?x=%41&y");
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1:8080");
    EXPECT_EQ(url.path(), "/p/q");
    EXPECT_EQ(url.queryItems(), (QueryItems{{"x", "A"}, {"y", ""}}));
}

} // namespace
