/*
 * Measures each metadata push by comparing keyword ranks, and Search Ads taps and installs, in
 * equal windows before and after it. metadataPushes groups push-log rows into pushes by their
 * shared pushedAt. experimentResults checks the window, reads the selected Search Ads organisation
 * once and runs experimentResult for each push. experimentResult limits keywords and metric rows
 * to the market that ascStorefront finds in the push's locale. Conversion rates and deltas are
 * worked out on demand from the stored counts and ranks.
 */
#include "OstrelKit/analysis/MetadataExperiments.h"

#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/RankSnapshot.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

namespace ostrel {

namespace {

// Upper bound for windowDays, checked by experimentResults before experimentResult turns the value
// into a duration.
constexpr int kMaxWindowDays = 36'500;

std::optional<int> rankOf(const std::optional<RankSnapshot>& snapshot)
{
    return snapshot ? snapshot->rank : std::nullopt;
}

// Moves first, largest first; then keywords without a move, by text.
void sortRankChanges(std::vector<KeywordRankChange>& changes)
{
    // stable_sort: equal absolute moves such as +3 and −3 compare equal both ways, so they keep
    // the keywords' id order from the query.
    std::stable_sort(changes.begin(), changes.end(), [](const KeywordRankChange& a, const KeywordRankChange& b) {
        const std::optional<int> da = a.delta();
        const std::optional<int> db = b.delta();
        if (da.has_value() != db.has_value())
            return da.has_value();
        if (da)
            return std::abs(*da) > std::abs(*db);
        return a.keyword < b.keyword; // bytes: code-point order
    });
}

ExperimentResult experimentResult(Database& db, std::int64_t appID, const MetadataPush& push, int windowDays,
                                  TimePoint now, std::optional<std::int64_t> orgID)
{
    using namespace std::chrono;
    const TimePoint t = push.pushedAt;
    // With a window of 0 both ends are t when now is not earlier: the before range [t, t) is
    // empty, and only snapshots stamped exactly at t count as after.
    const auto window = duration_cast<TimePoint::duration>(days(windowDays));
    const TimePoint start = t - window;
    const TimePoint end = std::min(now, t + window);

    ExperimentResult result;
    result.push = push;
    result.windowDays = windowDays;
    // Truncates to whole days: a push at 10:00 with now at 09:00 three days later gives 2. A clock
    // behind the push gives a negative span, which is clamped to 0.
    result.daysAfter = std::max(0, static_cast<int>(duration_cast<days>(end - t).count()));
    result.storefront = ascStorefront(push.locale);

    Query<Keyword> keywords = Query<Keyword>().filter("appID = ?", appID).order("id");
    if (result.storefront)
        keywords = keywords.filter("storefront = ?", *result.storefront);
    for (const Keyword& keyword : keywords.fetchAll(db)) {
        const Query<RankSnapshot> snapshots = Query<RankSnapshot>()
                                                  .filter("keywordID = ? AND appID = ?", *keyword.id, appID)
                                                  .order("fetchedAt DESC, id DESC");
        // Both windows narrow the same base query; its descending order makes fetchOne return the
        // latest snapshot in each window.
        const auto before = snapshots.filter("fetchedAt >= ? AND fetchedAt < ?", start, t).fetchOne(db);
        const auto after = snapshots.filter("fetchedAt >= ? AND fetchedAt <= ?", t, end).fetchOne(db);
        // A keyword with a snapshot on only one side still gets a row, with no delta, and sorts
        // after the moves.
        if (!before && !after)
            continue;
        result.rankChanges.push_back({keyword.text, rankOf(before), rankOf(after)});
    }
    sortRankChanges(result.rankChanges);

    // Whole UTC days: the push's own day counts as after. Rollup rows repeat their campaign's
    // keyword rows, so they never count. The before window does not depend on now: a push
    // stamped later than the clock (set back since) still has all of it.
    const std::string firstDay = utcDayString(start);
    const std::string pushDay = utcDayString(t);
    const std::string lastDay = utcDayString(end);
    // The OR keeps every day before the push's day even when lastDay falls before pushDay (clock
    // behind the push). After-days need both day >= pushDay and day <= lastDay, so in that case
    // none are read.
    const auto rows = db.fetchAll<std::tuple<std::string, std::int64_t, std::int64_t>>(
        "SELECT day, taps, installs FROM keywordMetricDay\n"
        "WHERE appID = :appID AND keywordText <> :rollup\n"
        "AND (:storefront IS NULL OR storefront = :storefront)\n"
        "AND (:orgID IS NULL OR orgID = :orgID)\n"
        "AND day >= :firstDay AND (day < :pushDay OR day <= :lastDay)",
        appID, KeywordMetricDay::campaignRollup, result.storefront, orgID, firstDay, pushDay, lastDay);
    for (const auto& [day, taps, installs] : rows) {
        // Uses the same text comparison of day strings as the SQL, so each row lands on the side
        // the query picked it for.
        if (day < pushDay) {
            result.tapsBefore += taps;
            result.installsBefore += installs;
        } else {
            result.tapsAfter += taps;
            result.installsAfter += installs;
        }
    }
    return result;
}

std::optional<double> conversion(std::int64_t installs, std::int64_t taps)
{
    // Zero or negative taps give no rate; 3 installs over 40 taps gives 0.075.
    if (taps < 1)
        return std::nullopt;
    return static_cast<double>(installs) / static_cast<double>(taps);
}

} // namespace

std::vector<ASCFieldDiff::Field> MetadataPush::fields() const
{
    std::vector<ASCFieldDiff::Field> fields;
    // Looping over allCases rather than the rows gives field order with no duplicates; rows whose
    // key matches no field are left out.
    for (const ASCFieldDiff::Field field : ASCFieldDiff::allCases) {
        const bool logged = std::any_of(changes.begin(), changes.end(), [&](const MetadataPushLog& row) {
            return row.field == ASCFieldDiff::logKey(field);
        });
        if (logged)
            fields.push_back(field);
    }
    return fields;
}

std::optional<int> KeywordRankChange::delta() const
{
    if (!before || !after)
        return std::nullopt;
    // Ranks count down from 1, so before 12 and after 5 gives 7, a move up.
    return *before - *after;
}

std::optional<double> ExperimentResult::cvrBefore() const
{
    return conversion(installsBefore, tapsBefore);
}

std::optional<double> ExperimentResult::cvrAfter() const
{
    return conversion(installsAfter, tapsAfter);
}

std::vector<MetadataPush> metadataPushes(Database& db, std::int64_t appID)
{
    std::vector<MetadataPush> pushes;
    for (MetadataPushLog& row : Query<MetadataPushLog>()
                                    .filter("appID = ?", appID)
                                    .order("pushedAt DESC, id ASC")
                                    .fetchAll(db)) {
        // The pushedAt order keeps rows of one push next to each other; id ASC makes the lowest id
        // the first row of each group, and the push takes that row's locale.
        if (pushes.empty() || pushes.back().pushedAt != row.pushedAt)
            pushes.push_back(MetadataPush{row.pushedAt, row.locale, {}});
        pushes.back().changes.push_back(std::move(row));
    }
    return pushes;
}

std::vector<TimePoint> metadataPushDates(Database& db, std::int64_t appID)
{
    return db.fetchColumn<TimePoint>("SELECT DISTINCT pushedAt FROM metadataPushLog WHERE appID = ? ORDER BY pushedAt",
                                     appID);
}

std::optional<std::string> ascStorefront(std::string_view locale)
{
    // Empty pieces (doubled or trailing dashes) do not count.
    const std::size_t end = locale.find_last_not_of('-');
    if (end == std::string_view::npos)
        return std::nullopt;
    // Example: "en-US-" trims to "en-US" and gives "us"; a locale made only of dashes, or an empty
    // one, has already returned.
    const std::string_view pieces = locale.substr(0, end + 1);
    const std::size_t dash = pieces.rfind('-');
    const std::string_view last = dash == std::string_view::npos ? pieces : pieces.substr(dash + 1);
    if (last.size() != 2)
        return std::nullopt;
    static const std::unordered_set<std::string> markets = [] {
        std::unordered_set<std::string> codes;
        for (const Storefront& market : Storefronts::all())
            codes.insert(market.code);
        return codes;
    }();
    std::string code = lowercased(last);
    if (!markets.contains(code))
        return std::nullopt;
    return code;
}

std::vector<ExperimentResult> experimentResults(Database& db, std::int64_t appID, int windowDays, TimePoint now)
{
    if (windowDays < 0 || windowDays > kMaxWindowDays)
        throw std::invalid_argument("experimentResults needs a window of 0 to 36500 days");
    const std::optional<std::int64_t> orgID = selectedASAOrgID(db);
    std::vector<ExperimentResult> results;
    for (const MetadataPush& push : metadataPushes(db, appID))
        results.push_back(experimentResult(db, appID, push, windowDays, now, orgID));
    return results;
}

} // namespace ostrel
