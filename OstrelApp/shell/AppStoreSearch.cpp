#include "OstrelApp/shell/AppStoreSearch.h"

#include "OstrelApp/shell/Background.h"
#include "OstrelKit/appstore/ITunesClient.h"
#include "OstrelKit/base/Error.h"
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
    if (graphemeCount(m_term) < 2) {
        setResults({});
        return;
    }
    // The last matches stay until the new ones come; the reason of a failure goes, as this edit
    // tries again.
    if (m_error)
        setResults({});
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
    const std::uint64_t generation = ++m_generation;
    m_inFlight = std::stop_source();
    if (!m_fetch) {
        setResults({});
        return;
    }
    setSearching(true);
    struct Answer {
        std::vector<SearchResult> results;
        std::optional<QString> error;
    };
    runInBackground(
        this,
        [fetch = m_fetch, term = m_term, stop = m_inFlight.get_token()]() -> Answer {
            try {
                return {fetch(term, stop), std::nullopt};
            } catch (...) {
                // Offline, refused or unreadable: say so, or the user waits on a list that never fills.
                return {{},
                        QStringLiteral("Couldn't search the App Store: ")
                            + QString::fromStdString(errorDescription(std::current_exception()))};
            }
        },
        [this, generation](Answer answer) {
            if (generation != m_generation)
                return;
            setResults(std::move(answer.results), std::move(answer.error));
            setSearching(false);
        });
}

void AppStoreSearch::setResults(std::vector<SearchResult> results, std::optional<QString> error)
{
    if (results.empty() && m_results.empty() && error == m_error)
        return;
    m_results = std::move(results);
    m_error = std::move(error);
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
