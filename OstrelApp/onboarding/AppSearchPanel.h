#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace ostrel::app {

class AppStoreSearch;
class ErrorText;
class FilledBox;
class RowList;
class RowWalk;
class Spinner;

// Where a newcomer finds their own app: a search field over the US store (eight matches asked
// for) and under it the first few matches, each a row saying "This is my app". The first-run
// flow's add-app step and the welcome pane both use it, each in its own sizes. A failed search
// shows its reason where the matches would be; the matches scroll when the window is too short for
// them. A click on a row reports the match; what happens to it is the owner's business. From the
// keyboard, Down (or Tab) goes from the field into the rows and on through them, Up back towards
// the field, and Return or Space on a row picks it.
class AppSearchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchLimit = 8;

    struct Style {
        int width = 440; // the field and the list, exactly
        QMargins fieldPadding; // around the field's row
        qreal fieldRadius = 10;
        std::optional<qreal> fieldFont; // absent: the default size
        bool focusRing = false; // the outline turns accent while the field has the focus
        QString placeholder;
        int visibleRows = 5; // of the matches, the first this many are listed
        qreal listRadius = 12;
        qreal listFill = 0.6; // control background at this opacity
        qreal iconSize = 30;
        qreal iconRadius = 7;
        qreal nameSize = 13;
        int rowSpacing = 10;
        QMargins rowPadding;
        qreal rowRadius = 8;
        int pillPadding = 9; // left and right of "This is my app"

        // The first-run flow's step and the welcome pane.
        static Style addAppStep();
        static Style welcomePane();
    };

    AppSearchPanel(const AppContext& context, Style style, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // The matches of the last finished search, all of them (the list shows the first few).
    const std::vector<SearchResult>& results() const;
    // Why the last search failed, until the next edit.
    const std::optional<QString>& error() const;
    bool isSearching() const;

    void focusField();
    // Empties the field and the list and drops a search on its way.
    void reset();

signals:
    void chosen(const SearchResult& result);

private:
    class Row;

    void showResults();

    AppContext m_context;
    Style m_style;
    AppStoreSearch* m_search;
    FilledBox* m_well;
    QLineEdit* m_field;
    RowWalk* m_walk;
    Spinner* m_spinner;
    QWidget* m_list;
    RowList* m_matches;
    QVBoxLayout* m_rows;
    QWidget* m_errorBox;
    ErrorText* m_error;
};

// Stores a search match as the user's own app, off the GUI thread, and hands the stored record
// (with its new id) to `added` on the GUI thread while `context` lives. A failed insert (the App
// Store id is tracked already, as own app or competitor) does nothing and says nothing. The write
// finishes even when `context` goes meanwhile.
void addOwnApp(QObject* context, const AppDatabase& db, const SearchResult& result,
               std::function<void(const TrackedApp&)> added);

} // namespace ostrel::app
