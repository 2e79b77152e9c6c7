#pragma once

#include "OstrelApp/design/FocusRing.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QSizeF>

#include <functional>

namespace ostrel::app {

// The keyword screen's small painted buttons: an optional symbol before an optional title on a
// rounded or capsule background with an optional hairline. Colours are functions so they are read
// at paint time and follow the scheme. The button always takes its ideal size. Keyboard focus
// rings it: in the accent on a faint fill, in white on a solid one ("Add App").
class BarButton : public QAbstractButton, public FocusRingOwner {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        qreal symbolSize = 12;
        QFont font;
        QMarginsF padding;
        qreal spacing = 5;
        qreal radius = 8; // ignored for a capsule
        bool capsule = false;
        QSizeF fixedSize; // when valid, the button's size whatever it holds
        std::function<QColor()> ink;
        std::function<QColor()> fill; // none when empty
        std::function<QColor()> stroke; // none when empty; 1 wide, inside the edge
    };

    BarButton(const QString& text, Look look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setSymbol(const QString& name);
    // Hides the symbol and title while something else (a spinner) takes their place.
    void setContentHidden(bool hidden);
    // Shows only the symbol where room is short; text() and the tooltip keep the title.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The size with the title shown, compact or not.
    QSize fullSizeHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    std::optional<FocusRing> focusRing() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The fill as painted now (under the pointer, pressed); none without a fill.
    std::optional<QColor> shownFill() const;

    Look m_look;
    bool m_contentHidden = false;
    bool m_compact = false;
};

} // namespace ostrel::app
