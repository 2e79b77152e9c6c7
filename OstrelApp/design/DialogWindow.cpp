#include "OstrelApp/design/DialogWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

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

namespace {

// The window that `window` belongs to: `anchor`'s, else its parent's.
const QWidget* ownerOf(const QWidget* window, const QWidget* anchor)
{
    const QWidget* over = anchor ? anchor : window->parentWidget();
    return over && over->window() != window ? over->window() : nullptr;
}

bool isOnScreen(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized() && window->screen();
}

// The frame the window manager puts around `window`: its own once known; before it has been on
// screen, the one `like` has (windows of one program get the same frame); else none.
QMargins frameMargins(const QWidget* window, const QWidget* like)
{
    const auto margins = [](const QRect& frame, const QRect& client) {
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    };
    const QRect frame = window->frameGeometry();
    if (frame != window->geometry() || (window->windowFlags() & Qt::FramelessWindowHint) || !like)
        return margins(frame, window->geometry());
    return margins(like->frameGeometry(), like->geometry());
}

// Puts the client area of the top-level `window` at `client`. move() places the frame, whose
// offset is known only once the window has been on screen; a window not yet created would take the
// point for its frame's, so it gets its geometry instead (its size untouched).
void moveClientTo(QWidget* window, const QPoint& client)
{
    if (window->testAttribute(Qt::WA_WState_Created)) {
        window->move(client - (window->geometry().topLeft() - window->pos()));
        return;
    }
    const bool resized = window->testAttribute(Qt::WA_Resized);
    window->setGeometry(QRect(client, window->size()));
    window->setAttribute(Qt::WA_Resized, resized);
}

// The frame's top-left corner that keeps `frame` inside `area`, or its top-left part where it is
// larger.
QPoint insideArea(const QRect& frame, const QRect& area)
{
    return {std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))};
}

// The free area `window` is kept whole in, and the frame it is counted with: the screen of the
// window it belongs to (`anchor`'s, else its parent's) while that is on screen, else the screen
// under it.
struct Room {
    QRect area;
    QMargins frame;
};

std::optional<Room> roomFor(const QWidget* window, const QWidget* anchor)
{
    const QWidget* over = ownerOf(window, anchor);
    QScreen* screen = isOnScreen(over) ? over->screen() : QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return Room{screen->availableGeometry(), frameMargins(window, isOnScreen(over) ? over : nullptr)};
}

// Watches the showings of one top-level window. The native window's own showing comes after the
// widget's (where a dialog centres itself over its parent) and before the window is mapped, so a
// change made there is how the window appears.
class WholeOnScreen : public QObject {
public:
    WholeOnScreen(QWidget* window, const QWidget* anchor) : QObject(window), m_window(window), m_anchor(anchor)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous()) {
            // The native window exists from here on, and may be a new one.
            QWindow* handle = m_window->windowHandle();
            if (handle && handle != m_handle) {
                if (m_handle)
                    m_handle->removeEventFilter(this);
                m_handle = handle;
                handle->installEventFilter(this);
            }
        } else if (watched == m_handle && event->type() == QEvent::Show && m_window->isWindow()) {
            keepWhole();
        }
        return false;
    }

private:
    void keepWhole()
    {
        const std::optional<Room> room = roomFor(m_window, m_anchor);
        if (!room)
            return;
        fitHeight(room->area.height() - room->frame.top() - room->frame.bottom());
        const QRect frame = m_window->geometry().marginsAdded(room->frame);
        const QPoint topLeft = insideArea(frame, room->area);
        if (topLeft != frame.topLeft())
            moveClientTo(m_window, topLeft + QPoint(room->frame.left(), room->frame.top()));
    }

    // A window of one fixed height (a sheet, the settings window) taller than `room` opens that
    // high instead, though never below what its layout needs: the list or scroll area inside gives
    // way. At a later showing it has its own height again before it is measured.
    void fitHeight(int room)
    {
        if (m_lowered && m_window->minimumHeight() == m_lowered->to && m_window->maximumHeight() == m_lowered->to)
            m_window->setFixedHeight(m_lowered->from);
        m_lowered.reset();
        const int height = m_window->minimumHeight();
        if (height != m_window->maximumHeight() || height <= room)
            return;
        int least = 0;
        if (const QLayout* layout = m_window->layout())
            least = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(m_window->width())
                                                : layout->totalMinimumSize().height();
        const int lowered = std::max(room, least);
        if (lowered >= height)
            return;
        m_window->setFixedHeight(lowered);
        m_lowered = Lowered{height, lowered};
    }

    // A height given way to fit a screen: the window's own, and what it opened at.
    struct Lowered {
        int from;
        int to;
    };

    QWidget* m_window;
    // An anchor gone since counts as none.
    QPointer<const QWidget> m_anchor;
    QPointer<QWindow> m_handle;
    std::optional<Lowered> m_lowered;
};

} // namespace

void setUpSheet(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowIcon(brandIcon());
    keepWholeOnScreen(dialog);
}

void centreOver(QWidget* window, const QWidget* anchor)
{
    const QWidget* over = anchor ? anchor->window() : nullptr;
    const bool onScreen = isOnScreen(over);
    QScreen* screen = onScreen ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = onScreen ? over->frameGeometry().center() : area.center();
    const QMargins margins = frameMargins(window, onScreen ? over : nullptr);
    QRect frame(QPoint(), window->size().grownBy(margins));
    frame.moveCenter(centre);
    moveClientTo(window, insideArea(frame, area) + QPoint(margins.left(), margins.top()));
}

void keepWholeOnScreen(QWidget* window, const QWidget* anchor)
{
    new WholeOnScreen(window, anchor);
}

} // namespace ostrel::app
