/*
 * Tests ITunesError's text rules through errorBody, along with what(), equality and the default
 * operations of HttpClient. errorBody trims the body and cuts it to 512 bytes without splitting a
 * UTF-8 character. It then adds one Retry-After line, also cut to 512 bytes, unless the body
 * already holds one. A client that overrides only data() must fail get, post, postForResponse and
 * patch with status -1 without calling data().
 */
#include "OstrelKit/net/ITunesError.h"

#include "OstrelKit/net/HttpClient.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct TextCase {
    const char* name;
    std::string body;
    std::optional<std::string> retryAfter;
    std::string expectedText;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorText, IsTheTrimmedUTF8PrefixWithOneRetryAfterLine)
{
    const TextCase& c = GetParam();
    // nullopt becomes a null pointer, meaning no header. An empty string becomes a pointer to "",
    // which adds nothing.
    EXPECT_EQ(ITunesError::errorBody(c.body, c.retryAfter ? &*c.retryAfter : nullptr), c.expectedText);
}

// A worked cut: 510 'a' then a three-byte character needs bytes 511 to 513. That passes the
// 512-byte limit, so the character and everything after it are left out. The same rule cuts a
// Retry-After value of 511 digits plus a two-byte character to the 511 digits.
INSTANTIATE_TEST_SUITE_P(
    ITunesError, ErrorText,
    ::testing::Values(
        TextCase{"Empty", "", std::nullopt, ""},
        TextCase{"EmptyRetryAfterHeaderAddsNothing", "busy", "", "busy"},
        TextCase{"RetryAfterAppendedOnItsOwnLine", "  Service Unavailable\n", "120",
                 "Service Unavailable\nRetry-After: 120"},
        TextCase{"RetryAfterAloneHasNoLeadingLineFeed", "", "30", "Retry-After: 30"},
        TextCase{"RetryAfterInBodyAnyCase", "Slow down. RETRY-AFTER: 10", "10", "Slow down. RETRY-AFTER: 10"},
        TextCase{"RetryAfterValueKeptAsReceived", "x", "Wed, 21 Oct 2025 07:28:00 GMT",
                 "x\nRetry-After: Wed, 21 Oct 2025 07:28:00 GMT"},
        TextCase{"UnicodeWhiteSpaceTrimmed", "\xC2\xA0\xE3\x80\x80 text \xE2\x80\xA8", std::nullopt, "text"},
        TextCase{"Only512BytesCount", std::string(600, 'a'), std::nullopt, std::string(512, 'a')},
        TextCase{"CharacterCutAtTheLimitLeftOut", std::string(510, 'a') + "\xE2\x82\xAC" + "tail", std::nullopt,
                 std::string(510, 'a')},
        TextCase{"InvalidFirstByte", "\xFF" "abc", std::nullopt, ""},
        TextCase{"InvalidFirstByteKeepsRetryAfter", "\xFF" "abc", "5", "Retry-After: 5"},
        TextCase{"HugeRetryAfterCutLikeTheBody", "busy", std::string(90'000, '7'),
                 "busy\nRetry-After: " + std::string(512, '7')},
        TextCase{"RetryAfterCutBeforeACharacterAtTheLimit", "", std::string(511, '7') + "\xC3\xA9",
                 "Retry-After: " + std::string(511, '7')}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ITunesError, DescriptionOmitsTheColonWhenTheTextIsEmpty)
{
    EXPECT_STREQ(ITunesError(204, "").what(), "HTTP 204");
    EXPECT_STREQ(ITunesError(-1, "").what(), "HTTP -1");
    EXPECT_STREQ(ITunesError(503, "Service Unavailable\nRetry-After: 120").what(),
                 "HTTP 503: Service Unavailable\nRetry-After: 120");
    // Text of only white space gives "HTTP 500" with no colon, as if it were empty.
    EXPECT_STREQ(ITunesError(500, " \n ").what(), "HTTP 500");
}

TEST(ITunesError, EqualOnlyWhenStatusAndTextAreEqual)
{
    EXPECT_EQ(ITunesError(429, "a"), ITunesError(429, "a"));
    EXPECT_FALSE(ITunesError(429, "a") == ITunesError(503, "a"));
    EXPECT_FALSE(ITunesError(429, "a") == ITunesError(429, "b"));
}

// A substitute that supplies only data(): every other operation fails at once with status -1.
class DataOnlyClient : public HttpClient {
public:
    int calls = 0;
    // The only operation overridden; it counts its calls.
    Bytes data(const Url&, std::stop_token) override
    {
        ++calls;
        return {};
    }
};

TEST(HttpClient, DefaultOperationsFailWithStatusMinusOneAndSendNothing)
{
    DataOnlyClient client;
    const Url url("https://example.invalid/");
    const ITunesError expected(-1, "");

    auto expectDefault = [&](auto call) {
        try {
            call();
            FAIL() << "expected ITunesError";
        } catch (const ITunesError& error) {
            EXPECT_EQ(error, expected);
        }
    };
    expectDefault([&] { client.get(url, {}); });
    expectDefault([&] { client.post(url, {}, Bytes("x")); });
    expectDefault([&] { client.postForResponse(url, {}, std::nullopt); });
    expectDefault([&] { client.patch(url, {}, std::nullopt); });
    // Zero calls shows that no default operation falls back to data().
    EXPECT_EQ(client.calls, 0);
}

} // namespace
} // namespace ostrel
