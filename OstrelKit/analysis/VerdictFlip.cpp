/*
 * Compares each keyword's freshly computed verdict with the key stored on its keyword row and
 * writes the new key where it differs. It reports only changes from a stored key into an
 * actionable verdict. Both functions recompute the rows through advisorRows() with the default
 * thresholds and use the caller's database session.
 */
#include "OstrelKit/analysis/VerdictFlip.h"

#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/store/Database.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ostrel {

std::vector<VerdictFlip> verdictFlips(Database& db, std::int64_t appID, TimePoint now)
{
    const std::vector<AdvisorRow> rows = advisorRows(db, appID, VerdictConfig::defaults(), now);

    // The stored keys of the app's keywords, which are the rows' keywords, in one read rather than
    // one per row; a row whose keyword is not there is passed over.
    std::unordered_map<std::int64_t, std::optional<std::string>> storedKeys;
    storedKeys.reserve(rows.size());
    Statement stored = db.prepare("SELECT id, lastVerdict FROM keyword WHERE appID = ?");
    stored.bind(1, appID);
    while (stored.step())
        storedKeys.emplace(stored.column<std::int64_t>(0), stored.column<std::optional<std::string>>(1));

    std::vector<VerdictFlip> flips;
    for (const AdvisorRow& row : rows) {
        const auto keyword = storedKeys.find(row.id());
        if (keyword == storedKeys.end())
            continue;
        const std::string_view newKey = key(row.verdict);
        std::optional<std::string>& previous = keyword->second;
        // Equal keys skip the write, so a rerun over unchanged data issues no UPDATE.
        if (previous && *previous == newKey)
            continue;
        // The key is stored before deciding whether to report it, so first verdicts and changes
        // into ok or collecting are still written.
        db.execute("UPDATE keyword SET lastVerdict = ? WHERE id = ?", newKey, row.id());
        // An absent previous key marks a first verdict, which is stored but not reported. The
        // stored key is moved out of the map entry into the flip.
        if (previous && isActionable(row.verdict))
            flips.push_back(
                VerdictFlip{.keywordText = row.keyword.text, .previous = std::move(previous), .verdict = row.verdict});
    }
    return flips;
}

int actionableCount(Database& db, std::int64_t appID, TimePoint now)
{
    const std::vector<AdvisorRow> rows = advisorRows(db, appID, VerdictConfig::defaults(), now);
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const AdvisorRow& row) { return isActionable(row.verdict); }));
}

} // namespace ostrel
