#pragma once

#include <QMargins>
#include <QWidget>

namespace ostrel::app {

// The panel look: a rounded card (radius 12) in the control background at 0.75 with a soft shadow
// and a hairline inner border drawn over the content. The card adds no padding: give its layout
// the margins the content needs. The widget is larger than the card by shadowMargins() so the
// shadow has room; its contents margins already keep the layout inside the card.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 12;

    explicit CardFrame(QWidget* parent = nullptr);

    // Room around the card for its shadow, already set as the widget's contents margins.
    static QMargins shadowMargins();

    // The card's own rectangle inside the widget.
    QRectF cardRect() const;
    // The card's fill.
    static QColor fill();

    // A card that is a control as a whole shows its focus here: the focus ring takes the place of
    // the hairline border.
    void setFocusShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Border;
    Border* m_border = nullptr;
    bool m_focusShown = false;
};

} // namespace ostrel::app
