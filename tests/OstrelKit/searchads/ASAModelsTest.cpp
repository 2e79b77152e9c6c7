#include "OstrelKit/searchads/ASAModels.h"

#include "OstrelKit/base/Json.h"

#include <gtest/gtest.h>

#include <string>

using ostrel::Decimal;
using ostrel::DecodingError;
using ostrel::Money;
using ostrel::ReportRow;
using ostrel::SpendRow;

namespace {

ReportRow row(const std::string& json)
{
    return ReportRow::fromJSON(ostrel::json::parse(json));
}

SpendRow spend(const std::string& json)
{
    return SpendRow::fromJSON(ostrel::json::parse(json));
}

TEST(ASAModels, MoneyKeepsItsTextAndReadsItsValue)
{
    const struct {
        std::string amount;
        std::string value;
    } cases[] = {
        {"12.50", "12.5"}, {"0.1", "0.1"},  {"-0.01", "-0.01"}, {"1e-7", "0.0000001"},
        {"20.000000000000000001", "20.000000000000000001"},
        // Not a readable number: zero, never an error.
        {"", "0"}, {"abc", "0"}, {"12,50", "0"}, {" 12.5", "0"}, {"NaN", "0"}, {"$5", "0"},
        {"1." + std::string(Decimal::kMaxParsedDigits, '0'), "0"}, // longer than any amount can be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const Money money = Money::fromJSON({{"amount", c.amount}, {"currency", "USD"}});
        EXPECT_EQ(money.amount, c.amount);
        EXPECT_EQ(money.decimal().toString(), c.value);
    }

    const Money written{"12.50", "USD"};
    const Money shorter{"12.5", "USD"};
    EXPECT_NE(written, shorter); // money compares its texts...
    EXPECT_EQ(written.decimal(), shorter.decimal()); // ...its value is the same
}

TEST(ASAModels, MoneyNeedsBothTexts)
{
    for (const char* json : {R"({"amount":12.5,"currency":"USD"})", R"({"amount":"12.5"})", R"({"currency":"USD"})",
                             R"({"amount":null,"currency":"USD"})", R"({"amount":"1","currency":5})", R"({})",
                             R"("12.5")", "[]"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(Money::fromJSON(ostrel::json::parse(json)), DecodingError);
    }
}

TEST(ASAModels, MissingOrNullFieldsAreAbsentAndUnknownKeysIgnored)
{
    EXPECT_EQ(row("{}"), ReportRow{});
    EXPECT_EQ(row(R"({"metadata":null,"total":null,"insights":null,"granularity":null,"other":true})"), ReportRow{});
    EXPECT_EQ(spend(R"({"localSpend":null})").localSpend, std::nullopt);
    EXPECT_EQ(spend(R"({"taps":3})").localSpend, std::nullopt);

    const ReportRow decoded = row(R"({
        "extra": [1, "two", {"three": null}],
        "metadata": {"keyword": "habit", "Keyword": 5, "keyword_id": "x"},
        "total": {"taps": 3, "TAPS": "three", "avgCPM": {"amount": 1}},
        "insights": {"bidRecommendation": {"bidMin": {"amount": "0.5", "currency": "EUR", "scale": 2}, "note": 1}},
        "granularity": [{"date": "2024-05-01", "bogus": []}]
    })");
    EXPECT_EQ(decoded.metadata, ostrel::ReportMetadata{.keyword = "habit"});
    EXPECT_EQ(decoded.total, SpendRow{.taps = 3});
    const ostrel::Insights insights{.bidRecommendation = ostrel::BidRecommendation{.bidMin = Money{"0.5", "EUR"}}};
    EXPECT_EQ(decoded.insights, insights);
    EXPECT_EQ(decoded.granularity, std::vector<SpendRow>{SpendRow{.date = "2024-05-01"}});
}

TEST(ASAModels, AValueOfTheWrongKindRejectsTheWholeRow)
{
    for (const char* json : {
             R"({"total":{"impressions":"5"}})",
             R"({"total":{"impressions":1.5}})",
             R"({"total":{"taps":true}})",
             R"({"total":{"ttr":"0.1"}})",
             R"({"total":{"date":20240501}})",
             R"({"total":{"localSpend":{}}})",
             R"({"total":{"avgCPT":"0.40"}})",
             R"({"total":[]})",
             R"({"metadata":{"keywordId":"1100001"}})",
             R"({"metadata":{"countryOrRegion":["US"]}})",
             R"({"metadata":"habit"})",
             R"({"insights":{"bidRecommendation":{"bidMax":{"amount":1.6,"currency":"USD"}}}})",
             R"({"insights":{"bidRecommendation":[]}})",
             R"({"granularity":{}})",
             R"({"granularity":[{"date":"2024-05-01"},{"impressions":"7"}]})",
             R"({"granularity":[null]})",
             // Every installs key is checked, even when an earlier one wins.
             R"({"total":{"installs":1,"totalInstalls":"5"}})",
             R"({"total":{"installs":1,"tapInstalls":1.0}})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(row(json), DecodingError);
    }
    EXPECT_THROW(row("[]"), DecodingError);
}

TEST(ASAModels, InstallsFallBackToTapThenTotalInstalls)
{
    const struct {
        const char* json;
        std::optional<std::int64_t> installs;
    } cases[] = {
        {R"({"tapInstalls":3,"totalInstalls":5})", 3},
        {R"({"installs":0,"tapInstalls":3,"totalInstalls":5})", 0},
        {R"({"installs":null,"tapInstalls":3})", 3},
        {R"({"totalInstalls":5})", 5},
        {R"({"tapInstalls":null,"totalInstalls":5})", 5},
        {R"({"installs":7})", 7},
        {R"({"taps":9})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(spend(c.json).installs, c.installs);
    }
}

TEST(ASAModels, DailyPointsTakeTheFirstTenCharactersOfEachDatedStep)
{
    EXPECT_TRUE(ReportRow{}.dailyPoints().empty());
    EXPECT_TRUE(row(R"({"granularity":[]})").dailyPoints().empty());

    const ReportRow report = row(R"({"granularity":[
        {"taps": 1, "date": "2024-05-02"},
        {"taps": 2},
        {"taps": 3, "date": "2024-05-0"},
        {"taps": 4, "date": "2024-05-01T12:30:00.000"},
        {"taps": 5, "date": "2024-05-02"},
        {"taps": 6, "date": "not a date at all"},
        {"taps": 7, "date": "2024-05-0e\u0301 and more"},
        {"taps": 8, "date": "\u0662\u0660\u0662\u0664-\u0660\u0665-\u0660"},
        {"taps": 9, "date": "\u0662\u0660\u0662\u0664-\u0660\u0665-\u0660\u0661"}
    ]})");
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {"2024-05-02", 1},
        {"2024-05-01", 4},
        {"2024-05-02", 5}, // same day again: kept, in reply order
        {"not a date", 6},
        {"2024-05-0e\u0301", 7}, // a character, not a byte: the accent stays with its letter
        {"\u0662\u0660\u0662\u0664-\u0660\u0665-\u0660\u0661", 9},
    };
    const auto points = report.dailyPoints();
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].day, expected[i].first);
        EXPECT_EQ(points[i].total.taps, expected[i].second);
        EXPECT_EQ(points[i].total, (*report.granularity)[points[i].total.taps.value() - 1]); // the whole step
    }
}

} // namespace
