#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class QTimer;

namespace ostrel::app {

// Searches the App Store while the user types, for every search field that adds an app. A term is
// the text without spaces and tabs at its ends; one of fewer than two characters empties the list
// at once and asks nothing. Otherwise the search waits for a pause in typing and then runs the
// fetch off the GUI thread. An edit drops the pending pause and the search on its way (its reply
// is ignored whenever it comes), so only the newest term ever fills the list. A failed fetch reads
// as no results.
class AppStoreSearch : public QObject {
    Q_OBJECT
public:
    // Typing costs at most one request per pause this long.
    static constexpr std::chrono::milliseconds kDelay{300};

    // Runs on a worker; may throw (then there are no results) and should stop when asked.
    using Fetch = std::function<std::vector<SearchResult>(const std::string& term, std::stop_token stop)>;

    // A search of the US store for `limit` matches through the context's transport; empty when the
    // context has none (then every search finds nothing).
    static Fetch storeSearch(const AppContext& context, int limit);

    // The pause timer is a child named "searchDebounce", so tests can shorten it.
    explicit AppStoreSearch(Fetch fetch, QObject* parent = nullptr);
    ~AppStoreSearch() override;

    void setQuery(const QString& text);
    // Forgets the term and the results and drops whatever is pending.
    void clear();

    const std::string& term() const { return m_term; }
    const std::vector<SearchResult>& results() const { return m_results; }
    bool isSearching() const { return m_searching; }

signals:
    void resultsChanged();
    void searchingChanged(bool searching);

private:
    void abandon();
    void search();
    void setResults(std::vector<SearchResult> results);
    void setSearching(bool searching);

    Fetch m_fetch;
    std::string m_term;
    std::vector<SearchResult> m_results;
    bool m_searching = false;
    // Each search has a number; only the answer of the latest may change the results.
    std::uint64_t m_generation = 0;
    std::stop_source m_inFlight;
    QTimer* m_debounce;
};

// The tracked app a search result becomes: its id, name, artwork (the 512 one, else the 100 one)
// and bundle id; own or competitor as asked. No database id yet.
TrackedApp trackedApp(const SearchResult& result, bool isMine);

} // namespace ostrel::app
