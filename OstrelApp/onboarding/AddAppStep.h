#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QWidget>

namespace ostrel::app {

class AppSearchPanel;

// The first run's second page: the user searches the US store for their app, and a click on one of
// the first six matches stores it as their own app and reports the stored record. It starts
// nothing else; a failed insert (the app is tracked already) leaves the page as it is.
class AddAppStep : public QWidget {
    Q_OBJECT
public:
    explicit AddAppStep(const AppContext& context, QWidget* parent = nullptr);

    AppSearchPanel* search() const { return m_search; }

    // Stores the match as the user's own app; added() follows once it is stored.
    void add(const SearchResult& result);

signals:
    void added(const TrackedApp& app);

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext m_context;
    AppSearchPanel* m_search;
};

} // namespace ostrel::app
