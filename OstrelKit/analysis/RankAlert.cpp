#include "OstrelKit/analysis/RankAlert.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RecordTraits.h"

#include <string_view>

namespace ostrel {

namespace {

struct RankChangeRow {
    std::string appName;
    std::string keyword;
    std::string storefront;
    std::optional<int> previousRank;
    std::optional<int> newRank;
};

} // namespace

template<>
struct RecordTraits<RankChangeRow> {
    static constexpr std::string_view table = "rank change";
    static constexpr auto columns = std::tuple{
        Column{"appName", &RankChangeRow::appName},
        Column{"keyword", &RankChangeRow::keyword},
        Column{"storefront", &RankChangeRow::storefront},
        Column{"previousRank", &RankChangeRow::previousRank},
        Column{"newRank", &RankChangeRow::newRank},
    };
};

namespace {

// The two newest snapshots of each own keyword for its app, newest by fetchedAt then id, for the
// keywords the run checked: those with a snapshot of their app above the watermark (a range of the
// row id, so the statement reads the run's rows and not every keyword's newest one; NOT INDEXED keeps
// the planner from walking the whole lookup index to list them in order). Both snapshots
// are found through the (keywordID, appID, fetchedAt) index, whose entries end in the row id; the
// newest must be one of the run's. The trailing k.id fixes the order of keywords with one text in
// several markets.
constexpr std::string_view kRankChangeSQL = R"(
SELECT a.name AS appName, k.text AS keyword, k.storefront AS storefront,
       s2.rank AS previousRank, s1.rank AS newRank
FROM (SELECT DISTINCT keywordID, appID FROM rankSnapshot NOT INDEXED WHERE id > :afterID) checked
CROSS JOIN keyword k ON k.id = checked.keywordID AND k.appID = checked.appID
JOIN trackedApp a ON a.id = k.appID AND a.isMine
JOIN rankSnapshot s1 ON s1.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = a.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1)
JOIN rankSnapshot s2 ON s2.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = a.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)
WHERE s1.id > :afterID
ORDER BY k.text COLLATE NOCASE, k.id
)";

constexpr int kTop = 10;

bool inTop10(int rank)
{
    return rank <= kTop;
}

std::string position(std::optional<int> rank)
{
    if (!rank)
        return "unranked";
    // Appended rather than `"#" + …`: GCC 12 at -O3 reports a false overflow in that operator.
    std::string text = "#";
    text += std::to_string(*rank);
    return text;
}

} // namespace

std::string RankAlert::message() const
{
    std::string text = "\u201C" + keyword + "\u201D (" + uppercased(storefront) + ")";
    switch (kind) {
    case Kind::enteredTop10:
        return text + " entered the top 10: " + position(newRank);
    case Kind::leftTop10:
        return text + " left the top 10: " + position(newRank);
    case Kind::bigGain:
        if (previousRank && newRank)
            return text + " climbed " + std::to_string(static_cast<long long>(*previousRank) - *newRank)
                + " places to " + position(newRank);
        return text + " climbed to " + position(newRank);
    case Kind::bigDrop:
        if (previousRank && newRank)
            return text + " dropped " + std::to_string(static_cast<long long>(*newRank) - *previousRank)
                + " places to " + position(newRank);
        return text + " dropped to " + position(newRank);
    }
    return text;
}

std::optional<RankAlert::Kind> rankAlertKind(std::optional<int> p, std::optional<int> n, int moveThreshold)
{
    using Kind = RankAlert::Kind;
    if (n && inTop10(*n) && (!p || !inTop10(*p)))
        return Kind::enteredTop10;
    if (p && inTop10(*p) && (!n || !inTop10(*n)))
        return Kind::leftTop10;
    if (p && n && inTop10(*p) == inTop10(*n)) {
        // In 64 bits: ranks come from the database unchecked.
        const long long gain = static_cast<long long>(*p) - *n;
        if (gain >= moveThreshold)
            return Kind::bigGain;
        if (-gain >= moveThreshold)
            return Kind::bigDrop;
    }
    return std::nullopt;
}

std::vector<RankAlert> rankAlerts(Database& db, std::int64_t afterID, int moveThreshold)
{
    std::vector<RankAlert> alerts;
    for (RankChangeRow& row : db.fetchAll<RankChangeRow>(kRankChangeSQL, afterID)) {
        const auto kind = rankAlertKind(row.previousRank, row.newRank, moveThreshold);
        if (!kind)
            continue;
        alerts.push_back({.appName = std::move(row.appName),
                          .keyword = std::move(row.keyword),
                          .storefront = std::move(row.storefront),
                          .previousRank = row.previousRank,
                          .newRank = row.newRank,
                          .kind = *kind});
    }
    return alerts;
}

std::int64_t maxRankSnapshotID(Database& db)
{
    return db.fetchOne<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM rankSnapshot").value_or(0);
}

} // namespace ostrel
