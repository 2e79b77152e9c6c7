// The named operations over any SecretStore, run against the in-memory store, and the in-memory
// store's own sharing rules.
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/secrets/RevenueCatError.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <limits>

namespace ostrel {
namespace {

TEST(InMemorySecretStore, CopiesShareOneStorageSeparateStoresDoNot)
{
    InMemorySecretStore store;
    InMemorySecretStore copy = store;
    InMemorySecretStore other;

    EXPECT_EQ(store.get("k"), std::nullopt);
    EXPECT_NO_THROW(store.remove("k"));
    copy.set("one", "k");
    copy.set("two", "k");
    EXPECT_EQ(store.get("k"), "two");
    EXPECT_EQ(other.get("k"), std::nullopt);
    store.remove("k");
    EXPECT_EQ(copy.get("k"), std::nullopt);
}

// Which item each named save writes, and with what payload: the item names are what other
// programs and earlier versions find in the keyring.
struct NamedSecret {
    const char* name;
    std::function<void(SecretStore&)> save;
    const char* key;
    std::string storedText;
};

void PrintTo(const NamedSecret& c, std::ostream* os)
{
    *os << c.name;
}

class NamedSecretItems : public ::testing::TestWithParam<NamedSecret> {};

TEST_P(NamedSecretItems, SaveWritesItsOwnKeyOnly)
{
    InMemorySecretStore store;
    GetParam().save(store);
    EXPECT_EQ(store.get(GetParam().key), GetParam().storedText);
    for (const char* key : {"credentials", "asaOrgPicked", "ascCredentials", "revenuecat", "revenuecatProject",
                            "asaDraftKey"}) {
        if (std::string(key) != GetParam().key) {
            EXPECT_EQ(store.get(key), std::nullopt) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NamedSecretItems,
    ::testing::Values(
        NamedSecret{"credentials", [](SecretStore& s) { s.saveCredentials({5, "c", "t", "k", "a\nb"}); },
                    "credentials", R"({"orgID":5,"clientID":"c","teamID":"t","keyID":"k","privateKeyPEM":"a\nb"})"},
        NamedSecret{"orgPick", [](SecretStore& s) { s.saveASAOrgPick(9223372036854775807); }, "asaOrgPicked",
                    "9223372036854775807"},
        NamedSecret{"ascCredentials", [](SecretStore& s) { s.saveASCCredentials({"i", "k", "p"}); }, "ascCredentials",
                    R"({"issuerID":"i","keyID":"k","privateKeyPEM":"p"})"},
        // The API key is kept exactly as given, blanks included.
        NamedSecret{"revenueCatKey", [](SecretStore& s) { s.saveRevenueCatKey(" sk_live_1\n"); }, "revenuecat",
                    " sk_live_1\n"},
        NamedSecret{"revenueCatProject", [](SecretStore& s) { s.saveRevenueCatProjectID("  proj1a\n"); },
                    "revenuecatProject", "proj1a"},
        NamedSecret{"draftKey", [](SecretStore& s) { s.saveDraftASAKey("-----BEGIN-----\n"); }, "asaDraftKey",
                    "-----BEGIN-----\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SecretStoreNamedOperations, LoadsReadBackWhatWasSavedAndAbsentWhenNothingIs)
{
    InMemorySecretStore store;
    EXPECT_EQ(store.loadCredentials(), std::nullopt);
    EXPECT_EQ(store.loadASAOrgPick(), std::nullopt);
    EXPECT_EQ(store.loadASCCredentials(), std::nullopt);
    EXPECT_EQ(store.loadRevenueCatKey(), std::nullopt);
    EXPECT_EQ(store.loadRevenueCatProjectID(), std::nullopt);
    EXPECT_EQ(store.loadDraftASAKey(), std::nullopt);

    const ASACredentials credentials{42, "client", "team", "key", "-----BEGIN PRIVATE KEY-----\nAA==\n"};
    const ASCCredentials asc{"issuer", "kid", "pem\n"};
    store.saveCredentials(credentials);
    store.saveASAOrgPick(42);
    store.saveASCCredentials(asc);
    store.saveRevenueCatKey("sk_1");
    store.saveRevenueCatProjectID("proj9");
    store.saveDraftASAKey("draft");
    EXPECT_EQ(store.loadCredentials(), credentials);
    EXPECT_EQ(store.loadASAOrgPick(), 42);
    EXPECT_EQ(store.loadASCCredentials(), asc);
    EXPECT_EQ(store.loadRevenueCatKey(), "sk_1");
    EXPECT_EQ(store.loadRevenueCatProjectID(), "proj9");
    EXPECT_EQ(store.loadDraftASAKey(), "draft");

    store.deleteASAOrgPick();
    store.deleteASCCredentials();
    store.deleteRevenueCatProjectID();
    EXPECT_EQ(store.loadASAOrgPick(), std::nullopt);
    EXPECT_EQ(store.loadASCCredentials(), std::nullopt);
    EXPECT_EQ(store.loadRevenueCatProjectID(), std::nullopt);
    EXPECT_EQ(store.loadRevenueCatKey(), "sk_1");
    EXPECT_EQ(store.loadCredentials(), credentials);
}

struct StoredPick {
    const char* name;
    std::string text;
    std::optional<std::int64_t> expected;
};

void PrintTo(const StoredPick& c, std::ostream* os)
{
    *os << c.name;
}

class OrgPickParsing : public ::testing::TestWithParam<StoredPick> {};

TEST_P(OrgPickParsing, ReadsOnlyPositiveDecimalIntegers)
{
    InMemorySecretStore store;
    store.set(GetParam().text, "asaOrgPicked");
    EXPECT_EQ(store.loadASAOrgPick(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrgPickParsing,
    ::testing::Values(StoredPick{"plain", "42", 42}, StoredPick{"plusSign", "+42", 42},
                      StoredPick{"leadingZeros", "0042", 42},
                      StoredPick{"int64Max", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                      StoredPick{"trailingBlank", "42 ", std::nullopt}, StoredPick{"leadingBlank", " 42", std::nullopt},
                      StoredPick{"trailingNewline", "42\n", std::nullopt}, StoredPick{"zero", "0", std::nullopt},
                      StoredPick{"minusZero", "-0", std::nullopt}, StoredPick{"negative", "-5", std::nullopt},
                      StoredPick{"letterInside", "4x2", std::nullopt}, StoredPick{"empty", "", std::nullopt},
                      StoredPick{"signOnly", "+", std::nullopt}, StoredPick{"twoSigns", "+-5", std::nullopt},
                      StoredPick{"separator", "1,000", std::nullopt}, StoredPick{"exponent", "1e3", std::nullopt},
                      StoredPick{"fraction", "42.0", std::nullopt}, StoredPick{"hex", "0x2A", std::nullopt},
                      StoredPick{"nonAsciiDigits", "\u0664\u0662", std::nullopt},
                      StoredPick{"beyondInt64", "9223372036854775808", std::nullopt},
                      StoredPick{"belowInt64", "-9223372036854775809", std::nullopt},
                      StoredPick{"huge", "+99999999999999999999999", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SecretStoreNamedOperations, OrgPickOfZeroOrLessWritesNothing)
{
    InMemorySecretStore store;
    store.saveASAOrgPick(0);
    EXPECT_EQ(store.get("asaOrgPicked"), std::nullopt);
    store.saveASAOrgPick(17);
    store.saveASAOrgPick(0);
    store.saveASAOrgPick(-3);
    store.saveASAOrgPick(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(store.loadASAOrgPick(), 17);
}

struct ProjectIDCase {
    const char* name;
    std::string input;
    std::string trimmed;
    bool accepted;
};

void PrintTo(const ProjectIDCase& c, std::ostream* os)
{
    *os << c.name;
}

class RevenueCatProjectIDSaving : public ::testing::TestWithParam<ProjectIDCase> {};

TEST_P(RevenueCatProjectIDSaving, StoresTheTrimmedIdOrRejectsItBeforeWriting)
{
    InMemorySecretStore store;
    store.set("projEarlier", "revenuecatProject");
    const ProjectIDCase& c = GetParam();
    if (c.accepted) {
        store.saveRevenueCatProjectID(c.input);
        EXPECT_EQ(store.loadRevenueCatProjectID(), c.trimmed);
        return;
    }
    try {
        store.saveRevenueCatProjectID(c.input);
        FAIL() << "accepted";
    } catch (const RevenueCatError& error) {
        EXPECT_EQ(error, RevenueCatError::invalidProjectID(c.trimmed));
    }
    EXPECT_EQ(store.loadRevenueCatProjectID(), "projEarlier");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RevenueCatProjectIDSaving,
    ::testing::Values(ProjectIDCase{"plain", "proj1a2b", "proj1a2b", true},
                      ProjectIDCase{"blanksAndNewline", "  proj1a2b\n", "proj1a2b", true},
                      ProjectIDCase{"tabsAndCRLF", "\tproj7\r\n", "proj7", true},
                      ProjectIDCase{"unicodeSpaces", "\u00A0\u3000proj7\u2028", "proj7", true},
                      ProjectIDCase{"innerBlankKept", " proj 7 ", "proj 7", true},
                      ProjectIDCase{"capitalised", " Proj1a2b\n", "Proj1a2b", false},
                      ProjectIDCase{"prefixOnlyInside", "my-proj1", "my-proj1", false},
                      ProjectIDCase{"tooShort", "pro", "pro", false},
                      ProjectIDCase{"blanksOnly", " \n\t", "", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SecretStoreNamedOperations, DeletingTheRevenueCatKeyTakesItsProjectAlong)
{
    InMemorySecretStore store;
    store.saveRevenueCatKey("sk_1");
    store.saveRevenueCatProjectID("proj1");
    store.deleteRevenueCatKey();
    EXPECT_EQ(store.loadRevenueCatKey(), std::nullopt);
    EXPECT_EQ(store.loadRevenueCatProjectID(), std::nullopt);
    EXPECT_NO_THROW(store.deleteRevenueCatKey());
}

// A store whose delete of one key fails, as a keyring can.
class FailingRemoveStore : public InMemorySecretStore {
public:
    explicit FailingRemoveStore(std::string failingKey) : m_failingKey(std::move(failingKey)) {}
    void remove(const std::string& key) override
    {
        if (key == m_failingKey)
            throw Error("delete failed");
        InMemorySecretStore::remove(key);
    }

private:
    std::string m_failingKey;
};

TEST(SecretStoreNamedOperations, AFailedKeyDeleteLeavesTheProjectInPlace)
{
    FailingRemoveStore store("revenuecat");
    store.saveRevenueCatKey("sk_1");
    store.saveRevenueCatProjectID("proj1");
    EXPECT_THROW(store.deleteRevenueCatKey(), Error);
    EXPECT_EQ(store.loadRevenueCatProjectID(), "proj1");
}

struct StoredPayload {
    const char* name;
    std::string text;
};

void PrintTo(const StoredPayload& c, std::ostream* os)
{
    *os << c.name;
}

class MalformedStoredCredentials : public ::testing::TestWithParam<StoredPayload> {};

TEST_P(MalformedStoredCredentials, LoadingThrowsInsteadOfReportingAbsent)
{
    InMemorySecretStore store;
    store.set(GetParam().text, "credentials");
    store.set(GetParam().text, "ascCredentials");
    EXPECT_THROW(store.loadCredentials(), DecodingError);
    EXPECT_THROW(store.loadASCCredentials(), DecodingError);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedStoredCredentials,
                         ::testing::Values(StoredPayload{"notJson", "hello"}, StoredPayload{"empty", ""},
                                           StoredPayload{"truncated", R"({"orgID":1,)"},
                                           StoredPayload{"emptyObject", "{}"}, StoredPayload{"null", "null"},
                                           StoredPayload{"invalidUtf8", "{\"issuerID\":\"\xFF\"}"}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace ostrel
