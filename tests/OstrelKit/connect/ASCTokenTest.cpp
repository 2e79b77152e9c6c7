/*
 * Checks the signed token for the connect service: the exact header and claim segments for a fixed
 * key and time, a signature that verifies against the matching public key, how the issue and
 * expiry times are truncated, and rejection of unusable keys. The bad-key cases also build a
 * client over a fake transport. They show that the key failure comes out of each request method
 * before the transport records any request.
 */
#include "OstrelKit/base/Json.h"
#include "OstrelKit/connect/ASCToken.h"
#include "OstrelKit/secrets/JWTError.h"

#include "tests/OstrelKit/connect/ConnectTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::at;
using test::base64URLDecode;
using test::readTestData;
using test::splitToken;
using test::testCredentials;

TEST(ASCToken, FixedKeyGivesExactHeaderAndClaimsAndAVerifiableSignature)
{
    // Seven tenths past the second: "iat" drops the fraction, "exp" is "iat" + 900.
    const std::string token = ASCToken::make(testCredentials(), at(1700000000.7), std::chrono::seconds(900));

    const auto parts = splitToken(token);
    ASSERT_EQ(parts.size(), 3u);
    // Expected segments were encoded independently of the code under test.
    EXPECT_EQ(parts[0], "eyJhbGciOiJFUzI1NiIsImtpZCI6IjJYOVI0SFhGMzQiLCJ0eXAiOiJKV1QifQ");
    EXPECT_EQ(base64URLDecode(parts[0]), R"({"alg":"ES256","kid":"2X9R4HXF34","typ":"JWT"})");
    EXPECT_EQ(parts[1], "eyJhdWQiOiJhcHBzdG9yZWNvbm5lY3QtdjEiLCJleHAiOjE3MDAwMDA5MDAsImlhdCI6MTcwMDAwMDAwMCwiaXNzIjoiNj"
                        "lhNmRlN2YtMTExMS00N2UzLWUwNTMtNWI4YzdjMTFhNGQxIn0");
    EXPECT_EQ(base64URLDecode(parts[1]),
              R"({"aud":"appstoreconnect-v1","exp":1700000900,"iat":1700000000,)"
              R"("iss":"69a6de7f-1111-47e3-e053-5b8c7c11a4d1"})");

    // Base64url without padding means none of these characters may appear anywhere in the token.
    EXPECT_EQ(token.find_first_of("=+/"), std::string::npos);
    const std::string signature = base64URLDecode(parts[2]);
    // An ES256 signature in a JWT is the raw 32-byte r followed by the 32-byte s, not a DER
    // structure, hence exactly 64 bytes.
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_TRUE(test::verifyES256(test::testPublicKey(), parts[0] + "." + parts[1], signature));

    // The check above really looks at the signed bytes: another issue time does not verify.
    const auto other = splitToken(ASCToken::make(testCredentials(), at(1700000001), std::chrono::seconds(900)));
    EXPECT_FALSE(test::verifyES256(test::testPublicKey(), other[0] + "." + other[1], signature));
}

TEST(ASCToken, ExpiryIsAFloatingSumTruncated)
{
    // An issue time of 1700000000.5 plus a lifetime of 0.75 s gives 1700000001.25. "iat" truncates
    // the start to 1700000000 and "exp" truncates the sum to 1700000001, whereas adding two
    // truncated parts would give 1700000000.
    const auto claims = json::parse(base64URLDecode(splitToken(ASCToken::make(testCredentials(), at(1700000000.5), std::chrono::duration<double>(0.75)))[1]));
    EXPECT_EQ(claims.at("iat").get<std::int64_t>(), 1700000000);
    EXPECT_EQ(claims.at("exp").get<std::int64_t>(), 1700000001);
}

// Returns the PEM with the characters at 40 and 41 altered, the second to '!', which is outside
// the base64 alphabet. The text must be at least 42 characters long.
std::string damaged(std::string pem)
{
    pem[40] = pem[40] == 'Q' ? 'R' : 'Q';
    pem[41] = '!';
    return pem;
}

// A named way to produce an unusable key. The function pointer holds a capture-free lambda, so the
// test data is read only when the case runs.
struct BadKey {
    const char* name;
    std::string (*pem)();
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const BadKey& key, std::ostream* out)
{
    *out << key.name;
}

class ASCTokenBadKeys : public ::testing::TestWithParam<BadKey> {};

TEST_P(ASCTokenBadKeys, FailAsBadPrivateKeyAndNothingIsSent)
{
    ASCCredentials credentials = testCredentials();
    credentials.privateKeyPEM = GetParam().pem();

    try {
        ASCToken::make(credentials, at(1700000000), std::chrono::seconds(900));
        // Reached only if make returned normally, which counts as a failure for every bad key.
        FAIL() << "no error";
    } catch (const JWTError& error) {
        EXPECT_EQ(error.kind(), JWTError::Kind::badPrivateKey);
    }

    // The client signs before it sends, so neither a read nor a write reaches the transport.
    auto http = std::make_shared<test::FakeHttpClient>();
    // Building the client with the bad key must not throw, because the expectations that follow
    // come after construction.
    const ASCClient client(credentials, http, Url("https://asc.test"), test::steppingClock());
    EXPECT_THROW(client.get(Url("https://asc.test/v1/apps/1")), JWTError);
    EXPECT_THROW(client.patch("appInfoLocalizations", "abc", {{"name", "N"}}), JWTError);
    EXPECT_THROW(client.editableListings(1), JWTError);
    EXPECT_EQ(http->requestCount(), 0u);
}

// The last argument turns each case's name into the test-name suffix, so a failure reads as, for
// example, Keys/ASCTokenBadKeys.FailAsBadPrivateKeyAndNothingIsSent/RSA.
INSTANTIATE_TEST_SUITE_P(
    Keys, ASCTokenBadKeys,
    ::testing::Values(BadKey{"Empty", [] { return std::string(); }},
                      BadKey{"Damaged", [] { return damaged(readTestData("searchads/test-p256-private.pem")); }},
                      BadKey{"RSA", [] { return readTestData("searchads/test-rsa-private.pem"); }},
                      BadKey{"P384", [] { return readTestData("searchads/test-p384-private.pem"); }},
                      BadKey{"PublicKeyOnly", [] { return readTestData("searchads/test-p256-public.pem"); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace ostrel
