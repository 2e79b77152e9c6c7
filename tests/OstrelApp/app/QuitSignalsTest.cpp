#include "OstrelApp/app/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace ostrel::app;

namespace {

using Handler = void (*)(int);

Handler handlerOf(int signal)
{
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    // Each termination signal asks the event loop to quit, instead of ending the process; once the
    // object goes, the signal is handled as before.
    void eachTerminationSignalAsksToQuit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void eachTerminationSignalAsksToQuit()
    {
        QFETCH(int, signal);
        const Handler before = handlerOf(signal);
        {
            QuitSignals quitSignals;
            QSignalSpy quit(&quitSignals, &QuitSignals::quitRequested);
            QVERIFY(::raise(signal) == 0);
            QTRY_COMPARE(quit.count(), 1);
        }
        QVERIFY(handlerOf(signal) == before);
    }

    // Started with a signal ignored (nohup, a background job), the program leaves it ignored.
    void aSignalIgnoredAtStartStaysIgnored()
    {
        std::signal(SIGHUP, SIG_IGN);
        {
            QuitSignals quitSignals;
            QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
        }
        std::signal(SIGHUP, SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "QuitSignalsTest.moc"
