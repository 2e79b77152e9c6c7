// The stored payload formats: Search Ads credentials, App Store Connect key, and the RevenueCat
// project-id rule the store applies.
#include "OstrelKit/revenue/RevenueCatClient.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/secrets/RevenueCatError.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ostrel {
namespace {

const std::string kPEM = "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/+x\n-----END PRIVATE KEY-----\n";

ASACredentials sampleASA()
{
    return ASACredentials{1234567, "SEARCHADS.client-1", "SEARCHADS.team-1", "key-1", kPEM};
}

TEST(ASACredentialsJson, EncodesMembersInFieldOrderCompactWithEscapedLineBreaks)
{
    EXPECT_EQ(sampleASA().toJSON(),
              R"({"orgID":1234567,"clientID":"SEARCHADS.client-1","teamID":"SEARCHADS.team-1","keyID":"key-1",)"
              R"("privateKeyPEM":"-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/+x\n)"
              R"(-----END PRIVATE KEY-----\n"})");
}

TEST(ASACredentialsJson, RoundTripsExactly)
{
    const ASACredentials zero{0, "", "", "", ""};
    const ASACredentials unicode{-7, "client \u00E9\u20AC", "team\ttab", "k\"q\\", "\u2028line\r\n"};
    for (const ASACredentials& record : {sampleASA(), zero, unicode})
        EXPECT_EQ(ASACredentials::fromJSON(record.toJSON()), record) << record.toJSON();
}

TEST(ASACredentialsJson, BytesThatAreNotUTF8AreSavedAsReplacementCharacters)
{
    ASACredentials record = sampleASA();
    record.privateKeyPEM = "a\xFF" "b";
    EXPECT_EQ(ASACredentials::fromJSON(record.toJSON()).privateKeyPEM, "a\uFFFDb");
}

TEST(ASACredentialsJson, EqualityCountsEveryCharacter)
{
    ASACredentials trailingNewline = sampleASA();
    trailingNewline.privateKeyPEM += "\n";
    EXPECT_NE(trailingNewline, sampleASA());
    ASACredentials otherCase = sampleASA();
    otherCase.keyID = "KEY-1";
    EXPECT_NE(otherCase, sampleASA());
}

TEST(ASACredentialsJson, IgnoresOtherMembersAndMemberOrder)
{
    const auto decoded = ASACredentials::fromJSON(
        R"({"privateKeyPEM":"p","extra":{"nested":[1,2]},"keyID":"k","teamID":"t","clientID":"c","orgID":9})");
    EXPECT_EQ(decoded, (ASACredentials{9, "c", "t", "k", "p"}));
}

struct BadJson {
    const char* name;
    const char* json;
};

void PrintTo(const BadJson& c, std::ostream* os)
{
    *os << c.name;
}

class ASACredentialsBadJson : public ::testing::TestWithParam<BadJson> {};

TEST_P(ASACredentialsBadJson, FailsToDecode)
{
    EXPECT_THROW(ASACredentials::fromJSON(GetParam().json), DecodingError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ASACredentialsBadJson,
    ::testing::Values(
        BadJson{"orgIdSpelledDifferently", R"({"orgId":1,"clientID":"c","teamID":"t","keyID":"k","privateKeyPEM":"p"})"},
        BadJson{"orgIDAsDigitString", R"({"orgID":"1","clientID":"c","teamID":"t","keyID":"k","privateKeyPEM":"p"})"},
        BadJson{"orgIDFraction", R"({"orgID":1.5,"clientID":"c","teamID":"t","keyID":"k","privateKeyPEM":"p"})"},
        BadJson{"orgIDBeyondInt64", R"({"orgID":9223372036854775808,"clientID":"c","teamID":"t","keyID":"k","privateKeyPEM":"p"})"},
        BadJson{"clientIDMissing", R"({"orgID":1,"teamID":"t","keyID":"k","privateKeyPEM":"p"})"},
        BadJson{"teamIDNull", R"({"orgID":1,"clientID":"c","teamID":null,"keyID":"k","privateKeyPEM":"p"})"},
        BadJson{"keyIDNumber", R"({"orgID":1,"clientID":"c","teamID":"t","keyID":5,"privateKeyPEM":"p"})"},
        BadJson{"pemMissing", R"({"orgID":1,"clientID":"c","teamID":"t","keyID":"k"})"},
        BadJson{"array", R"([1,"c","t","k","p"])"},
        BadJson{"notJson", "orgID=1"},
        BadJson{"truncated", R"({"orgID":1,"clientID":"c")"},
        BadJson{"empty", ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ASCCredentialsJson, EncodesExactlyTheThreeMembersAndRoundTrips)
{
    const ASCCredentials key{"69a6de7f-1111-47e3-e053-5b8c7c11a4d1", "2X9R4HXF34", kPEM};
    EXPECT_EQ(key.toJSON(),
              R"({"issuerID":"69a6de7f-1111-47e3-e053-5b8c7c11a4d1","keyID":"2X9R4HXF34","privateKeyPEM":)"
              R"("-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/+x\n-----END PRIVATE KEY-----\n"})");
    EXPECT_EQ(ASCCredentials::fromJSON(key.toJSON()), key);
    EXPECT_EQ(ASCCredentials::fromJSON(R"({"keyID":"k","other":true,"privateKeyPEM":"p","issuerID":"i"})"),
              (ASCCredentials{"i", "k", "p"}));
}

class ASCCredentialsBadJson : public ::testing::TestWithParam<BadJson> {};

TEST_P(ASCCredentialsBadJson, FailsToDecode)
{
    EXPECT_THROW(ASCCredentials::fromJSON(GetParam().json), DecodingError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ASCCredentialsBadJson,
    ::testing::Values(BadJson{"issuerMissing", R"({"keyID":"k","privateKeyPEM":"p"})"},
                      BadJson{"keyIDMissing", R"({"issuerID":"i","privateKeyPEM":"p"})"},
                      BadJson{"pemMissing", R"({"issuerID":"i","keyID":"k"})"},
                      BadJson{"issuerNumber", R"({"issuerID":1,"keyID":"k","privateKeyPEM":"p"})"},
                      BadJson{"keyIDNull", R"({"issuerID":"i","keyID":null,"privateKeyPEM":"p"})"},
                      BadJson{"pemArray", R"({"issuerID":"i","keyID":"k","privateKeyPEM":["p"]})"},
                      BadJson{"string", R"("i")"},
                      BadJson{"notJson", "{issuerID: i}"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RevenueCatProjectID, OnlyIdsBeginningWithLowerCaseProjPass)
{
    EXPECT_NO_THROW(RevenueCatClient::requireProjectID("proj"));
    EXPECT_NO_THROW(RevenueCatClient::requireProjectID("proj1a2b3c"));
    for (const std::string rejected : {"Proj1", "PROJ1", " proj1", "pro", "", "xproj1"}) {
        try {
            RevenueCatClient::requireProjectID(rejected);
            ADD_FAILURE() << "accepted \"" << rejected << "\"";
        } catch (const RevenueCatError& error) {
            EXPECT_EQ(error, RevenueCatError::invalidProjectID(rejected));
            EXPECT_EQ(error.projectID(), rejected);
        }
    }
}

TEST(RevenueCatProjectID, DescribesTheRejectedIdWithCurlyQuotes)
{
    const auto error = RevenueCatError::invalidProjectID("Proj 7");
    EXPECT_STREQ(error.what(), "RevenueCat project id \u201CProj 7\u201D is not a proj* id.");
    EXPECT_EQ(error.kind(), RevenueCatError::Kind::invalidProjectID);
    EXPECT_NE(error, RevenueCatError::invalidProjectID("Proj 8"));
}

} // namespace
} // namespace ostrel
