#include "OstrelApp/design/DialogWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>

namespace ostrel::app {

QIcon brandIcon()
{
    // Made once and never freed: pixmaps must not outlive the application object, and a static
    // icon would be destroyed after it.
    static const QIcon* icon = [] {
        auto* made = new QIcon;
        QSvgRenderer renderer(QStringLiteral(":/brand/BrandIcon.svg"));
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            made->addPixmap(QPixmap::fromImage(image));
        }
        return made;
    }();
    return *icon;
}

void setUpSheet(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowIcon(brandIcon());
}

void centreOver(QWidget* window, const QWidget* anchor)
{
    const QWidget* over = anchor ? anchor->window() : nullptr;
    const bool onScreen = over && over->isVisible() && !over->isMinimized();
    QScreen* screen = onScreen ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = onScreen ? over->frameGeometry().center() : area.center();
    QSize size = window->frameGeometry().size();
    // A window never shown has no frame yet: it will get one like the anchor's.
    if (onScreen && !window->testAttribute(Qt::WA_WState_Created))
        size += over->frameGeometry().size() - over->geometry().size();
    QPoint topLeft(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    window->move(topLeft);
}

} // namespace ostrel::app
