#include "OstrelApp/shell/FreedesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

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
        m_connection.registerObject(kPath, server, QDBusConnection::ExportAllSlots);
    }
    ~ServerOnBus()
    {
        release();
        m_connection.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(m_connection.name());
        m_thread.quit();
        m_thread.wait();
    }

    bool claim() { return m_connection.registerService(kService); }
    void release() { m_connection.unregisterService(kService); }

    NotificationServer* const server; // deleted on its own thread as that ends

private:
    QThread m_thread;
    QDBusConnection m_connection;
};

} // namespace

class FreedesktopNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Never register a notification server on a developer's own desktop session.
        if (!qEnvironmentVariableIsSet("OSTREL_PRIVATE_SESSION_BUS"))
            QSKIP("needs the private session bus of scripts/with-keyring");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void postsANewNotificationEachTime()
    {
        ServerOnBus bus({QStringLiteral("body")});
        QVERIFY(bus.claim());
        ostrel::app::FreedesktopNotifier notifier;

        static_cast<ostrel::Notifier&>(notifier).post("Keyword verdict changed", "Sleep Lab: “zug” → Losing money");
        const auto first = notifier.show(QStringLiteral("2 keyword ranks changed"), QStringLiteral("one\ntwo"));
        const auto second = notifier.show(QStringLiteral("2 keyword ranks changed"), QStringLiteral("one\ntwo"));
        QVERIFY(first && second);
        QVERIFY(*first != *second);

        const auto calls = bus.server->calls();
        QCOMPARE(calls.size(), 3);
        const QVariantList expected{QStringLiteral("Tessik"),
                                    QVariant::fromValue(0u),
                                    QString(),
                                    QStringLiteral("Keyword verdict changed"),
                                    QStringLiteral("Sleep Lab: “zug” → Losing money"),
                                    QStringList(),
                                    QVariantMap(),
                                    QVariant::fromValue(-1)};
        QCOMPARE(calls[0].signature, QStringLiteral("susssasa{sv}i"));
        QVariantList arguments = calls[0].arguments;
        QCOMPARE(qdbus_cast<QVariantMap>(arguments[6]), QVariantMap()); // the hints arrive unparsed
        arguments[6] = QVariantMap();
        QCOMPARE(arguments, expected);
        QCOMPARE(calls[2].arguments[1], QVariant::fromValue(0u)); // never replaces an earlier one
    }

    void escapesBodiesOnlyForMarkupServers_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("shownBody");
        QTest::newRow("plain") << QStringList{QStringLiteral("body")} << QStringLiteral("A&B <Pro> &amp;");
        QTest::newRow("markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                << QStringLiteral("A&amp;B &lt;Pro&gt; &amp;amp;");
    }
    void escapesBodiesOnlyForMarkupServers()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, shownBody);
        ServerOnBus bus(capabilities);
        QVERIFY(bus.claim());

        QVERIFY(ostrel::app::FreedesktopNotifier().show(QStringLiteral("A&B <Pro>"), QStringLiteral("A&B <Pro> &amp;")));
        const auto calls = bus.server->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments[3].toString(), QStringLiteral("A&B <Pro>")); // titles are never markup
        QCOMPARE(calls[0].arguments[4].toString(), shownBody);
    }

    void withoutAServiceNothingIsShownAndNothingFails()
    {
        ostrel::app::FreedesktopNotifier notifier;
        QVERIFY(!notifier.show(QStringLiteral("Competitor activity"), QStringLiteral("x")));
        notifier.post("Competitor activity", "x");

        // The service is looked for at every call: one that comes and goes is followed.
        ServerOnBus bus({QStringLiteral("body")});
        QVERIFY(bus.claim());
        QVERIFY(notifier.show(QStringLiteral("New App Store review"), QStringLiteral("y")));
        bus.release();
        QVERIFY(!notifier.show(QStringLiteral("New App Store review"), QStringLiteral("z")));
        QCOMPARE(bus.server->calls().size(), 1);
    }
};

QTEST_GUILESS_MAIN(FreedesktopNotifierTest)
#include "FreedesktopNotifierTest.moc"
