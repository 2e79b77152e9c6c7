/*
 * Decodes the Search Ads reply records from JSON. Each fromJSON first requires an object, then
 * reads each field through the json helpers, which give absent for a missing value and throw on
 * the wrong kind. Nested records go through optionalRecord, so a ReportRow decodes its metadata,
 * totals, insights and each granularity step with the matching fromJSON, and one bad nested value
 * fails the whole row. dailyPoints then turns the decoded steps into dated points.
 */
#include "OstrelKit/searchads/ASAModels.h"

#include "OstrelKit/base/Json.h"
#include "OstrelKit/base/UnicodeText.h"

#include <string_view>

namespace ostrel {

namespace {

using json::Json;

// When optionalMember finds nothing, the result is nullopt and Record::fromJSON is never called.
// Otherwise the nested record is decoded, and its errors propagate to the caller.
template <typename Record>
std::optional<Record> optionalRecord(const Json& object, const char* key)
{
    const Json* value = json::optionalMember(object, key);
    return value ? std::optional(Record::fromJSON(*value)) : std::nullopt;
}

// Callers discard the result; the call exists to throw when value is not an object, with `what`
// naming the record in the message.
const Json& record(const Json& value, std::string_view what)
{
    return json::object(value, what);
}

} // namespace

Money Money::fromJSON(const Json& value)
{
    record(value, "amount value");
    Money money;
    money.amount = json::requiredString(value, "amount");
    money.currency = json::requiredString(value, "currency");
    return money;
}

Decimal Money::decimal() const
{
    // Example: "12.50" gives 12.50, while "n/a" fails to parse and falls back to a default
    // Decimal.
    return Decimal::parse(amount).value_or(Decimal());
}

SpendRow SpendRow::fromJSON(const Json& value)
{
    record(value, "report figures");
    SpendRow row;
    row.impressions = json::optionalInt64(value, "impressions");
    row.taps = json::optionalInt64(value, "taps");
    const auto installs = json::optionalInt64(value, "installs");
    const auto tapInstalls = json::optionalInt64(value, "tapInstalls");
    const auto totalInstalls = json::optionalInt64(value, "totalInstalls");
    // Example: {"tapInstalls":0,"totalInstalls":5} gives 0. Only when all three are absent does
    // installs stay absent.
    row.installs = installs ? installs : tapInstalls ? tapInstalls : totalInstalls;
    row.localSpend = optionalRecord<Money>(value, "localSpend");
    row.avgCPA = optionalRecord<Money>(value, "avgCPA");
    row.avgCPT = optionalRecord<Money>(value, "avgCPT");
    row.conversionRate = json::optionalDouble(value, "conversionRate");
    row.ttr = json::optionalDouble(value, "ttr");
    row.date = json::optionalString(value, "date");
    return row;
}

ReportMetadata ReportMetadata::fromJSON(const Json& value)
{
    record(value, "metadata");
    ReportMetadata metadata;
    metadata.keywordId = json::optionalInt64(value, "keywordId");
    metadata.keyword = json::optionalString(value, "keyword");
    metadata.matchType = json::optionalString(value, "matchType");
    metadata.adGroupId = json::optionalInt64(value, "adGroupId");
    metadata.campaignId = json::optionalInt64(value, "campaignId");
    metadata.countryOrRegion = json::optionalString(value, "countryOrRegion");
    metadata.searchTermText = json::optionalString(value, "searchTermText");
    return metadata;
}

BidRecommendation BidRecommendation::fromJSON(const Json& value)
{
    record(value, "bidRecommendation");
    BidRecommendation recommendation;
    recommendation.bidMin = optionalRecord<Money>(value, "bidMin");
    recommendation.bidMax = optionalRecord<Money>(value, "bidMax");
    return recommendation;
}

Insights Insights::fromJSON(const Json& value)
{
    record(value, "insights");
    Insights insights;
    insights.bidRecommendation = optionalRecord<BidRecommendation>(value, "bidRecommendation");
    return insights;
}

ReportRow ReportRow::fromJSON(const Json& value)
{
    record(value, "report row");
    ReportRow row;
    row.metadata = optionalRecord<ReportMetadata>(value, "metadata");
    row.total = optionalRecord<SpendRow>(value, "total");
    row.insights = optionalRecord<Insights>(value, "insights");
    // granularity stays nullopt when the key is missing, but an empty array gives an empty vector,
    // and the two compare unequal.
    if (const Json* steps = json::optionalMember(value, "granularity")) {
        json::array(*steps, "granularity");
        std::vector<SpendRow> granularity;
        granularity.reserve(steps->size());
        for (const Json& step : *steps)
            granularity.push_back(SpendRow::fromJSON(step));
        row.granularity = std::move(granularity);
    }
    return row;
}

std::vector<ReportRow::DailyPoint> ReportRow::dailyPoints() const
{
    std::vector<DailyPoint> points;
    if (!granularity)
        return points;
    for (const SpendRow& step : *granularity) {
        if (!step.date)
            continue;
        // A date carrying a time after the day keeps its first 10 characters. A text too short for
        // graphemePrefix yields no value, and that step is dropped.
        if (auto day = graphemePrefix(*step.date, 10))
            points.push_back({std::move(*day), step});
    }
    return points;
}

TargetingKeyword TargetingKeyword::fromJSON(const Json& value)
{
    record(value, "targeting keyword");
    TargetingKeyword keyword;
    keyword.id = json::optionalInt64(value, "id");
    keyword.adGroupId = json::optionalInt64(value, "adGroupId");
    keyword.text = json::optionalString(value, "text");
    keyword.matchType = json::optionalString(value, "matchType");
    keyword.bidAmount = optionalRecord<Money>(value, "bidAmount");
    keyword.status = json::optionalString(value, "status");
    return keyword;
}

// Unlike Money, every field here is optional, so an empty object decodes to a Campaign with all
// fields absent.
Campaign Campaign::fromJSON(const Json& value)
{
    record(value, "campaign");
    Campaign campaign;
    campaign.id = json::optionalInt64(value, "id");
    campaign.name = json::optionalString(value, "name");
    campaign.adamId = json::optionalInt64(value, "adamId");
    campaign.status = json::optionalString(value, "status");
    return campaign;
}

} // namespace ostrel
