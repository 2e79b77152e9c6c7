/*
 * Turns typed text into App Store searches, and search results into tracked apps. setQuery() trims
 * the text, empties the list at once for a term under two characters, and otherwise restarts the
 * single-shot pause timer. The timer's timeout runs search(), which hands the fetch to a pool
 * worker and applies the answer on the GUI thread only if the generation counter has not moved
 * since. abandon() moves that counter, stops the fetch in flight and stops the timer, so every
 * edit and clear() drops whatever is pending.
 */
#include "OstrelApp/shell/AppStoreSearch.h"

#include "OstrelApp/shell/Background.h"
#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/base/UnicodeText.h"

#include <QTimer>

#include <exception>

namespace ostrel::app {

AppStoreSearch::Fetch AppStoreSearch::storeSearch(const AppContext& context, int limit)
{
    if (!context.http)
        return {};
    return
        [http = context.http, base = context.endpoints.appStore, limit](const std::string& term, std::stop_token stop) {
            return ITunesClient(http(), base).search(term, "us", limit, stop);
        };
}

AppStoreSearch::AppStoreSearch(Fetch fetch, QObject* parent) : QObject(parent), m_fetch(std::move(fetch))
{
    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("searchDebounce"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDelay);
    connect(m_debounce, &QTimer::timeout, this, &AppStoreSearch::search);
}

AppStoreSearch::~AppStoreSearch()
{
    m_inFlight.request_stop();
}

void AppStoreSearch::setQuery(const QString& text)
{
    abandon();
    m_term = trimHorizontalWhitespace(text.toStdString());
    // A one-character term such as "a" empties the list here without starting the timer.
    if (graphemeCount(m_term) < 2) {
        setResults({});
        return;
    }
    m_debounce->start();
}

void AppStoreSearch::clear()
{
    abandon();
    m_term.clear();
    setResults({});
}

void AppStoreSearch::abandon()
{
    // Whatever was pending or on its way belongs to an older query now.
    ++m_generation;
    m_inFlight.request_stop();
    m_debounce->stop();
    setSearching(false);
}

void AppStoreSearch::search()
{
    // Takes a new number even after abandon() took one, so an earlier search's reply fails the
    // check in the done callback.
    const std::uint64_t generation = ++m_generation;
    // A fresh stop source per search: the old one was already stopped in abandon(), and only the
    // new token goes to the worker.
    m_inFlight = std::stop_source();
    if (!m_fetch) {
        setResults({});
        return;
    }
    setSearching(true);
    runInBackground(
        this,
        [fetch = m_fetch, term = m_term, stop = m_inFlight.get_token()]() -> std::vector<SearchResult> {
            // A failed search reads as no results; its reason is not shown.
            try {
                return fetch(term, stop);
            } catch (const std::exception&) {
                return {};
            }
        },
        [this, generation](std::vector<SearchResult> results) {
            // A stale answer changes nothing, not even the searching flag, which belongs to the
            // newer search.
            if (generation != m_generation)
                return;
            setResults(std::move(results));
            setSearching(false);
        });
}

void AppStoreSearch::setResults(std::vector<SearchResult> results)
{
    // Empty over empty emits nothing, so repeated short or failed searches send no resultsChanged.
    if (results.empty() && m_results.empty())
        return;
    m_results = std::move(results);
    emit resultsChanged();
}

void AppStoreSearch::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    emit searchingChanged(searching);
}

TrackedApp trackedApp(const SearchResult& result, bool isMine)
{
    TrackedApp app;
    app.appStoreID = result.trackId;
    app.name = result.trackName;
    app.isMine = isMine;
    app.iconURL = result.iconURL();
    app.bundleID = result.bundleId;
    return app;
}

} // namespace ostrel::app
