#pragma once

#include "OstrelKit/appstore/Storefronts.h"

#include <QFrame>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace ostrel::app {

// The markets a picker query lists, in table order: all 64 for an empty query, otherwise those
// whose English name or code contains the query, ignoring letter case. The query is used as typed,
// blanks included.
std::vector<Storefront> storefrontMatches(const QString& query);

// The add-market popup: a search field over the 64 App Store markets. Clicking a row, or Return
// with at least one match (the first is taken), picks a market. Each opening starts with an empty
// query, the whole list and the focus in the field.
class StorefrontPicker : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kListHeight = 260;

    explicit StorefrontPicker(QWidget* parent = nullptr);

    // The market that carries the check mark; none when absent.
    void setCurrent(std::optional<std::string> code);
    // Opens below `anchor`, centred on it and kept on its screen.
    void popup(QWidget* anchor);

    QString query() const;
    const std::vector<Storefront>& matches() const { return m_matches; }
    // The corners it draws: rounded where the desktop composites, else 0 (square).
    qreal cornerRadius() const { return m_radius; }
    // The row widget of a market (for tests and the gallery); the rows exist from the first
    // opening on.
    QWidget* row(const std::string& code) const;

signals:
    void picked(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Row;
    void applyColors();
    void buildRows();
    void applyQuery(const QString& query);
    void pickFirst();

    std::optional<std::string> m_current;
    std::vector<Storefront> m_matches;
    qreal m_radius = 0;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QWidget* m_list;
    std::vector<Row*> m_rows;
    QWidget* m_noMatchBox;
    QLabel* m_noMatch;
};

} // namespace ostrel::app
