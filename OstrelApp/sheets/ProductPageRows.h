#pragma once

#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/store/CPPPage.h"

#include <QAbstractListModel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace ostrel::app {

// The keyword rows of the product pages sheet, with the texts each shows built once: the advice
// lists (opportunities, wasted assignments) and the assignment list with its page menu label.
class ProductPageRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Opportunity, Wasted, Assignment };

    enum Role {
        KeywordRole = Qt::DisplayRole,
        KeywordIDRole = Qt::UserRole + 1,
        MarketRole, // the storefront code upper-cased
        PopularityTextRole, // "pop 4"; empty without a popularity
        RankTextRole, // "#7" or "unranked"
        PageLabelRole, // the page menu's label: the assigned page's name, else "Default page"
        AssignedRole, // the keyword has a page id (even one no listed page has)
        MenuEnabledRole, // there are pages to choose from
    };

    explicit ProductPageRowModel(Kind kind, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setRows(const std::vector<AdvisorRow>& rows, const std::vector<CPPPage>& pages);

    // The name of the listed page with the keyword's page id, else "Default page".
    static QString pageLabel(const KeywordRow& keyword, const std::vector<CPPPage>& pages);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        std::int64_t keywordID = 0;
        QString keyword, market, popularity, rank, pageLabel;
        bool assigned = false;
    };

    Kind m_kind;
    bool m_menuEnabled = false;
    std::vector<Row> m_rows;
};

// One boxed list of those rows, as tall as its rows and without scrolling of its own: it sits in
// the sheet's scrolling column and paints only the rows in view. Assignment rows open their page
// menu from its label.
class ProductPageRowList : public QWidget {
    Q_OBJECT
public:
    ProductPageRowList(ProductPageRowModel* model, QWidget* parent = nullptr);

    ProductPageRowModel* rowModel() const { return m_model; }
    static int rowHeight(ProductPageRowModel::Kind kind);
    QRect rowRect(int row) const;
    // Where the page menu's label of an assignment row is; empty for advice rows.
    QRect pageMenuRect(int row) const;
    // The row whose enabled menu label is under the pointer, or -1.
    int hoveredMenu() const { return m_hovered; }

signals:
    // The user pressed the page menu of a keyword; `at` is where the menu should drop down.
    void pageMenuRequested(std::int64_t keywordID, const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitToRows();
    int menuAt(const QPoint& pos) const;
    void setHovered(int row);
    void paintRow(QPainter& p, int row) const;

    ProductPageRowModel* m_model;
    int m_hovered = -1;
};

} // namespace ostrel::app
