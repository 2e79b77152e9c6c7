/*
 * Builds candidate search terms from an app's listing and widens them with search-field
 * completions. It then drops the terms already tracked for the app and storefront, and searches
 * each remaining term. When the app appears in a term's results, the term is tracked with a first
 * rank snapshot. Network failures are absorbed step by step. Only database errors and a stop that
 * cuts a pause between searches short are thrown.
 */
#include "OstrelKit/collect/KeywordDiscovery.h"

#include "OstrelKit/appstore/KeywordCandidates.h"
#include "OstrelKit/appstore/Ranking.h"
#include "OstrelKit/appstore/SearchHintsClient.h"
#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

// These are the caps passed to candidateKeywords and expandCandidates. Only the first
// kHintedCandidates candidates cost a completion request each.
constexpr int kCandidateCap = 30;
constexpr std::size_t kHintedCandidates = 8;
constexpr int kWidenedCap = 50;
// Upper bound for the pause between completion requests; a smaller search delay is used as it is.
// For example, a 1 s delay gives 400 ms, and a 200 ms delay stays 200 ms.
constexpr std::chrono::steady_clock::duration kLongestHintPause = 400ms;
// The number of results requested per search. The rank is read from these results, so an app
// placed beyond them counts as not found.
constexpr int kSearchLimit = 200;

struct Listing {
    std::string name;
    std::vector<std::string> genres;
    std::string description;
};

// The app's current listing; the stored name alone when the lookup fails or finds nothing.
Listing listingOf(const ITunesClient& client, const TrackedApp& app, std::string_view storefront,
                  const std::stop_token& stop)
{
    try {
        if (auto result = client.lookup(app.appStoreID, storefront, stop))
            return {std::move(result->trackName), result->genres.value_or(std::vector<std::string>{}),
                    result->description.value_or(std::string{})};
    } catch (const std::exception&) {
        // A cancelled lookup lands here too: discovery goes on with what it has.
    }
    // Genres and description stay empty, so the candidates come from the name alone.
    return {app.name, {}, {}};
}

} // namespace

KeywordDiscovery::KeywordDiscovery(AppDatabase db, ITunesClient client, std::chrono::steady_clock::duration delay,
                                   std::optional<PulseClient> pulse, Url hintsBaseURL, StoppableSleep sleep)
    : m_db(std::move(db)), m_client(std::move(client)), m_delay(delay), m_pulse(std::move(pulse)),
      m_hintsBaseURL(std::move(hintsBaseURL)), m_sleep(std::move(sleep))
{
}

DiscoveryResult KeywordDiscovery::discover(const TrackedApp& app, std::string_view storefront, TimePoint now,
                                           const std::function<void(int, int)>& onProgress,
                                           std::stop_token stop) const
{
    if (!app.id)
        return {};
    const std::int64_t appID = *app.id;

    const Listing listing = listingOf(m_client, app, storefront, stop);
    const std::vector<std::string> candidates =
        candidateKeywords(listing.name, listing.genres, listing.description, kCandidateCap);

    // Completions of the first candidates, tracked ones included. A stop only shortens the pauses
    // (the transport fails cancelled requests at once); what was gathered is still used.
    const SearchHintsClient hintsClient(m_client.http(), m_hintsBaseURL);
    const auto hintPause = std::min(m_delay, kLongestHintPause);
    std::map<std::string, std::vector<std::string>> hints;
    // With 3 candidates all 3 get completion requests; with 30 only the first 8 do.
    const std::size_t hinted = std::min(candidates.size(), kHintedCandidates);
    for (std::size_t i = 0; i < hinted; ++i) {
        std::vector<std::string> terms;
        try {
            terms = hintsClient.hints(candidates[i], storefront, stop);
        } catch (const std::exception&) {
            // No completions for this candidate.
        }
        // A failed request still records an empty list for its candidate.
        hints[candidates[i]] = std::move(terms);
        // The pause also follows the last completion request, before the tracked texts are read.
        m_sleep(hintPause, stop);
    }
    const std::vector<std::string> widened = expandCandidates(candidates, hints, kWidenedCap);

    const std::string storefrontCode(storefront);
    const std::vector<std::string> trackedTexts = m_db.read([&](Database& db) {
        return db.fetchColumn<std::string>("SELECT text FROM keyword WHERE appID = ? AND storefront = ?", appID,
                                           storefrontCode);
    });
    // Letter case counts; canonically equivalent texts (composed or decomposed accents) are the same
    // term.
    std::unordered_set<std::string> tracked;
    for (const std::string& text : trackedTexts)
        tracked.insert(nfc(text));
    std::vector<std::string> pending;
    for (const std::string& text : widened) {
        if (!tracked.contains(nfc(text)))
            pending.push_back(text);
    }

    // Only untracked terms are counted. For example, 50 widened terms of which 12 are already
    // tracked give a total of 38.
    const int total = static_cast<int>(pending.size());
    int found = 0;
    for (int i = 0; i < total; ++i) {
        // No pause comes before the first search. A stop that arrives without cutting a pause
        // short, either before the first search or after a pause that ran its full length, returns
        // the counts so far, with the current index as the number checked.
        if (i > 0 && !m_sleep(m_delay, stop))
            throw CancellationError();
        if (stop.stop_requested())
            return {i, found};
        if (onProgress)
            onProgress(i + 1, total);

        const std::string& term = pending[static_cast<std::size_t>(i)];
        std::vector<SearchResult> results;
        try {
            results = m_client.search(term, storefront, kSearchLimit, stop);
        } catch (const std::exception&) {
            // Passed over. A stop that failed the search ends the run at the next pause.
            continue;
        }

        if (m_pulse) {
            try {
                m_pulse->contribute(term, storefront, results, stop);
            } catch (const std::exception&) {
                // Sharing is best effort.
            }
        }

        // Only this app's id is asked for; a missing entry means the app is not listed for this
        // term.
        const auto positions = ranks({app.appStoreID}, results);
        const auto position = positions.find(app.appStoreID);
        if (position == positions.end())
            continue;

        ++found;
        // The snapshot uses the id that the keyword insert filled in. Both rows are written in
        // this one transaction.
        m_db.write([&](Database& db) {
            Keyword keyword{.appID = appID, .text = term, .storefront = storefrontCode};
            insert(db, keyword);
            RankSnapshot snapshot{.keywordID = *keyword.id, .appID = appID, .rank = position->second, .fetchedAt = now};
            insert(db, snapshot);
        });
    }
    return {total, found};
}

} // namespace ostrel
