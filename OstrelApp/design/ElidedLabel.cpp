/*
 * A one-line plain-text label that paints its text itself, cut at the right with an ellipsis to
 * fit its contents width, while text() still returns all of it.
 */
#include "OstrelApp/design/ElidedLabel.h"

#include "OstrelApp/design/LayoutMarks.h"

#include <QPainter>

namespace ostrel::app {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    markElides(this);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Width zero lets a layout shrink it below its text; the height stays QLabel's for one line.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    const QRect box = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(box, int(alignment()) | Qt::TextSingleLine, shown);
}

} // namespace ostrel::app
