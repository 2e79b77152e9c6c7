/*
 * Suggests untracked search terms. Search Ads search-term rows from the last 30 days are grouped
 * by term and market, groups whose term is already a tracked keyword are dropped, and the rest are
 * ranked and cut to the limit. Tracked keywords and rows are matched through a shared
 * text|storefront key.
 */
#include "OstrelKit/analysis/SearchTermSuggestion.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/SearchTermDay.h"
#include "OstrelKit/store/StoredAmount.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace ostrel {

std::vector<SearchTermSuggestion> searchTermSuggestions(Database& db, std::int64_t appID, TimePoint now,
                                                        std::size_t limit)
{
    const std::string cutoffDay = utcDaysAgo(30, now);

    // Terms and keyword texts match by canonical equivalence: one spelled with a combining accent
    // is the same term.
    std::set<std::string> tracked;
    // Each key joins the NFC text and the market with "|", the same shape as the row keys built
    // below.
    for (const auto& [text, storefront] : db.fetchAll<std::tuple<std::string, std::string>>(
             "SELECT text, storefront FROM keyword WHERE appID = ?", appID))
        tracked.insert(nfc(lowercased(text)) + "|" + storefront);

    const auto orgID = selectedASAOrgID(db);
    const std::vector<SearchTermDay> rows = orgID
        ? db.fetchAll<SearchTermDay>("SELECT * FROM searchTermDay WHERE appID = ? AND day >= ? AND orgID = ?", appID,
                                     cutoffDay, *orgID)
        : db.fetchAll<SearchTermDay>("SELECT * FROM searchTermDay WHERE appID = ? AND day >= ?", appID, cutoffDay);

    std::map<std::string, SearchTermSuggestion> groups;
    for (const SearchTermDay& row : rows) {
        const std::string key = nfc(row.text) + "|" + row.storefront;
        if (tracked.contains(key))
            continue;
        // The first row of a group sets its spelled text; later rows only add to the sums.
        const auto [entry, isNew] = groups.try_emplace(key);
        SearchTermSuggestion& group = entry->second;
        if (isNew) {
            group.text = row.text;
            group.storefront = row.storefront;
        }
        group.taps += row.taps;
        group.installs += row.installs;
        group.spend = group.spend + storedAmount(row.spend, "spend");
    }

    std::vector<SearchTermSuggestion> suggestions;
    suggestions.reserve(groups.size());
    for (auto& entry : groups)
        suggestions.push_back(std::move(entry.second));
    std::sort(suggestions.begin(), suggestions.end(), [](const SearchTermSuggestion& a, const SearchTermSuggestion& b) {
        // b and a swap places for installs and taps only, so those sort descending while text and
        // market sort ascending; with equal installs, 9 taps comes before 4.
        return std::tie(b.installs, b.taps, a.text, a.storefront) < std::tie(a.installs, a.taps, b.text, b.storefront);
    });
    // A limit of 0 leaves no suggestions.
    if (suggestions.size() > limit)
        suggestions.resize(limit);
    return suggestions;
}

} // namespace ostrel
