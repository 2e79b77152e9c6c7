#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrel {
namespace {

// Keys listed in `failing` throw on read, as a locked or broken store would.
class FailingReadStore : public InMemorySecretStore {
public:
    explicit FailingReadStore(std::string failing) : m_failing(std::move(failing)) {}
    std::optional<std::string> get(const std::string& key) override
    {
        if (key == m_failing)
            throw Error("The secret store is locked.");
        return InMemorySecretStore::get(key);
    }

private:
    std::string m_failing;
};

ASACredentials credentialsOf(std::int64_t orgID)
{
    return {orgID, "SEARCHADS.client", "TEAM", "KEY", "-----BEGIN PRIVATE KEY-----\n...\n-----END PRIVATE KEY-----\n"};
}

struct PickCase {
    const char* name;
    std::vector<std::int64_t> orgs;
    std::optional<std::int64_t> pick;
    bool needsPick;
};

class AsaNeedsOrgPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(AsaNeedsOrgPick, ComparesThePickWithTheConnectedOrganisationAndTheList)
{
    const PickCase& c = GetParam();
    InMemorySecretStore store;
    store.saveCredentials(credentialsOf(7));
    if (c.pick)
        store.saveASAOrgPick(*c.pick);
    int calls = 0;
    EXPECT_EQ(asaNeedsOrgPick(store,
                              [&] {
                                  ++calls;
                                  return c.orgs;
                              }),
              c.needsPick);
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsaNeedsOrgPick,
                         ::testing::Values(PickCase{"SeveralNoPick", {7, 9}, std::nullopt, true},
                                           PickCase{"PickedTheConnectedOne", {7, 9}, 7, false},
                                           PickCase{"PickedAnother", {7, 9}, 9, true},
                                           PickCase{"PickedOneIsGone", {8, 9}, 7, true},
                                           PickCase{"OneOrgNoPick", {9}, std::nullopt, false},
                                           PickCase{"OneOrgOtherPick", {9}, 7, false},
                                           PickCase{"NoOrgs", {}, std::nullopt, false},
                                           PickCase{"RepeatsCountAsSeveral", {7, 7}, std::nullopt, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AsaNeedsOrgPickWithout, CredentialsNeverListsOrganisations)
{
    int calls = 0;
    auto list = [&] {
        ++calls;
        return std::vector<std::int64_t>{7, 9};
    };

    InMemorySecretStore empty;
    EXPECT_FALSE(asaNeedsOrgPick(empty, list));

    InMemorySecretStore corrupt;
    corrupt.set(R"({"orgId":7})", "credentials");
    EXPECT_FALSE(asaNeedsOrgPick(corrupt, list));

    FailingReadStore locked("credentials");
    EXPECT_FALSE(asaNeedsOrgPick(locked, list));

    EXPECT_EQ(calls, 0);
}

TEST(AsaNeedsOrgPickFailures, AreSwallowedExceptCancellation)
{
    InMemorySecretStore store;
    store.saveCredentials(credentialsOf(7));
    store.saveASAOrgPick(9);
    // A failing list counts as empty: no pick is asked for.
    EXPECT_FALSE(asaNeedsOrgPick(store, []() -> std::vector<std::int64_t> { throw Error("HTTP 500"); }));
    EXPECT_FALSE(asaNeedsOrgPick(store, []() -> std::vector<std::int64_t> { throw std::runtime_error("x"); }));
    // A cancelled caller must not act on an answer that was never worked out.
    EXPECT_THROW(asaNeedsOrgPick(store, []() -> std::vector<std::int64_t> { throw CancellationError(); }),
                 CancellationError);

    // An unreadable pick counts as none.
    FailingReadStore lockedPick("asaOrgPicked");
    lockedPick.saveCredentials(credentialsOf(7));
    EXPECT_TRUE(asaNeedsOrgPick(lockedPick, [] { return std::vector<std::int64_t>{7, 9}; }));
    InMemorySecretStore garbledPick;
    garbledPick.saveCredentials(credentialsOf(7));
    garbledPick.set("seven", "asaOrgPicked");
    EXPECT_TRUE(asaNeedsOrgPick(garbledPick, [] { return std::vector<std::int64_t>{7, 9}; }));
}

} // namespace
} // namespace ostrel
