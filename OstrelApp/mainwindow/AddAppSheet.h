#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/appstore/SearchResult.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class AppStoreSearch;
class ErrorText;
class RowWalk;
class Spinner;
class ToggleSwitch;

// Starts tracking an app, the user's own or a competitor's: the user types a name or pastes an
// App Store id, the sheet searches the US store as they type, and a click on a match adds it. From
// the keyboard, Down (or Tab) goes from the field into the matches and on, Up back towards the
// field, and Return or Space adds the focused match. A failed search shows its reason in place of
// the matches. It closes itself after a successful add; a failed add keeps it open with the reason.
class AddAppSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kResultsHeight = 240;
    static constexpr int kSearchLimit = 12;

    AddAppSheet(const AppContext& context, bool startAsCompetitor, QWidget* parent = nullptr);
    ~AddAppSheet() override;

    // A term that is a whole signed 64-bit decimal number (an optional "+" or "-", then ASCII
    // digits only) is an App Store id to look up; anything else is searched as text.
    static std::optional<std::int64_t> appStoreID(std::string_view term);

    QString query() const;
    const std::vector<SearchResult>& results() const;
    bool isMine() const { return m_isMine; }
    bool isSearching() const;
    std::optional<QString> error() const { return m_error; }
    // Why the last search or lookup failed, until the next edit.
    const std::optional<QString>& searchError() const;

    // Adds the result as a tracked app, own or competitor as the switch says now.
    void add(const SearchResult& result);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ResultRow;

    void queryChanged(const QString& text);
    void showResults();
    void showSearching(bool searching);
    void setError(std::optional<QString> error);
    void refreshHint();
    void applyColors();

    AppContext m_context;
    bool m_isMine = true;
    std::optional<QString> m_error;
    AppStoreSearch* m_search;

    QLineEdit* m_field;
    RowWalk* m_walk;
    Spinner* m_spinner;
    ErrorText* m_errorText;
    QStackedWidget* m_area;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_hint;
    ErrorText* m_searchError;
    ToggleSwitch* m_mineSwitch;
    QLabel* m_mineLabel;
};

} // namespace ostrel::app
