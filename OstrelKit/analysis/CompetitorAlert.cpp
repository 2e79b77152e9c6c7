#include "OstrelKit/analysis/CompetitorAlert.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/RecordTraits.h"

#include <string_view>

namespace ostrel {

namespace {

struct CompetitorChangeRow {
    std::string competitorName;
    std::string keyword;
    std::string storefront;
    std::optional<int> minePrev;
    std::optional<int> mineNew;
    std::optional<int> compPrev;
    std::optional<int> compNew;
};

struct CompetitorVersionRow {
    std::string name;
    std::string version;
};

} // namespace

template<>
struct RecordTraits<CompetitorChangeRow> {
    static constexpr std::string_view table = "competitor change";
    static constexpr auto columns = std::tuple{
        Column{"competitorName", &CompetitorChangeRow::competitorName},
        Column{"keyword", &CompetitorChangeRow::keyword},
        Column{"storefront", &CompetitorChangeRow::storefront},
        Column{"minePrev", &CompetitorChangeRow::minePrev},
        Column{"mineNew", &CompetitorChangeRow::mineNew},
        Column{"compPrev", &CompetitorChangeRow::compPrev},
        Column{"compNew", &CompetitorChangeRow::compNew},
    };
};

template<>
struct RecordTraits<CompetitorVersionRow> {
    static constexpr std::string_view table = "competitor version";
    static constexpr auto columns = std::tuple{
        Column{"name", &CompetitorVersionRow::name},
        Column{"version", &CompetitorVersionRow::version},
    };
};

namespace {

// The own keyword × competitor pairs the run checked: those with a competitor snapshot above the
// watermark (a range of the row id, so the statement reads the run's rows and not every pair's newest
// one; NOT INDEXED keeps the planner from walking the whole lookup index to list them in order). The
// two newest snapshots of each side by fetchedAt then id, found through the (keywordID,
// appID, fetchedAt) index; the competitor's newest must be one of the run's. The trailing ids fix the
// order of equal texts and names.
constexpr std::string_view kCompetitorChangeSQL = R"(
SELECT c.name AS competitorName, k.text AS keyword, k.storefront AS storefront,
       ms2.rank AS minePrev, ms1.rank AS mineNew, cs2.rank AS compPrev, cs1.rank AS compNew
FROM (SELECT DISTINCT keywordID, appID FROM rankSnapshot NOT INDEXED WHERE id > :afterID) checked
CROSS JOIN keyword k ON k.id = checked.keywordID
JOIN trackedApp mine ON mine.id = k.appID AND mine.isMine
JOIN trackedApp c ON c.id = checked.appID AND NOT c.isMine
JOIN rankSnapshot cs1 ON cs1.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = c.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1)
JOIN rankSnapshot cs2 ON cs2.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = c.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)
LEFT JOIN rankSnapshot ms1 ON ms1.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = mine.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1)
LEFT JOIN rankSnapshot ms2 ON ms2.id = (
    SELECT id FROM rankSnapshot WHERE keywordID = k.id AND appID = mine.id
    ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)
WHERE cs1.id > :afterID
ORDER BY k.text COLLATE NOCASE, c.name COLLATE NOCASE, k.id, c.id
)";

// Versions above the watermark of competitors that already had one at or below it. The trailing
// ids keep one app's versions together and in the order they were recorded.
constexpr std::string_view kNewVersionsSQL = R"(
SELECT a.name AS name, v.version AS version
FROM appVersion v
JOIN trackedApp a ON a.id = v.appID AND NOT a.isMine
WHERE v.id > :afterID
  AND EXISTS (SELECT 1 FROM appVersion prior WHERE prior.appID = v.appID AND prior.id <= :afterID)
ORDER BY a.name COLLATE NOCASE, a.id, v.id
)";

constexpr int kTop = 10;

// “keyword” (US), or nothing for an alert built without a keyword.
std::string onKeyword(const CompetitorAlert& alert)
{
    if (!alert.keyword)
        return {};
    std::string text = " on \u201C" + *alert.keyword + "\u201D";
    if (alert.storefront)
        text += " (" + uppercased(*alert.storefront) + ")";
    return text;
}

} // namespace

std::string CompetitorAlert::message() const
{
    if (const auto* shipped = std::get_if<ShippedVersion>(&kind))
        return competitorName + " shipped " + shipped->version;
    if (std::holds_alternative<OvertookYou>(kind))
        return competitorName + " now ranks above you" + onKeyword(*this);
    return competitorName + " entered the top 10" + onKeyword(*this);
}

std::optional<CompetitorAlert::Kind> competitorAlertKind(std::optional<int> minePrevious, std::optional<int> mineNow,
                                                         std::optional<int> competitorPrevious,
                                                         std::optional<int> competitorNow)
{
    if (mineNow && minePrevious && competitorNow && *competitorNow < *mineNow
        && (!competitorPrevious || *competitorPrevious >= *minePrevious))
        return CompetitorAlert::OvertookYou{};
    if (competitorNow && *competitorNow <= kTop && (!competitorPrevious || *competitorPrevious > kTop))
        return CompetitorAlert::EnteredTop10{};
    return std::nullopt;
}

std::vector<CompetitorAlert> competitorAlerts(Database& db, std::int64_t afterID)
{
    std::vector<CompetitorAlert> alerts;
    for (CompetitorChangeRow& row : db.fetchAll<CompetitorChangeRow>(kCompetitorChangeSQL, afterID)) {
        auto kind = competitorAlertKind(row.minePrev, row.mineNew, row.compPrev, row.compNew);
        if (!kind)
            continue;
        alerts.push_back({.competitorName = std::move(row.competitorName),
                          .keyword = std::move(row.keyword),
                          .storefront = std::move(row.storefront),
                          .kind = std::move(*kind)});
    }
    return alerts;
}

std::vector<CompetitorAlert> newCompetitorVersions(Database& db, std::int64_t afterID)
{
    std::vector<CompetitorAlert> alerts;
    for (CompetitorVersionRow& row : db.fetchAll<CompetitorVersionRow>(kNewVersionsSQL, afterID))
        alerts.push_back({.competitorName = std::move(row.name),
                          .keyword = std::nullopt,
                          .storefront = std::nullopt,
                          .kind = CompetitorAlert::ShippedVersion{std::move(row.version)}});
    return alerts;
}

std::int64_t maxAppVersionID(Database& db)
{
    return db.fetchOne<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM appVersion").value_or(0);
}

} // namespace ostrel
