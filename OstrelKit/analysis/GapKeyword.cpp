/*
 * Lists the keywords that competitor apps track and the own app does not, keyed by composed text
 * plus storefront. The own app's keys are gathered first. Each competitor's rows that are not
 * among them are folded into one entry per key, and that entry keeps the best-ranked competitor.
 * An index list then orders the entries by rank and composed text before they are moved out.
 */
#include "OstrelKit/analysis/GapKeyword.h"

#include "OstrelKit/analysis/KeywordRow.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Query.h"
#include "OstrelKit/store/TrackedApp.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

namespace {

// Texts are equal when canonically equivalent, so the key holds the composed form.
std::string gapKey(const std::string& text, const std::string& storefront)
{
    return nfc(text) + "|" + storefront;
}

// An absent rank becomes INT_MAX, so it sorts after every real rank and any real rank beats it in
// the comparison below.
int rankOrLast(const std::optional<int>& rank)
{
    return rank.value_or(std::numeric_limits<int>::max());
}

} // namespace

std::vector<GapKeyword> keywordGap(Database& db, std::int64_t myAppID)
{
    std::unordered_set<std::string> ownKeys;
    for (const auto& [text, storefront] :
         db.fetchAll<std::tuple<std::string, std::string>>("SELECT text, storefront FROM keyword WHERE appID = ?", myAppID))
        ownKeys.insert(gapKey(text, storefront));

    // Entries in the order first met; the map points into it.
    std::vector<GapKeyword> entries;
    std::unordered_map<std::string, std::size_t> entryOf;
    // Competitors come in query order, which decides who is named on a tie; one without an id is
    // skipped.
    for (const TrackedApp& competitor : Query<TrackedApp>().filter("isMine = 0").fetchAll(db)) {
        if (!competitor.id)
            continue;
        for (KeywordRow& row : keywordRows(db, *competitor.id)) {
            std::string key = gapKey(row.text, row.storefront);
            if (ownKeys.contains(key))
                continue;
            const auto [found, isNew] = entryOf.try_emplace(std::move(key), entries.size());
            if (isNew) {
                entries.push_back({std::move(row.text), std::move(row.storefront), competitor.name, row.latestRank});
                continue;
            }
            GapKeyword& entry = entries[found->second];
            // Strict less-than keeps the earlier competitor on equal ranks. An unranked entry
            // (INT_MAX) takes a rank of 40, and a later competitor's rank of 40 does not replace
            // it.
            if (row.latestRank && *row.latestRank < rankOrLast(entry.competitorRank)) {
                entry.competitorName = competitor.name;
                entry.competitorRank = row.latestRank;
            }
        }
    }

    std::vector<std::pair<std::string, std::size_t>> order; // (composed text, entry) for the sort
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.emplace_back(nfc(entries[i].text), i);
    // stable_sort keeps first-met order among entries with equal rank and composed text, such as
    // one text in two storefronts.
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        const int rankA = rankOrLast(entries[a.second].competitorRank);
        const int rankB = rankOrLast(entries[b.second].competitorRank);
        if (rankA != rankB)
            return rankA < rankB;
        return a.first < b.first; // UTF-8 byte order is code-point order
    });
    std::vector<GapKeyword> gap;
    gap.reserve(entries.size());
    for (const auto& [text, index] : order)
        gap.push_back(std::move(entries[index]));
    return gap;
}

} // namespace ostrel
