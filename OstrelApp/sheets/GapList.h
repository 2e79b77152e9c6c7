#pragma once

#include "OstrelKit/analysis/GapKeyword.h"
#include "OstrelKit/analysis/SearchTermSuggestion.h"
#include "OstrelKit/appstore/PulseClient.h"

#include <QAbstractListModel>
#include <QListView>
#include <QRect>
#include <QString>

#include <vector>

namespace ostrel::app {

// The gap sheet's list as rows: section headers and the keywords of its three sources (Apple Ads
// search terms, competitor keywords, community keywords), in the order shown. The texts a row shows
// are its roles; the list is painted by one delegate, so a long competitor list costs no widgets.
class GapListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Header, SearchTerm, Competitor, Community };
    enum Role {
        KindRole = Qt::UserRole + 1, // Kind as int
        DetailRole, // the line under the keyword
        StorefrontRole, // "US"; empty for community rows and headers
        AddToolTipRole, // the add button's tooltip
        ExtraTopRole, // a header's room above it
        SourceIndexRole, // the row's index in its source list
    };

    static constexpr int kSectionGap = 8;

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows: the Apple Ads section, the competitor section (with its header only when
    // the Apple Ads one is shown) and the community section.
    void setLists(const std::vector<SearchTermSuggestion>& terms, const std::vector<GapKeyword>& gap,
                  const std::vector<CommunityKeyword>& community);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    Kind kind(int row) const { return m_rows.at(std::size_t(row)).kind; }
    int sourceIndex(int row) const { return m_rows.at(std::size_t(row)).source; }

    // The detail lines: "12 installs · 40 taps · $1,234.50 spend", "Acme ranks #7", "seen ranking #4 · …".
    static QString termDetail(const SearchTermSuggestion& term);
    static QString competitorDetail(const GapKeyword& item);
    static QString communityDetail(const CommunityKeyword& item);

private:
    struct Row {
        Kind kind = Kind::Header;
        QString text;
        QString detail;
        QString storefront;
        int extraTop = 0;
        int source = -1;
    };

    std::vector<Row> m_rows;
};

// The list's view: rows light up under the pointer and their plus button adds the keyword.
class GapListView : public QListView {
    Q_OBJECT
public:
    explicit GapListView(QWidget* parent = nullptr);

    // Where a row's add button sits, in viewport coordinates; empty for headers.
    QRect addButtonRect(int row) const;
    // Replaces the model's rows, keeping the scroll position.
    void replaceLists(const std::vector<SearchTermSuggestion>& terms, const std::vector<GapKeyword>& gap,
                      const std::vector<CommunityKeyword>& community);
    GapListModel* gapModel() const { return m_model; }

signals:
    void addClicked(int row);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Delegate;

    GapListModel* m_model;
    Delegate* m_delegate;
};

} // namespace ostrel::app
