#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/appstore/SearchResult.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel::app {

class ErrorText;
class Spinner;
class ToggleSwitch;

// Starts tracking an app, the user's own or a competitor's: the user types a name or pastes an
// App Store id, the sheet searches the US store as they type, and a click on a match adds it. It
// closes itself after a successful add; a failed add keeps it open with the reason.
class AddAppSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kResultsHeight = 240;
    static constexpr int kSearchLimit = 12;
    // Typing costs at most one request per pause this long.
    static constexpr std::chrono::milliseconds kSearchDelay{300};

    AddAppSheet(const AppContext& context, bool startAsCompetitor, QWidget* parent = nullptr);
    ~AddAppSheet() override;

    // A term that is a whole signed 64-bit decimal number (an optional "+" or "-", then ASCII
    // digits only) is an App Store id to look up; anything else is searched as text.
    static std::optional<std::int64_t> appStoreID(std::string_view term);

    QString query() const;
    const std::vector<SearchResult>& results() const { return m_results; }
    bool isMine() const { return m_isMine; }
    bool isSearching() const { return m_searching; }
    std::optional<QString> error() const { return m_error; }

    // Adds the result as a tracked app, own or competitor as the switch says now.
    void add(const SearchResult& result);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ResultRow;
    class SearchField;

    void queryChanged(const QString& text);
    void search();
    void setResults(std::vector<SearchResult> results);
    void setSearching(bool searching);
    void setError(std::optional<QString> error);
    void refreshHint();
    void applyColors();

    AppContext m_context;
    std::vector<SearchResult> m_results;
    bool m_isMine = true;
    bool m_searching = false;
    std::optional<QString> m_error;
    std::string m_term;
    // Each search has a number; only the answer of the latest may change the results.
    std::uint64_t m_generation = 0;
    std::stop_source m_inFlight;
    QTimer* m_debounce;

    QLineEdit* m_field;
    Spinner* m_spinner;
    ErrorText* m_errorText;
    QStackedWidget* m_area;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_hint;
    ToggleSwitch* m_mineSwitch;
    QLabel* m_mineLabel;
};

} // namespace ostrel::app
