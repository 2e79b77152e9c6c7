#pragma once

#include "OstrelApp/shell/AppContext.h"
#include "OstrelKit/analysis/GapKeyword.h"
#include "OstrelKit/analysis/SearchTermSuggestion.h"
#include "OstrelKit/appstore/PulseClient.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

class QStackedWidget;

namespace ostrel::app {

class EmptyState;
class ErrorText;
class GapListView;
class PlainButton;

// "Keyword Gap": keywords an own app does not track yet, from its Apple Ads search terms (the last
// 30 days, at most 30), from competitors' keywords and, while community sharing is on, from the
// keywords the community saw the app rank for in the US. A click on a row's plus tracks that
// keyword; "Add All (n)" tracks every competitor row. Writes finish even when the sheet has closed.
//
// Apple Ads and community rows are tracked in lower case, as keywords are everywhere else in the
// app, so the row goes away and a second click adds nothing.
class GapSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kContentHeight = 260;
    static constexpr std::size_t kTermLimit = 30;

    GapSheet(const AppContext& context, std::int64_t appID, QWidget* parent = nullptr);
    ~GapSheet() override;

    // Opens the sheet window-modal over `parent` (the keyword screen's Gap button); it deletes
    // itself when closed.
    static GapSheet* present(QWidget* parent, const AppContext& context, std::int64_t appID);

    std::int64_t appID() const { return m_appID; }
    const std::vector<GapKeyword>& gap() const { return m_gap; }
    const std::vector<SearchTermSuggestion>& terms() const { return m_terms; }
    const std::vector<CommunityKeyword>& community() const { return m_community; }
    bool isLoaded() const { return m_loaded; }
    // Why the Apple Ads and competitor lists could not be read, while that is so.
    std::optional<QString> loadError() const { return m_error; }
    GapListView* list() const { return m_list; }

    // Reads the Apple Ads and competitor lists, then the community list.
    void reload();
    // Track one row's keyword, or every competitor row; then read again. They return at once.
    void adopt(const SearchTermSuggestion& term);
    void adopt(const GapKeyword& item);
    void adopt(const CommunityKeyword& item);
    void adoptAll();

signals:
    // A reload finished, community list included.
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Lists;
    struct CommunityAnswer;

    void loadCommunity(std::uint64_t generation);
    void finishReload();
    void insertKeywords(std::vector<std::pair<std::string, std::string>> keywords);
    void adoptRow(int row);
    void refresh();

    AppContext m_context;
    std::int64_t m_appID;
    std::vector<GapKeyword> m_gap;
    std::vector<SearchTermSuggestion> m_terms;
    std::vector<CommunityKeyword> m_community;
    bool m_loaded = false;
    bool m_started = false;
    std::optional<QString> m_error;
    // Reloads may overlap; a list only takes an answer newer than the one it shows.
    std::uint64_t m_generation = 0;
    std::uint64_t m_listsGeneration = 0;
    std::uint64_t m_communityGeneration = 0;
    std::stop_source m_stop;

    QStackedWidget* m_content;
    EmptyState* m_empty;
    ErrorText* m_listError;
    GapListView* m_list;
    PlainButton* m_addAll;
};

} // namespace ostrel::app
