/*
 * Tests the Search Ads records: choosing an organisation, the per-day keyword metrics, keyword
 * popularity and the decimal readers for money text. Before each test the fixture adds one own app
 * and its keyword "notes" and keeps both ids. metric() builds a metric row with fixed figures for
 * a chosen org. accounts() and selectedRows() read the asaAccount and asaSelectedOrg tables
 * directly, so the tests can check the rows that selectASAOrg leaves behind. Every test gets a
 * fresh in-memory database.
 */
#include "OstrelKit/base/Error.h"
#include "OstrelKit/store/ASAAccount.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/KeywordPopularity.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

// SetUp runs before each test body, so m_appID and m_keywordID hold real row ids by the time any
// test uses them.
class ASARecordsTest : public testing::Test {
protected:
    // One own app with one keyword "notes" in "us".
    void SetUp() override
    {
        m_db.write([&](Database& db) {
            TrackedApp app{.appStoreID = 100, .name = "Notes", .isMine = true};
            insert(db, app);
            m_appID = *app.id;
            Keyword keyword{.appID = m_appID, .text = "notes", .storefront = "us"};
            insert(db, keyword);
            m_keywordID = *keyword.id;
        });
    }

    // Everything except the org and the keyword text is fixed, so two calls with the same
    // arguments collide under upsert, while another org or keyword text gives a separate row.
    KeywordMetricDay metric(std::int64_t orgID, std::string keywordText = "notes") const
    {
        return KeywordMetricDay{.appID = m_appID,
                                .campaignID = 55,
                                .keywordText = std::move(keywordText),
                                .storefront = "us",
                                .day = "2024-05-01",
                                .spend = "12.34",
                                .taps = 10,
                                .installs = 3,
                                .matchType = "EXACT",
                                .activeAd = true,
                                .suggestedBidMax = "1.20",
                                .orgID = orgID};
    }

    // ORDER BY id lists the accounts in the order they were first recorded.
    std::vector<std::int64_t> accounts() const
    {
        return m_db.read(
            [](Database& db) { return db.fetchColumn<std::int64_t>("SELECT orgID FROM asaAccount ORDER BY id"); });
    }

    std::vector<std::tuple<std::int64_t, std::int64_t>> selectedRows() const
    {
        return m_db.read([](Database& db) {
            return db.fetchAll<std::tuple<std::int64_t, std::int64_t>>("SELECT id, orgID FROM asaSelectedOrg");
        });
    }

    AppDatabase m_db = AppDatabase::inMemory();
    std::int64_t m_appID = 0;
    std::int64_t m_keywordID = 0;
};

TEST_F(ASARecordsTest, SelectingOrganisationsRecordsEachOnceAndKeepsOneSelectionRow)
{
    // Before any selection there is no selection row, so the reader returns nullopt.
    EXPECT_EQ(m_db.read([](Database& db) { return selectedASAOrgID(db); }), std::nullopt);

    m_db.write([](Database& db) { selectASAOrg(db, 7); });
    EXPECT_EQ(accounts(), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(selectedRows(), (std::vector<std::tuple<std::int64_t, std::int64_t>>{{1, 7}}));

    // Selecting org 7 again adds no second account, and the only selection row is still id 1.
    m_db.write([](Database& db) { selectASAOrg(db, 7); });
    EXPECT_EQ(accounts(), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(selectedRows(), (std::vector<std::tuple<std::int64_t, std::int64_t>>{{1, 7}}));

    m_db.write([&](Database& db) {
        auto row = metric(7);
        upsert(db, row);
        KeywordPopularity popularity{.orgID = 7, .keywordID = m_keywordID, .popularity = 4};
        upsert(db, popularity);
        // Switching to org 9 adds account 9 and rewrites selection row 1 in place, while org 7's
        // metric and popularity rows stay, as the reads below check.
        selectASAOrg(db, 9);
    });
    EXPECT_EQ(accounts(), (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(selectedRows(), (std::vector<std::tuple<std::int64_t, std::int64_t>>{{1, 9}}));
    EXPECT_EQ(m_db.read([](Database& db) { return selectedASAOrgID(db); }), 9);
    m_db.read([](Database& db) {
        EXPECT_EQ(keywordMetricDayCount(db, 7), 1);
        EXPECT_EQ(fetchCount<KeywordPopularity>(db), 1);
    });
}

TEST_F(ASARecordsTest, DiscardOnOrgChangeSelectsTheNewOrganisationAndDeletesNothing)
{
    m_db.write([&](Database& db) {
        selectASAOrg(db, 7);
        auto row = metric(7);
        upsert(db, row);
        // Here the org changes from 7 to 9: org 9 becomes the selection and org 7's metric row is
        // still stored, as the count of 1 below shows.
        discardASAMetricsOnOrgChange(db, 7, 9);
    });

    EXPECT_EQ(accounts(), (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(selectedRows(), (std::vector<std::tuple<std::int64_t, std::int64_t>>{{1, 9}}));
    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<KeywordMetricDay>(db); }), 1);
}

TEST_F(ASARecordsTest, MetricDayCountIsPerOrganisationAndIncludesRollupRows)
{
    m_db.write([&](Database& db) {
        // The campaignRollup text used as keyword text makes a row apart from the "notes" row, so
        // org 7 ends with two rows, and the count includes the rollup row.
        for (auto row : {metric(7), metric(7, std::string(KeywordMetricDay::campaignRollup)), metric(8)})
            upsert(db, row);
    });

    m_db.read([](Database& db) {
        EXPECT_EQ(keywordMetricDayCount(db, 7), 2);
        EXPECT_EQ(keywordMetricDayCount(db, 8), 1);
        // An org with no rows counts 0.
        EXPECT_EQ(keywordMetricDayCount(db, 9), 0);
    });
}

TEST_F(ASARecordsTest, MetricDayUpsertReplacesFiguresOfItsKeyAndKeepsOrganisationsApart)
{
    auto first = metric(7);
    auto again = metric(7);
    again.spend = "3.5";
    again.taps = 1;
    again.installs = 0;
    // The figures change and both optionals are cleared, so the upsert must write absent values as
    // well.
    again.matchType = std::nullopt;
    again.activeAd = false;
    again.suggestedBidMax = std::nullopt;
    auto otherOrg = metric(8);

    m_db.write([&](Database& db) {
        upsert(db, first);
        upsert(db, again);
        upsert(db, otherOrg);
    });

    ASSERT_TRUE(first.id);
    EXPECT_EQ(again.id, first.id);
    EXPECT_NE(otherOrg.id, first.id);
    const auto stored = m_db.read([](Database& db) { return fetchAll<KeywordMetricDay>(db); });
    // `again` has replaced first's figures under the same id, and org 8's row stays apart from it.
    EXPECT_EQ(stored, (std::vector<KeywordMetricDay>{again, otherOrg}));
    // Absent optionals are NULL in the table.
    EXPECT_EQ(m_db.read([](Database& db) {
        return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keywordMetricDay WHERE matchType IS NULL "
                                         "AND suggestedBidMax IS NULL");
    }),
              1);
}

TEST_F(ASARecordsTest, PopularityUpsertKeepsItsRowAndGoesWithItsKeyword)
{
    KeywordPopularity first{.orgID = 7, .keywordID = m_keywordID, .popularity = 2};
    KeywordPopularity again{.orgID = 7, .keywordID = m_keywordID, .popularity = 5};
    KeywordPopularity otherOrg{.orgID = 8, .keywordID = m_keywordID, .popularity = 1};
    m_db.write([&](Database& db) {
        upsert(db, first);
        upsert(db, again);
        upsert(db, otherOrg);
    });
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(m_db.read([](Database& db) { return fetchAll<KeywordPopularity>(db); }),
              (std::vector<KeywordPopularity>{again, otherOrg}));

    // Deleting the keyword removes its popularity rows for every org.
    m_db.write([&](Database& db) { deleteRecord<Keyword>(db, m_keywordID); });
    EXPECT_EQ(m_db.read([](Database& db) { return fetchCount<KeywordPopularity>(db); }), 0);
}

TEST(ASARecords, CollectMatchesStoredOrg)
{
    // As these cases show, the result is true whenever the first argument is absent, and otherwise
    // only when the second argument holds the same org; 5 against an absent or different second
    // value gives false.
    const std::optional<std::int64_t> none;
    EXPECT_TRUE(asaCollectMatchesStoredOrg(none, none));
    EXPECT_TRUE(asaCollectMatchesStoredOrg(none, 5));
    EXPECT_FALSE(asaCollectMatchesStoredOrg(5, none));
    EXPECT_TRUE(asaCollectMatchesStoredOrg(5, 5));
    EXPECT_FALSE(asaCollectMatchesStoredOrg(5, 6));
}

// A spend that is no number is a damaged row (reported); a bid that is none is ignored.
TEST(ASARecords, MoneyTextsReadAsExactDecimals)
{
    struct Case {
        std::string spend;
        std::optional<std::string> bid;
        // Each case gives the texts and the values expected back; an absent spendValue means
        // spendDecimal must throw.
        std::optional<Decimal> spendValue; // absent: the spend does not read
        std::optional<Decimal> bidValue;
    };
    const std::vector<Case> cases{
        {"12.34", "1.20", *Decimal::parse("12.34"), *Decimal::parse("1.2")},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"twelve", "high", std::nullopt, std::nullopt},
        {"12,34", "1,20", std::nullopt, std::nullopt}, // a comma is never the decimal point
        {"0.1", "-0.05", *Decimal::parse("0.1"), *Decimal::parse("-0.05")},
    };
    for (const auto& c : cases) {
        KeywordMetricDay row{.spend = c.spend, .suggestedBidMax = c.bid};
        if (c.spendValue)
            EXPECT_EQ(row.spendDecimal(), *c.spendValue) << c.spend;
        else
            EXPECT_THROW(row.spendDecimal(), DecodingError) << c.spend;
        // An absent or unreadable bid gives nullopt without throwing; the values are compared as
        // numbers, so "1.20" equals 1.2.
        EXPECT_EQ(row.suggestedBidMaxDecimal(), c.bidValue) << c.spend;
    }
    // The rollup marker is a fixed text, and rows keyed with it count alongside the real keywords.
    EXPECT_EQ(KeywordMetricDay::campaignRollup, "__campaign__");
}

} // namespace
