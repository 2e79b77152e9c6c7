#pragma once

#include "OstrelKit/base/Decimal.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records read from Search Ads report, keyword and campaign replies.
//
// Reading is strict by kind and loose by presence: every field may be missing or null (absent)
// except the two texts of Money; a present value of the wrong JSON kind throws DecodingError, which
// rejects the whole reply; keys no record lists are ignored. JSON keys are the field names.
// Optional fields start absent explicitly so that designated initializers may name only some.
namespace ostrel {

// An amount as the service writes it: decimal text, kept exactly as received, and its currency.
// Equality compares the texts, so "1.0" and "1.00" differ; compare decimal() for value.
struct Money {
    std::string amount;
    std::string currency;

    // The amount's value: Decimal::parse of the text (so no blanks, "." as the separator), and zero
    // for a text that is not a number. Never fails.
    Decimal decimal() const;

    bool operator==(const Money&) const = default;

    // Both members must be JSON text.
    static Money fromJSON(const nlohmann::json& value);
};

// One report row's figures: its total over the requested range or one day of it.
struct SpendRow {
    std::optional<std::int64_t> impressions = std::nullopt;
    std::optional<std::int64_t> taps = std::nullopt;
    std::optional<std::int64_t> installs = std::nullopt;
    std::optional<Money> localSpend = std::nullopt;
    std::optional<Money> avgCPA = std::nullopt;
    std::optional<Money> avgCPT = std::nullopt;
    std::optional<double> conversionRate = std::nullopt;
    std::optional<double> ttr = std::nullopt;
    std::optional<std::string> date = std::nullopt;

    bool operator==(const SpendRow&) const = default;

    // installs comes from "installs", else "tapInstalls", else "totalInstalls" (present wins, zero
    // included); all three are checked for kind.
    static SpendRow fromJSON(const nlohmann::json& value);
};

struct ReportMetadata {
    std::optional<std::int64_t> keywordId = std::nullopt;
    std::optional<std::string> keyword = std::nullopt;
    std::optional<std::string> matchType = std::nullopt;
    std::optional<std::int64_t> adGroupId = std::nullopt;
    std::optional<std::int64_t> campaignId = std::nullopt;
    std::optional<std::string> countryOrRegion = std::nullopt;
    std::optional<std::string> searchTermText = std::nullopt;

    bool operator==(const ReportMetadata&) const = default;

    static ReportMetadata fromJSON(const nlohmann::json& value);
};

struct BidRecommendation {
    std::optional<Money> bidMin = std::nullopt;
    std::optional<Money> bidMax = std::nullopt;

    bool operator==(const BidRecommendation&) const = default;

    static BidRecommendation fromJSON(const nlohmann::json& value);
};

struct Insights {
    std::optional<BidRecommendation> bidRecommendation = std::nullopt;

    bool operator==(const Insights&) const = default;

    static Insights fromJSON(const nlohmann::json& value);
};

// One row of a keyword, search-term or campaign report.
struct ReportRow {
    struct DailyPoint {
        std::string day;
        SpendRow total;
        bool operator==(const DailyPoint&) const = default;
    };

    std::optional<ReportMetadata> metadata = std::nullopt;
    std::optional<SpendRow> total = std::nullopt;
    std::optional<Insights> insights = std::nullopt;
    std::optional<std::vector<SpendRow>> granularity = std::nullopt;

    // The granularity steps in reply order, each with the first 10 characters of its date as the
    // day; steps without a date or with a shorter one are skipped. Nothing is sorted or merged.
    std::vector<DailyPoint> dailyPoints() const;

    bool operator==(const ReportRow&) const = default;

    static ReportRow fromJSON(const nlohmann::json& value);
};

// A keyword that an ad group of a campaign bids on.
struct TargetingKeyword {
    std::optional<std::int64_t> id = std::nullopt;
    std::optional<std::int64_t> adGroupId = std::nullopt;
    std::optional<std::string> text = std::nullopt;
    std::optional<std::string> matchType = std::nullopt;
    std::optional<Money> bidAmount = std::nullopt;
    std::optional<std::string> status = std::nullopt;

    bool operator==(const TargetingKeyword&) const = default;

    static TargetingKeyword fromJSON(const nlohmann::json& value);
};

struct Campaign {
    std::optional<std::int64_t> id = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::int64_t> adamId = std::nullopt; // the App Store id of the promoted app
    std::optional<std::string> status = std::nullopt;

    bool operator==(const Campaign&) const = default;

    static Campaign fromJSON(const nlohmann::json& value);
};

} // namespace ostrel
