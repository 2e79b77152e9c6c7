#include "OstrelApp/design/PopupCorners.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace ostrel::app {

namespace {

std::optional<bool>& fixedAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

// The screen of DISPLAY ("host:display.screen"); 0 when it names none.
int displayScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon + 1);
    return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

// Whether a compositing manager owns the screen's _NET_WM_CM_S<n> selection: that is how one
// announces itself on X11.
bool x11Composites(xcb_connection_t* connection)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(displayScreen());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool compositingAvailable()
{
    if (fixedAnswer())
        return *fixedAnswer();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && x11Composites(x11->connection());
}

void setCompositingAvailable(std::optional<bool> available)
{
    fixedAnswer() = available;
}

qreal preparePopupCorners(QWidget* popup, qreal radius)
{
    // Asked at every opening: a compositing manager may have started or stopped meanwhile.
    const bool rounded = compositingAvailable();
    if (popup->testAttribute(Qt::WA_TranslucentBackground) != rounded) {
        popup->setAttribute(Qt::WA_TranslucentBackground, rounded);
        // Translucency also turned the window's own background off; an opaque popup has one.
        if (!rounded)
            popup->setAttribute(Qt::WA_NoSystemBackground, false);
        // A native window keeps the format it was made with; setting the flags again makes a new one.
        if (popup->testAttribute(Qt::WA_WState_Created) && !popup->isVisible())
            popup->setWindowFlags(popup->windowFlags());
    }
    return rounded ? radius : 0;
}

} // namespace ostrel::app
