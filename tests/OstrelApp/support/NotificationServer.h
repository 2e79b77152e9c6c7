#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

namespace ostrel::app::test {

// The freedesktop notification service's well-known name and object path.
inline const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server for the test's private session bus. It lives on its own thread so that
// the notifier's blocking calls from the test thread get their answers.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString signature;
        QVariantList arguments;
    };

    explicit NotificationServer(QStringList capabilities) : m_capabilities(std::move(capabilities)) {}

    QList<Call> calls() const
    {
        QMutexLocker locker(&m_lock);
        return m_calls;
    }

public slots:
    QStringList GetCapabilities() { return m_capabilities; }

    // Only a call with exactly these argument types reaches this slot.
    uint Notify(const QString&, uint, const QString&, const QString&, const QString&, const QStringList&,
                const QVariantMap&, int, const QDBusMessage& message)
    {
        QMutexLocker locker(&m_lock);
        m_calls.append({message.signature(), message.arguments()});
        return ++m_lastID;
    }

private:
    const QStringList m_capabilities;
    mutable QMutex m_lock;
    QList<Call> m_calls;
    uint m_lastID = 0;
};

// Runs a server under the well-known name on a connection of its own.
class ServerOnBus {
public:
    explicit ServerOnBus(QStringList capabilities)
        : server(new NotificationServer(std::move(capabilities))),
          m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server")))
    {
        server->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
        m_thread.start();
        m_connection.registerObject(kNotificationPath, server, QDBusConnection::ExportAllSlots);
    }
    ~ServerOnBus()
    {
        release();
        m_connection.unregisterObject(kNotificationPath);
        QDBusConnection::disconnectFromBus(m_connection.name());
        m_thread.quit();
        m_thread.wait();
    }

    bool claim() { return m_connection.registerService(kNotificationService); }
    void release() { m_connection.unregisterService(kNotificationService); }

    NotificationServer* const server; // deleted on its own thread as that ends

private:
    QThread m_thread;
    QDBusConnection m_connection;
};

} // namespace ostrel::app::test
