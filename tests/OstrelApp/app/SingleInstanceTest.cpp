#include "OstrelApp/app/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>

using namespace ostrel::app;
using namespace std::chrono_literals;

namespace {

QString folderOf(const ostrel::test::TempDir& dir)
{
    return QString::fromStdString(dir.path().string());
}

// A running program's SingleInstance with an event loop of its own, so that this thread can
// launch against it.
class RunningProgram {
public:
    explicit RunningProgram(const QString& folder) : m_instance(new SingleInstance(folder))
    {
        m_instance->moveToThread(&m_thread);
        QObject::connect(
            m_instance, &SingleInstance::activationRequested, m_instance, [this] { ++asked; }, Qt::DirectConnection);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_instance,
            [this] { claimed = m_instance->claim() == SingleInstance::Claim::first && m_instance->listen(); },
            Qt::BlockingQueuedConnection);
    }
    ~RunningProgram()
    {
        QMetaObject::invokeMethod(
            m_instance, [this] { delete m_instance; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool claimed = false;
    std::atomic<int> asked = 0;

private:
    QThread m_thread;
    SingleInstance* m_instance;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    // The first claim takes the lock; while it is held and nobody answers, a later one gives up
    // after its patience; once the holder is gone, the next claim is first.
    void theLockGoesWithItsHolder()
    {
        ostrel::test::TempDir dir;
        auto holder = std::make_unique<SingleInstance>(folderOf(dir));
        QCOMPARE(holder->claim(), SingleInstance::Claim::first);
        QCOMPARE(SingleInstance(folderOf(dir)).claim(0ms), SingleInstance::Claim::unanswered);
        holder.reset();
        QCOMPARE(SingleInstance(folderOf(dir)).claim(0ms), SingleInstance::Claim::first);
    }

    // A later launch is answered by the running program, which is asked once to show its window.
    void aLaterLaunchIsAnswered()
    {
        ostrel::test::TempDir dir;
        RunningProgram running(folderOf(dir));
        QVERIFY(running.claimed);
        QCOMPARE(SingleInstance(folderOf(dir)).claim(60s), SingleInstance::Claim::handedOver);
        QCOMPARE(running.asked.load(), 1);
    }

    // After it stops listening (it is quitting), the program no longer answers; a launch then waits
    // for the lock rather than handing over to a program on its way out.
    void aQuittingProgramNoLongerAnswers()
    {
        ostrel::test::TempDir dir;
        SingleInstance quitting(folderOf(dir));
        QCOMPARE(quitting.claim(), SingleInstance::Claim::first);
        QVERIFY(quitting.listen());
        QVERIFY(QFileInfo::exists(quitting.socketPath()));
        quitting.stopListening();
        QVERIFY(!QFileInfo::exists(quitting.socketPath()));
        QCOMPARE(SingleInstance(folderOf(dir)).claim(0ms), SingleInstance::Claim::unanswered);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
