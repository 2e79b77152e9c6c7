/*
 * Shows desktop notifications through blocking D-Bus calls on the given connection. show() first
 * asks the bus daemon whether the notification service is owned or can be started. It then reads
 * the server's capabilities to decide whether the body must be escaped, and finally calls Notify
 * and reads back the one id. Any failed or oddly shaped reply gives nullopt. Each call waits at
 * most kCallTimeoutMs, and one show() makes up to four calls.
 */
#include "OstrelApp/shell/FreedesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace ostrel::app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Builds a call to the bus daemon itself, which answers questions about names on the bus.
QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

void FreedesktopNotifier::post(const std::string& title, const std::string& body)
{
    // post() drops the id; only the side effect matters to the engine's notifier.
    show(QString::fromStdString(title), QString::fromStdString(body));
}

std::optional<quint32> FreedesktopNotifier::show(const QString& title, const QString& body) const
{
    if (!m_bus.isConnected() || !serviceIsThere())
        return std::nullopt;

    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Replacing id 0 asks for a new notification every time; no icon, actions or hints; the
    // server's default expiry.
    notify << QStringLiteral("Tessik") << quint32(0) << QString() << title
           << (bodyIsMarkup() ? escapeMarkup(body) : body) << QStringList() << QVariantMap() << qint32(-1);
    // Notify answers with exactly one id; an error reply or any other shape counts as not shown.
    const QDBusMessage reply = m_bus.call(notify, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    return reply.arguments().constFirst().value<quint32>();
}

bool FreedesktopNotifier::serviceIsThere() const
{
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << kService;
    const QDBusMessage owned = m_bus.call(hasOwner, QDBus::Block, kCallTimeoutMs);
    // NameHasOwner answers with one bool; true is enough and skips the second call.
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
        owned.arguments().constFirst().toBool())
        return true;
    // Many notification daemons are only started by the bus when the first call arrives.
    const QDBusMessage activatable = m_bus.call(busCall(QStringLiteral("ListActivatableNames")), QDBus::Block,
                                                kCallTimeoutMs);
    // A service the bus can start on demand counts as there, since the Notify call itself starts
    // it.
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().constFirst().toStringList().contains(kService);
}

bool FreedesktopNotifier::bodyIsMarkup() const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")), QDBus::Block,
        kCallTimeoutMs);
    // A failed capabilities call counts as plain text, so the body is then sent unescaped.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

QString FreedesktopNotifier::escapeMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The loop reads the source text, so existing entities are escaped too: "A&B <Pro>"
        // becomes "A&amp;B &lt;Pro&gt;", and a typed "&lt;" becomes "&amp;lt;" and shows
        // literally.
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace ostrel::app
