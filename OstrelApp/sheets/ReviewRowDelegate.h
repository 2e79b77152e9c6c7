#pragma once

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>
#include <QStringList>

class QListView;

namespace ostrel::app {

// Paints one review of ReviewListModel as a card: stars, the market's flag (its name on hover), a
// "NEW" badge, the relative date, then the title (at most 2 lines), the body (at most 6) and the
// author with the version. Rows are as tall as their texts; the list's own gaps (14 on the sides,
// 10 above the first and below the last card, 8 between cards) are part of each row, so the view
// needs no spacing or margins of its own.
class ReviewRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // The delegate sizes rows to the view's viewport; it forgets measured rows when the model is
    // reset or the width changes.
    ReviewRowDelegate(QListView* view, QAbstractItemModel* model);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Texts wrapped at word boundaries into at most `maxLines` lines of `width`; when more would be
    // needed, the last line ends with "…". Line breaks in the text are kept.
    static QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines);

private:
    struct Measured {
        qreal width = -1;
        QStringList title;
        QStringList body;
        qreal height = 0; // the card's
    };

    const Measured& measure(const QModelIndex& index) const;
    qreal contentWidth() const;
    qreal headerHeight() const;
    QRectF cardRect(const QRectF& row, const QModelIndex& index) const;
    QRectF flagRect(const QRectF& content, const QModelIndex& index) const;

    QListView* m_view;
    QAbstractItemModel* m_model;
    QFont m_flagFont, m_badgeFont, m_dateFont, m_titleFont, m_bodyFont, m_footerFont;
    mutable QHash<int, Measured> m_measured;
};

} // namespace ostrel::app
