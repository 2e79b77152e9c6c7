/*
 * Runs one popularity pass. It reads the distinct keyword text and storefront pairs and sends
 * every distinct text with every upper-cased distinct storefront to the client. It folds the reply
 * into one best score per lower-cased "term|market" key. Then, in one write transaction, it checks
 * the stored organisation and updates the matching keyword rows and their per-organisation
 * KeywordPopularity rows. The keys built in collect are split again by splitKey, so both must use
 * the same "|" separator.
 */
#include "OstrelKit/collect/PopularityCollector.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/collect/ASAWriteGuard.h"
#include "OstrelKit/secrets/SecretStore.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/KeywordPopularity.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// The two halves of a score key, both already lower-cased.
struct TermAndMarket {
    std::string term;
    std::string market;
};

// A key is lower-cased term + "|" + lower-cased market. Leading "|" are skipped and the term ends
// at the next "|", so a reply term holding "|" matches no keyword; a key without a market (the
// reply gave none) is no match either.
std::optional<TermAndMarket> splitKey(std::string_view key)
{
    const std::size_t start = key.find_first_not_of('|');
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::size_t bar = key.find('|', start);
    if (bar == std::string_view::npos)
        return std::nullopt;
    // For "|swim|us", start is 1 and bar is 5, giving term "swim" and market "us"; "swim|" gives
    // an empty market and no match.
    TermAndMarket parts{std::string(key.substr(start, bar - start)), std::string(key.substr(bar + 1))};
    if (parts.term.empty() || parts.market.empty())
        return std::nullopt;
    return parts;
}

} // namespace

PopularityCollector::PopularityCollector(AppDatabase db, std::shared_ptr<ASAPopularityReporting> client,
                                         std::int64_t orgID, std::shared_ptr<SecretStore> secrets)
    : m_db(std::move(db)), m_client(std::move(client)), m_orgID(orgID), m_secrets(std::move(secrets))
{
}

std::int64_t PopularityCollector::collect(TimePoint now, std::stop_token stop)
{
    const auto pairs = m_db.read([](Database& db) {
        return db.fetchAll<std::tuple<std::string, std::string>>("SELECT DISTINCT text, storefront FROM keyword");
    });
    // Without keywords the client is never asked.
    if (pairs.empty())
        return 0;

    std::set<std::string> termSet, marketSet;
    for (const auto& [text, storefront] : pairs) {
        termSet.insert(text);
        // The sets drop duplicates and keep the request sorted. Each text is asked in every
        // market, so a text tracked in one storefront is also scored in the others.
        marketSet.insert(uppercased(storefront));
    }
    const std::vector<std::string> terms(termSet.begin(), termSet.end());
    const std::vector<std::string> markets(marketSet.begin(), marketSet.end());

    const std::vector<PopularityRow> rows = m_client->searchPopularity(terms, markets, now, stop);

    std::map<std::string, int> scores;
    for (const PopularityRow& row : rows) {
        // A new key starts at 0, so duplicates keep their highest score and none is below 0.
        int& best = scores[lowercased(row.searchTerm) + "|" + lowercased(row.countryOrRegion)];
        best = std::max(best, row.popularity);
    }
    // An empty reply opens no transaction.
    if (scores.empty())
        return 0;

    return m_db.write([&](Database& db) -> std::int64_t {
        // The guard runs inside the write and before any update, so a refusal leaves the whole
        // pass unstored and returns 0.
        if (!asaStoredOrgAllowsWrite(m_secrets.get(), m_orgID))
            return 0;
        std::int64_t count = 0;
        for (const auto& [key, score] : scores) {
            const auto parts = splitKey(key);
            if (!parts)
                continue;
            // The text is compared lower-cased, the storefront as stored against the lower-cased
            // market. The count adds up the rows each UPDATE changed over all keys.
            db.execute("UPDATE keyword SET popularity = ?\nWHERE LOWER(text) = ? AND storefront = ?", score,
                       parts->term, parts->market);
            count += db.changes();
            // The same rows are read back, so each keyword that matched also gets a
            // KeywordPopularity row for m_orgID; upsert replaces the row of an earlier pass.
            const auto keywordIDs = db.fetchColumn<std::int64_t>(
                "SELECT id FROM keyword\nWHERE LOWER(text) = ? AND storefront = ?", parts->term, parts->market);
            for (const std::int64_t keywordID : keywordIDs) {
                KeywordPopularity row{.orgID = m_orgID, .keywordID = keywordID, .popularity = score};
                upsert(db, row);
            }
        }
        return count;
    });
}

} // namespace ostrel
