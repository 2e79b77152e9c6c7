#include "OstrelKit/analysis/KeywordRow.h"

#include "OstrelKit/appstore/Ranking.h"
#include "OstrelKit/store/Database.h"

namespace ostrel {

namespace {

// The one argument, :appID, is bound once (SQLite gives every use of a name one parameter). A
// keyword belongs to the queried app, so its snapshots of that app are the ones the stored
// snapshotCount counts; counting them here cost a read of its whole history per keyword.
constexpr const char* kKeywordRowsSQL =
    "SELECT k.id, k.text, k.storefront, k.difficulty,\n"
    "CASE WHEN (SELECT orgID FROM asaSelectedOrg WHERE id = 1) IS NULL\n"
    "THEN k.popularity\n"
    "ELSE p.popularity\n"
    "END AS popularity,\n"
    "k.relevance,\n"
    "k.cppPageID,\n"
    "s1.rank AS latestRank,\n"
    "s2.rank AS previousRank,\n"
    "s1.fetchedAt AS fetchedAt,\n"
    "k.snapshotCount AS snapshotCount\n"
    "FROM keyword k\n"
    "LEFT JOIN keywordPopularity p\n"
    "ON p.keywordID = k.id\n"
    "AND p.orgID = (SELECT orgID FROM asaSelectedOrg WHERE id = 1)\n"
    "LEFT JOIN rankSnapshot s1 ON s1.id = (\n"
    "SELECT id FROM rankSnapshot\n"
    "WHERE keywordID = k.id AND appID = :appID\n"
    "ORDER BY fetchedAt DESC, id DESC LIMIT 1)\n"
    "LEFT JOIN rankSnapshot s2 ON s2.id = (\n"
    "SELECT id FROM rankSnapshot\n"
    "WHERE keywordID = k.id AND appID = :appID\n"
    "ORDER BY fetchedAt DESC, id DESC LIMIT 1 OFFSET 1)\n"
    "WHERE k.appID = :appID\n"
    "ORDER BY k.text COLLATE NOCASE";

} // namespace

std::optional<double> KeywordRow::valueScore() const
{
    return keywordValue(popularity, relevance, difficulty);
}

std::vector<KeywordRow> keywordRows(Database& db, std::int64_t appID)
{
    Statement statement = db.prepare(kKeywordRowsSQL);
    statement.bind(1, appID);
    std::vector<KeywordRow> rows;
    while (statement.step()) {
        rows.push_back(KeywordRow{
            .id = statement.column<std::int64_t>(0),
            .text = statement.column<std::string>(1),
            .storefront = statement.column<std::string>(2),
            .difficulty = statement.column<std::optional<int>>(3),
            .popularity = statement.column<std::optional<int>>(4),
            .relevance = statement.column<std::optional<int>>(5),
            .cppPageID = statement.column<std::optional<std::string>>(6),
            .latestRank = statement.column<std::optional<int>>(7),
            .previousRank = statement.column<std::optional<int>>(8),
            .fetchedAt = statement.column<std::optional<TimePoint>>(9),
            .snapshotCount = statement.column<std::int64_t>(10),
        });
    }
    return rows;
}

} // namespace ostrel
