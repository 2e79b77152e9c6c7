/*
 * Creates a non-auto-default push button whose enabled text takes the theme's loss colour through
 * a style sheet, set again on each scheme change.
 */
#include "OstrelApp/design/DestructiveButton.h"

#include "OstrelApp/design/Theme.h"

namespace ostrel::app {

QPushButton* makeDestructiveButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    const auto paint = [button] {
        const QColor loss = Theme::instance().color(Theme::Role::Loss);
        button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(loss.name()));
    };
    paint();
    // With the button as context, the connection ends when the button is destroyed.
    QObject::connect(&Theme::instance(), &Theme::schemeChanged, button, paint);
    return button;
}

} // namespace ostrel::app
