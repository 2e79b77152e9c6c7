#include "OstrelKit/base/Json.h"
#include "OstrelKit/searchads/ASAClientSecret.h"
#include "OstrelKit/secrets/JWTError.h"

#include "tests/support/JWTTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

using namespace std::chrono;
using test::base64URLDecode;
using test::readTestData;
using test::splitToken;

// Whole seconds and fraction apart, so that 1700000000.25 is exactly that many nanoseconds.
TimePoint at(double secondsSince1970)
{
    const double whole = std::floor(secondsSince1970);
    return TimePoint(seconds(static_cast<std::int64_t>(whole))
                     + duration_cast<system_clock::duration>(duration<double>(secondsSince1970 - whole)));
}

ASACredentials fixedCredentials()
{
    return {42, "SEARCHADS.7f3e-a/b", "TEAM456XYZ", "KEY123ABCD", readTestData("searchads/test-p256-private.pem")};
}

TEST(ASAClientSecret, FixedKeyGivesExactHeaderAndClaimsAndAVerifiableSignature)
{
    const std::string token = ASAClientSecret::make(fixedCredentials(), at(1700000000.9), 15552000s);

    const auto parts = splitToken(token);
    ASSERT_EQ(parts.size(), 3u);
    // Expected parts were encoded independently of the code under test.
    EXPECT_EQ(parts[0], "eyJhbGciOiJFUzI1NiIsImtpZCI6IktFWTEyM0FCQ0QiLCJ0eXAiOiJKV1QifQ");
    EXPECT_EQ(base64URLDecode(parts[0]), R"({"alg":"ES256","kid":"KEY123ABCD","typ":"JWT"})");
    EXPECT_EQ(parts[1],
              "eyJhdWQiOiJodHRwczpcL1wvYXBwbGVpZC5hcHBsZS5jb20iLCJleHAiOjE3MTU1NTIwMDAsImlhdCI6MTcwMDAwMDAwMCwiaXNz"
              "IjoiVEVBTTQ1NlhZWiIsInN1YiI6IlNFQVJDSEFEUy43ZjNlLWFcL2IifQ");
    EXPECT_EQ(base64URLDecode(parts[1]),
              R"({"aud":"https:\/\/appleid.apple.com","exp":1715552000,"iat":1700000000,"iss":"TEAM456XYZ",)"
              R"("sub":"SEARCHADS.7f3e-a\/b"})");

    EXPECT_EQ(token.find_first_of("=+/"), std::string::npos);
    const std::string signature = base64URLDecode(parts[2]);
    EXPECT_EQ(signature.size(), 64u);
    const std::string publicPEM = readTestData("searchads/test-p256-public.pem");
    EXPECT_TRUE(test::verifyES256(publicPEM, parts[0] + "." + parts[1], signature));

    // A changed claim must not verify: the check above really looks at the signed bytes.
    std::string tampered = parts[1];
    tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(test::verifyES256(publicPEM, parts[0] + "." + tampered, signature));
}

TEST(ASAClientSecret, SignsAnewEachTimeOverTheSameHeaderAndClaims)
{
    const auto first = splitToken(ASAClientSecret::make(fixedCredentials(), at(1700000000), 60s));
    // The SEC 1 form of the same key is accepted as well.
    ASACredentials sec1 = fixedCredentials();
    sec1.privateKeyPEM = readTestData("searchads/test-p256-sec1.pem");
    const std::string second = ASAClientSecret::make(sec1, at(1700000000), 60s);

    const auto parts = splitToken(second);
    EXPECT_EQ(parts[0], first[0]);
    EXPECT_EQ(parts[1], first[1]);
    EXPECT_TRUE(test::verifyToken(readTestData("searchads/test-p256-public.pem"), second));
}

struct TimeCase {
    double issuedAt;
    double lifetime;
    std::int64_t iat;
    std::int64_t exp;
};

class ASAClientSecretTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ASAClientSecretTimes, DropFractionsAfterAFloatingSum)
{
    const TimeCase& c = GetParam();
    const auto claims = json::parse(base64URLDecode(
        splitToken(ASAClientSecret::make(fixedCredentials(), at(c.issuedAt), duration<double>(c.lifetime)))[1]));
    EXPECT_EQ(claims.at("iat").get<std::int64_t>(), c.iat);
    EXPECT_EQ(claims.at("exp").get<std::int64_t>(), c.exp);
}

void PrintTo(const TimeCase& c, std::ostream* out)
{
    *out << c.issuedAt << " + " << c.lifetime;
}

INSTANTIATE_TEST_SUITE_P(Cases, ASAClientSecretTimes,
                         ::testing::Values(TimeCase{1700000000.9, 0, 1700000000, 1700000000},
                                           TimeCase{1700000000.5, 0.75, 1700000000, 1700000001},
                                           // The sum is a whole second only if the issue time's
                                           // fraction survives its conversion to seconds.
                                           TimeCase{1700000000.25, 0.75, 1700000000, 1700000001},
                                           TimeCase{1700000000.25, 15552000.5, 1700000000, 1715552000},
                                           TimeCase{-1.5, 0, -1, -1}));

TEST(ASAClientSecret, AudienceIsTheOriginOfTheTokenHost)
{
    const std::string token
        = ASAClientSecret::make(fixedCredentials(), at(1700000000), 0s, Url("http://127.0.0.1:8443/auth/oauth2/token"));
    EXPECT_EQ(json::parse(base64URLDecode(splitToken(token)[1])).at("aud"), "http://127.0.0.1:8443");
}

std::string corrupted(std::string pem)
{
    pem[40] = pem[40] == 'Q' ? 'R' : 'Q';
    pem[41] = '!';
    return pem;
}

std::string badKey(std::string_view kind)
{
    if (kind == "P384")
        return readTestData("searchads/test-p384-private.pem");
    if (kind == "RSA")
        return readTestData("searchads/test-rsa-private.pem");
    if (kind == "PublicKey")
        return readTestData("searchads/test-p256-public.pem");
    if (kind == "Encrypted") // needs a password: must fail without asking for one
        return readTestData("searchads/test-p256-encrypted.pem");
    if (kind == "Corrupted")
        return corrupted(readTestData("searchads/test-p256-private.pem"));
    if (kind == "NotPEM")
        return "this is not a key";
    // Well-formed P-256 encodings whose secret is outside 1 … n−1: the library reads and even
    // signs with them, but the signature belongs to no public key.
    if (kind == "ZeroScalar")
        return readTestData("searchads/test-p256-zero-scalar.pem");
    if (kind == "ScalarAtOrder")
        return readTestData("searchads/test-p256-order-scalar.pem");
    // A sound secret beside another key's public point: signatures would not verify under it.
    if (kind == "MismatchedPublicKey")
        return readTestData("searchads/test-p256-mismatched-public.pem");
    return {};
}

class ASAClientSecretBadKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(ASAClientSecretBadKeys, AreBadPrivateKey)
{
    ASACredentials credentials = fixedCredentials();
    credentials.privateKeyPEM = badKey(GetParam());
    try {
        // A lifetime with no 64-bit form would fail too: the key must be checked first.
        ASAClientSecret::make(credentials, at(1700000000), duration<double>(std::numeric_limits<double>::quiet_NaN()));
        FAIL() << "no error";
    } catch (const JWTError& error) {
        EXPECT_EQ(error, JWTError(JWTError::Kind::badPrivateKey));
        EXPECT_STREQ(error.what(), "The private key could not be read. It must be a P-256 key in PEM form.");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ASAClientSecretBadKeys,
                         ::testing::Values("P384", "RSA", "PublicKey", "Encrypted", "Corrupted", "NotPEM", "Empty",
                                           "ZeroScalar", "ScalarAtOrder", "MismatchedPublicKey"),
                         [](const auto& testInfo) { return std::string(testInfo.param); });

TEST(ASAClientSecret, TimesWithoutA64BitFormAreAnError)
{
    EXPECT_THROW(
        ASAClientSecret::make(fixedCredentials(), at(0), duration<double>(std::numeric_limits<double>::infinity())),
        Error);
    EXPECT_THROW(ASAClientSecret::make(fixedCredentials(), at(0), duration<double>(1e19)), Error);
}

} // namespace
} // namespace ostrel
