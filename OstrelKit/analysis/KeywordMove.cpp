/*
 * Finds each own-app keyword's move between a baseline rank snapshot and its newest one, using one
 * query that picks both snapshots per keyword. Rows whose move is zero are dropped. The rest are
 * sorted by the size of the move and cut to the limit. Composed text is computed once per row, so
 * the sort compares prepared keys.
 */
#include "OstrelKit/analysis/KeywordMove.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/store/Database.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ostrel {

namespace {

// The one argument, :since, is bound once (SQLite gives every use of a name one parameter).
constexpr const char* kMoversSQL =
    "SELECT k.id AS keywordID, a.id AS appID, a.name AS appName,\n"
    "k.text AS keyword, k.storefront AS storefront,\n"
    "s0.rank AS previousRank, s1.rank AS newRank,\n"
    "s0.fetchedAt AS previousAt, s1.fetchedAt AS newAt\n"
    "FROM keyword k\n"
    "JOIN trackedApp a ON a.id = k.appID AND a.isMine\n"
    "JOIN rankSnapshot s1 ON s1.id = (\n"
    "SELECT id FROM rankSnapshot\n"
    "WHERE keywordID = k.id AND appID = a.id\n"
    "ORDER BY fetchedAt DESC, id DESC LIMIT 1)\n"
    "JOIN rankSnapshot s0 ON s0.id = COALESCE(\n"
    "(SELECT id FROM rankSnapshot\n"
    "WHERE keywordID = k.id AND appID = a.id AND fetchedAt <= :since\n"
    "ORDER BY fetchedAt DESC, id DESC LIMIT 1),\n"
    "(SELECT id FROM rankSnapshot\n"
    "WHERE keywordID = k.id AND appID = a.id AND fetchedAt > :since\n"
    "ORDER BY fetchedAt ASC, id ASC LIMIT 1))\n"
    "WHERE s0.id <> s1.id";

} // namespace

std::vector<KeywordMove> keywordMovers(Database& db, int days, TimePoint now, std::size_t limit)
{
    // The product is taken in 64 bits because days × 86,400 in int overflows past about 24,855
    // days.
    const TimePoint since = now - std::chrono::seconds(static_cast<std::int64_t>(days) * 86'400);
    Statement statement = db.prepare(kMoversSQL);
    // The single named parameter :since is index 1.
    statement.bind(1, since);

    struct Sorted {
        KeywordMove move;
        std::string keywordKey; // composed form: equivalent spellings sort together
    };
    std::vector<Sorted> moves;
    while (statement.step()) {
        KeywordMove move{
            .keywordID = statement.column<std::int64_t>(0),
            .appID = statement.column<std::int64_t>(1),
            .appName = statement.column<std::string>(2),
            .keyword = statement.column<std::string>(3),
            .storefront = statement.column<std::string>(4),
            .previousRank = statement.column<std::optional<int>>(5),
            .newRank = statement.column<std::optional<int>>(6),
            .previousAt = statement.column<TimePoint>(7),
            .newAt = statement.column<TimePoint>(8),
        };
        // An absent rank counts as 201. A keyword that is unranked in both snapshots, or that
        // keeps its rank, gains 0 and is left out; going from absent to 12 gains 189.
        if (move.placesGained() == 0)
            continue;
        std::string keywordKey = nfc(move.keyword);
        moves.push_back({std::move(move), std::move(keywordKey)});
    }

    // Moves compare by absolute size, so a climb of 30 and a fall of 30 tie and are ordered by
    // keyword, then market. Any remaining ties keep the query's row order.
    std::stable_sort(moves.begin(), moves.end(), [](const Sorted& a, const Sorted& b) {
        const int sizeA = std::abs(a.move.placesGained());
        const int sizeB = std::abs(b.move.placesGained());
        if (sizeA != sizeB)
            return sizeA > sizeB;
        if (a.keywordKey != b.keywordKey)
            return a.keywordKey < b.keywordKey; // UTF-8 byte order is code-point order
        return a.move.storefront < b.move.storefront;
    });

    std::vector<KeywordMove> result;
    result.reserve(std::min(limit, moves.size()));
    // A limit of 0 gives an empty result; a limit above the row count returns every move.
    for (std::size_t i = 0; i < moves.size() && i < limit; ++i)
        result.push_back(std::move(moves[i].move));
    return result;
}

} // namespace ostrel
