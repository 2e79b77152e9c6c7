#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/appstore/SearchResult.h"

#include <QWidget>

namespace ostrel::app {

class AppSearchPanel;

// What the main window shows while no app is selected (no app is tracked yet): a greeting and one
// App Store search. A click on one of the first five matches stores it as the user's own app and
// starts keyword discovery for it; the main window then selects the app and this pane goes. The
// pane keeps nothing: it starts empty whenever it comes back.
class WelcomePane : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePane(const AppContext& context, QWidget* parent = nullptr);

    AppSearchPanel* search() const { return m_search; }

    // Stores the match as the user's own app, then asks the engine to discover its keywords. Both
    // happen even when the pane goes meanwhile; a failed insert does neither.
    void add(const SearchResult& result);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppContext m_context;
    AppSearchPanel* m_search;
};

} // namespace ostrel::app
