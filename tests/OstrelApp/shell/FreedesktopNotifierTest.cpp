/*
 * Drives FreedesktopNotifier against a fake notification server on a private session bus and
 * inspects the Notify calls the server records. Each test claims the service name through
 * ServerOnBus, posts through post() or show(), and compares the recorded signature and arguments.
 * The tests cover a new id for each notification, body escaping that follows the capabilities the
 * server advertises, and behaviour when no server owns the name.
 */
#include "OstrelApp/shell/FreedesktopNotifier.h"
#include "tests/OstrelApp/support/NotificationServer.h"
#include "tests/support/Prerequisites.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

using ostrel::app::test::ServerOnBus;

class FreedesktopNotifierTest : public QObject {
    Q_OBJECT
private slots:
    // Guards every test in the class: without the private bus they all skip.
    void initTestCase()
    {
        // Never register a notification server on a developer's own desktop session.
        OSTREL_QTEST_NEEDS(qEnvironmentVariableIsSet("OSTREL_PRIVATE_SESSION_BUS"),
                           "the private session bus of scripts/with-keyring");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void postsANewNotificationEachTime()
    {
        ServerOnBus bus({QStringLiteral("body")});
        QVERIFY(bus.claim());
        ostrel::app::FreedesktopNotifier notifier;

        // Uses the base Notifier interface to cover post(), which returns nothing, alongside
        // show(), which returns an id.
        static_cast<ostrel::Notifier&>(notifier).post("Keyword verdict changed", "Sleep Lab: “zug” → Losing money");
        const auto first = notifier.show(QStringLiteral("2 keyword ranks changed"), QStringLiteral("one\ntwo"));
        const auto second = notifier.show(QStringLiteral("2 keyword ranks changed"), QStringLiteral("one\ntwo"));
        QVERIFY(first && second);
        // Distinct ids show that the same title and body still made a new notification.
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
        // Signature of app name, replaces id, icon, summary, body, string actions, hints dict and
        // timeout.
        QCOMPARE(calls[0].signature, QStringLiteral("susssasa{sv}i"));
        QVariantList arguments = calls[0].arguments;
        // The hints are still a QDBusArgument, so they are cast for checking and then swapped for
        // a plain map, letting the whole list compare.
        QCOMPARE(qdbus_cast<QVariantMap>(arguments[6]), QVariantMap()); // the hints arrive unparsed
        arguments[6] = QVariantMap();
        QCOMPARE(arguments, expected);
        // Replaces id 0 on the third call as well, so show() never overwrites earlier
        // notifications.
        QCOMPARE(calls[2].arguments[1], QVariant::fromValue(0u)); // never replaces an earlier one
    }

    // A plain server gets the body unchanged, even a literal &amp;. A markup server gets every &,
    // < and > escaped, so &amp; becomes &amp;amp;.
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

        // The temporary notifier is enough here because only the server's record is checked
        // afterwards.
        QVERIFY(ostrel::app::FreedesktopNotifier().show(QStringLiteral("A&B <Pro>"), QStringLiteral("A&B <Pro> &amp;")));
        const auto calls = bus.server->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments[3].toString(), QStringLiteral("A&B <Pro>")); // titles are never markup
        QCOMPARE(calls[0].arguments[4].toString(), shownBody);
    }

    void withoutAServiceNothingIsShownAndNothingFails()
    {
        ostrel::app::FreedesktopNotifier notifier;
        // No server owns the name yet: show() gives an empty result, and post() below must not
        // throw.
        QVERIFY(!notifier.show(QStringLiteral("Competitor activity"), QStringLiteral("x")));
        notifier.post("Competitor activity", "x");

        // The service is looked for at every call: one that comes and goes is followed.
        ServerOnBus bus({QStringLiteral("body")});
        QVERIFY(bus.claim());
        QVERIFY(notifier.show(QStringLiteral("New App Store review"), QStringLiteral("y")));
        // Once the name is released, the next show() fails again and the server keeps only its one
        // call.
        bus.release();
        QVERIFY(!notifier.show(QStringLiteral("New App Store review"), QStringLiteral("z")));
        QCOMPARE(bus.server->calls().size(), 1);
    }
};

QTEST_GUILESS_MAIN(FreedesktopNotifierTest)
#include "FreedesktopNotifierTest.moc"
