/*
 * Makes a QComboBox subclass that paints a chevron symbol over its drop-down area after the base
 * paint. The picker is styled with a sheet built from theme colours. The sheet is rebuilt on each
 * scheme change, because its colours are fixed into the string.
 */
#include "OstrelApp/design/Picker.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QComboBox>
#include <QPainter>

namespace ostrel::app {

namespace {

// The style sheet takes the platform's arrow away; the picker draws its own chevron.
class Picker : public QComboBox {
public:
    explicit Picker(QWidget* parent) : QComboBox(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 12 px chevron, its right edge 9 px from the widget's right, centred vertically. For
        // example, at 200×30 the box is at (179, 9).
        const qreal side = 12;
        // A disabled picker draws its chevron in tertiary instead of secondary.
        const QColor ink = Theme::instance().color(isEnabled() ? Theme::Role::Secondary : Theme::Role::Tertiary);
        Symbol::paint(p, QRectF(width() - 9 - side, (height() - side) / 2, side, side), QStringLiteral("chevron.down"),
                      ink);
    }
};

void stylePicker(QComboBox* picker)
{
    const Theme& theme = Theme::instance();
    // Fills in %1 the quiet background, %2 the hairline, %3 the text colour and %4 the focus
    // border at 60% accent. The 26 px drop-down area is where the chevron is painted.
    picker->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: 7px;"
                                         " padding: 5px 8px; color: %3; }"
                                         "QComboBox:focus { border: 1px solid %4; }"
                                         "QComboBox::drop-down { border: none; width: 26px; }")
                              .arg(Theme::css(theme.primaryFill(0.04)), Theme::css(theme.primaryFill(0.07)),
                                   Theme::css(theme.color(Theme::Role::Primary)),
                                   Theme::css(Theme::withOpacity(theme.color(Theme::Role::Accent), 0.6))));
}

} // namespace

QComboBox* makePicker(QWidget* parent)
{
    auto* picker = new Picker(parent);
    // The chevron's name is also kept as a "symbol" property, as PlainButton does for its symbol.
    picker->setProperty("symbol", QStringLiteral("chevron.down"));
    picker->setFont(uiFont(12.5));
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stylePicker(picker);
    // The picker is the connection's context, so the restyling stops when the picker is destroyed.
    QObject::connect(&Theme::instance(), &Theme::schemeChanged, picker, [picker] { stylePicker(picker); });
    return picker;
}

} // namespace ostrel::app
