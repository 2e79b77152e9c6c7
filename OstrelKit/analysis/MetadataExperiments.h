#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/connect/ASCFieldDiff.h"
#include "OstrelKit/store/MetadataPushLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Database;

// One metadata push: the push-log rows sharing one pushedAt.
struct MetadataPush {
    TimePoint pushedAt{};
    std::string locale{};                 // that of its lowest-id row
    std::vector<MetadataPushLog> changes; // in id order

    const TimePoint& id() const { return pushedAt; }
    // The fields with at least one row, in field order, each once.
    std::vector<ASCFieldDiff::Field> fields() const;

    bool operator==(const MetadataPush&) const = default;
};

// A keyword's rank in the windows before and after a push.
struct KeywordRankChange {
    std::string keyword;
    std::optional<int> before;
    std::optional<int> after;

    const std::string& id() const { return keyword; }
    // before − after: positive when the keyword moved up the results.
    std::optional<int> delta() const;

    bool operator==(const KeywordRankChange&) const = default;
};

// A push compared over equal windows before and after it.
struct ExperimentResult {
    MetadataPush push;
    std::optional<std::string> storefront; // the market of the push's locale, when it names one
    int windowDays = 0;
    int daysAfter = 0; // whole days since the push, at most windowDays, never negative
    std::vector<KeywordRankChange> rankChanges;
    std::int64_t tapsBefore = 0;
    std::int64_t tapsAfter = 0;
    std::int64_t installsBefore = 0;
    std::int64_t installsAfter = 0;

    const TimePoint& id() const { return push.pushedAt; }
    // installs ÷ taps; absent without taps.
    std::optional<double> cvrBefore() const;
    std::optional<double> cvrAfter() const;

    bool operator==(const ExperimentResult&) const = default;
};

// The app's pushes, newest first. Inside a read; throws DatabaseError.
std::vector<MetadataPush> metadataPushes(Database& db, std::int64_t appID);

// The app's distinct push times, oldest first (chart markers). Inside a read.
std::vector<TimePoint> metadataPushDates(Database& db, std::int64_t appID);

// The market of an App Store Connect locale: its last "-" part, when that is the two-letter code
// of a supported market in any letter case ("en-US" → "us", "zh-Hant-TW" → "tw", "it" → "it").
std::optional<std::string> ascStorefront(std::string_view locale);

// One result per push, newest first, with windows of `windowDays` days (0 to 36,500) before and
// after it, the after window ending at `now` while it is still open.
//
// Ranks use exact times: the latest snapshot in [push − window, push) against the latest in
// [push, end]. Taps and installs use whole UTC days: days from that of the window's start up to
// the push's day (excluded) against the push's day up to the end's day. Keywords and Search Ads
// rows are those of the push's market, or of every market when its locale names none; campaign
// rollup rows never count, and only the selected Search Ads organisation's rows count (every
// organisation's while none is selected). Inside one read; throws the first DatabaseError, and
// std::invalid_argument for a window out of range.
std::vector<ExperimentResult> experimentResults(Database& db, std::int64_t appID, int windowDays, TimePoint now);

} // namespace ostrel
