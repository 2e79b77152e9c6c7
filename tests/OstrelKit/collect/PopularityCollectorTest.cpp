#include "OstrelKit/collect/PopularityCollector.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/KeywordPopularity.h"
#include "tests/OstrelKit/collect/ASATestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

const TimePoint kNow = makeUTC(2024, 5, 15, 10, 30, 0);

// A popularity source that answers with scripted rows (or throws) and records what it was asked.
class ScriptedPopularity : public ASAPopularityReporting {
public:
    std::vector<PopularityRow> rows;
    std::exception_ptr error;

    struct Call {
        std::vector<std::string> terms;
        std::vector<std::string> countries;
        TimePoint now;
    };
    std::vector<Call> calls;

    std::vector<PopularityRow> searchPopularity(const std::vector<std::string>& terms,
                                                const std::vector<std::string>& countries, TimePoint now,
                                                std::stop_token) override
    {
        calls.push_back({terms, countries, now});
        if (error)
            std::rethrow_exception(error);
        return rows;
    }
};

class PopularityCollectorTest : public ::testing::Test {
protected:
    AppDatabase database = AppDatabase::inMemory();
    std::shared_ptr<ScriptedPopularity> source = std::make_shared<ScriptedPopularity>();
    std::int64_t app = addApp(database, 100);
    std::int64_t rival = addApp(database, 200, false);

    std::int64_t collect(std::int64_t orgID, std::shared_ptr<SecretStore> secrets = nullptr)
    {
        return PopularityCollector(database, source, orgID, std::move(secrets)).collect(kNow);
    }

    std::map<std::int64_t, std::optional<int>> popularityColumn()
    {
        std::map<std::int64_t, std::optional<int>> values;
        for (const Keyword& keyword : database.read([](Database& db) { return fetchAll<Keyword>(db); }))
            values[*keyword.id] = keyword.popularity;
        return values;
    }

    // (orgID, keywordID, popularity) of every keywordPopularity row.
    std::vector<std::tuple<std::int64_t, std::int64_t, int>> popularityRows()
    {
        std::vector<std::tuple<std::int64_t, std::int64_t, int>> rows;
        for (const auto& row : database.read([](Database& db) { return fetchAll<KeywordPopularity>(db); }))
            rows.emplace_back(row.orgID, row.keywordID, row.popularity);
        return rows;
    }
};

TEST_F(PopularityCollectorTest, WithoutKeywordsAsksNothing)
{
    EXPECT_EQ(collect(7), 0);
    EXPECT_TRUE(source->calls.empty());
}

TEST_F(PopularityCollectorTest, AsksForEveryDistinctTextInEveryUpperCasedMarket)
{
    addKeyword(database, app, "Fitness", "us");
    addKeyword(database, rival, "Fitness", "us");
    addKeyword(database, app, " yoga ", "gb");

    collect(7);

    ASSERT_EQ(source->calls.size(), 1u);
    EXPECT_THAT(source->calls[0].terms, UnorderedElementsAre("Fitness", " yoga "));
    EXPECT_THAT(source->calls[0].countries, UnorderedElementsAre("US", "GB"));
    EXPECT_EQ(source->calls[0].now, kNow);
}

TEST_F(PopularityCollectorTest, StoresTheHighestScorePerLowerCasedTermAndMarketOnEveryMatchingKeyword)
{
    const auto fitness = addKeyword(database, app, "Fitness", "us");
    const auto rivalFitness = addKeyword(database, rival, "fitness", "us");
    const auto fitnessGB = addKeyword(database, app, "Fitness", "gb");
    const auto padded = addKeyword(database, app, " yoga", "us");
    const auto umlaut = addKeyword(database, app, "Ärger", "us");
    const auto piped = addKeyword(database, app, "a", "us");
    const auto noMarket = addKeyword(database, app, "run", "us");
    source->rows = {
        {"fitness", "US", 2},
        {"FITNESS", "us", 4}, // same key: the higher score wins
        {"Fitness", "US", 3},
        {"yoga", "US", 5},    // sent trimmed, so the stored " yoga" does not match
        {"Ärger", "US", 4},   // LOWER leaves "Ä" as it is: no match
        {"a|b", "US", 5},     // cut at "|": its key names market "b|us"
        {"run", "", 5},       // no market: skipped
    };

    EXPECT_EQ(collect(7), 2);

    const auto column = popularityColumn();
    EXPECT_EQ(column.at(fitness), 4);
    EXPECT_EQ(column.at(rivalFitness), 4);
    for (const auto id : {fitnessGB, padded, umlaut, piped, noMarket})
        EXPECT_EQ(column.at(id), std::nullopt) << id;
    EXPECT_THAT(popularityRows(), UnorderedElementsAre(std::tuple{7, fitness, 4}, std::tuple{7, rivalFitness, 4}));
}

TEST_F(PopularityCollectorTest, EachOrganisationKeepsItsOwnRowsAndTheColumnShowsTheLatestPass)
{
    const auto fitness = addKeyword(database, app, "Fitness", "us");
    source->rows = {{"fitness", "US", 2}};
    collect(7);
    source->rows = {{"fitness", "US", 3}};
    EXPECT_EQ(collect(7), 1);
    EXPECT_THAT(popularityRows(), ElementsAre(std::tuple{7, fitness, 3}));

    source->rows = {{"fitness", "US", 5}};
    EXPECT_EQ(collect(9), 1);

    EXPECT_THAT(popularityRows(), UnorderedElementsAre(std::tuple{7, fitness, 3}, std::tuple{9, fitness, 5}));
    EXPECT_EQ(popularityColumn().at(fitness), 5);
}

TEST_F(PopularityCollectorTest, WritesUnderTheStoredOrganisationAndWithoutASecretStore)
{
    const auto fitness = addKeyword(database, app, "Fitness", "us");
    source->rows = {{"fitness", "US", 2}};
    EXPECT_EQ(collect(7, storeOfOrganisation(7)), 1);
    source->rows = {{"fitness", "US", 4}};
    EXPECT_EQ(collect(8, nullptr), 1);
    EXPECT_THAT(popularityRows(), UnorderedElementsAre(std::tuple{7, fitness, 2}, std::tuple{8, fitness, 4}));
}

class PopularityGuardTest : public PopularityCollectorTest, public ::testing::WithParamInterface<StoredCredentials> {};

TEST_P(PopularityGuardTest, WritesNothingAndRaisesNothingUnlessTheStoredCredentialsNameTheOrganisation)
{
    const auto fitness = addKeyword(database, app, "Fitness", "us");
    source->rows = {{"fitness", "US", 4}};

    EXPECT_EQ(collect(7, storeHolding(GetParam())), 0);

    EXPECT_EQ(source->calls.size(), 1u); // asked, but not stored
    EXPECT_EQ(popularityColumn().at(fitness), std::nullopt);
    EXPECT_TRUE(popularityRows().empty());
}

INSTANTIATE_TEST_SUITE_P(Stored, PopularityGuardTest,
                         ::testing::Values(StoredCredentials::none, StoredCredentials::unreadable,
                                           StoredCredentials::otherOrganisation, StoredCredentials::failingStore));

TEST_F(PopularityCollectorTest, TheSourcesErrorsAndCancellationAreThrownAndNothingIsWritten)
{
    const auto fitness = addKeyword(database, app, "Fitness", "us");
    source->error = std::make_exception_ptr(ITunesError(500, "down"));
    EXPECT_THROW(collect(7), ITunesError);
    source->error = std::make_exception_ptr(CancellationError());
    EXPECT_THROW(collect(7), CancellationError);
    EXPECT_EQ(popularityColumn().at(fitness), std::nullopt);
}

TEST_F(PopularityCollectorTest, AFailedStatementRollsBackTheWholePass)
{
    const auto fitness = addKeyword(database, app, "Fitness", "us");
    const auto yoga = addKeyword(database, app, "Yoga", "us");
    database.write([&](Database& db) {
        db.execute("CREATE TEMP TRIGGER refuseYoga BEFORE INSERT ON keywordPopularity WHEN NEW.keywordID = "
                   + std::to_string(yoga) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    source->rows = {{"fitness", "US", 2}, {"yoga", "US", 3}};

    EXPECT_THROW(collect(7), DatabaseError);

    EXPECT_EQ(popularityColumn().at(fitness), std::nullopt);
    EXPECT_EQ(popularityColumn().at(yoga), std::nullopt);
    EXPECT_TRUE(popularityRows().empty());
}

} // namespace
