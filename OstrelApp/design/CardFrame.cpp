/*
 * Paints a rounded card and its shadow in the widget's own paintEvent, and its outline in a Border
 * child that covers the whole widget. The Border is raised again on every resize and every added
 * child, so the outline stays above any content. setFocusShown stores a flag that the Border reads
 * when it paints: a focus ring then replaces the hairline. cardRect is the widget's rectangle less
 * the shadow margins, which are also set as contents margins, so the layout keeps content inside
 * the card.
 */
#include "OstrelApp/design/CardFrame.h"

#include "OstrelApp/design/FocusRing.h"
#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/Shadow.h"
#include "OstrelApp/design/Theme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kShadowBlur = 5;
constexpr QPointF kShadowOffset(0, 2);
constexpr qreal kFillOpacity = 0.75;
constexpr qreal kBorderOpacity = 0.06;

} // namespace

// The border sits in a transparent child kept above the content, so content that reaches the
// card's edge never covers it.
class CardFrame::Border : public QWidget {
public:
    explicit Border(CardFrame* card) : QWidget(card), m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        markOverlay(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The Border paints in its own coordinates, so the card's rectangle is shifted by the
        // Border's position; the Border normally covers rect(), which makes that shift zero.
        const QRectF card = m_card->cardRect().translated(-pos());
        if (m_card->m_focusShown) {
            paintFocusRing(p, card, kRadius, focusRingOver(fill()));
            return;
        }
        p.setPen(QPen(Theme::instance().primaryFill(kBorderOpacity), 1));
        p.setBrush(Qt::NoBrush);
        // The 1 px pen is inset by half its width so that it lies inside the card, and the radius
        // shrinks by the same amount to stay concentric.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }

private:
    CardFrame* m_card;
};

CardFrame::CardFrame(QWidget* parent) : QWidget(parent)
{
    m_border = new Border(this);
    setContentsMargins(shadowMargins());
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QMargins CardFrame::shadowMargins()
{
    const QMarginsF m = ostrel::app::shadowMargins(kShadowBlur, kShadowOffset);
    // Each side is rounded up so that whole-pixel margins cover the shadow's fractional extent.
    return QMargins(int(std::ceil(m.left())), int(std::ceil(m.top())), int(std::ceil(m.right())),
                    int(std::ceil(m.bottom())));
}

QRectF CardFrame::cardRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
}

QColor CardFrame::fill()
{
    return Theme::withOpacity(Theme::instance().color(Theme::Role::ControlBackground), kFillOpacity);
}

void CardFrame::setFocusShown(bool shown)
{
    // Unchanged state skips a needless repaint of the Border.
    if (shown == m_focusShown)
        return;
    m_focusShown = shown;
    m_border->update();
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The shadow goes first so that the card's fill covers its inner part.
    paintShadow(p, card, kRadius, QColor::fromRgbF(0, 0, 0, 0.1f), kShadowBlur, kShadowOffset);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(card, kRadius, kRadius);
}

void CardFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The Border always spans the whole widget, shadow margins included, matching the rectangle
    // that cardRect() is measured from.
    m_border->setGeometry(rect());
    m_border->raise();
}

bool CardFrame::event(QEvent* event)
{
    // Children added later would otherwise stack above the border.
    if (event->type() == QEvent::ChildAdded && m_border)
        m_border->raise();
    return QWidget::event(event);
}

} // namespace ostrel::app
