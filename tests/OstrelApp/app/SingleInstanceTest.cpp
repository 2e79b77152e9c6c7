#include "OstrelApp/app/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

#include <pwd.h>
#include <unistd.h>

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
    explicit RunningProgram(const QString& folder, const QString& ownFolder = {})
        : m_instance(new SingleInstance(folder, ownFolder))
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

    // A runtime folder that takes no lock file (Qt found none, or gave a relative name, a file, a
    // folder that is gone) would make every launch the first: lock and socket go to the user's own
    // folder instead, named by their full paths. One that is not the user's is not used.
    void withoutARuntimeFolderTheUsersOwnFolderHolds_data()
    {
        QTest::addColumn<QString>("runtime"); // relative to the test's folder unless it starts with "="
        QTest::addColumn<bool>("othersOwnFolder");
        QTest::newRow("relative name") << "=runtime" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("a folder that is gone") << "gone/runtime" << false;
        QTest::newRow("own folder another user's") << "file" << true;
    }
    void withoutARuntimeFolderTheUsersOwnFolderHolds()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, othersOwnFolder);
        ostrel::test::TempDir dir;
        const QString own = folderOf(dir) + QStringLiteral("/own");
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile(folderOf(dir) + QStringLiteral("/file")).open(QIODevice::WriteOnly));
        runtime = runtime.startsWith(u'=') ? runtime.mid(1) : folderOf(dir) + u'/' + runtime;
        if (othersOwnFolder) {
            if (::geteuid() != 0)
                QSKIP("needs root: a folder given to another user");
            QVERIFY(::chown(QFile::encodeName(own).constData(), ::getpwnam("nobody")->pw_uid, ::getegid()) == 0);
            SingleInstance alone(runtime, own);
            QCOMPARE(alone.claim(), SingleInstance::Claim::first);
            QVERIFY(!alone.isLocked());
            QVERIFY(!alone.listen());
            QVERIFY(QDir(own).isEmpty());
            return;
        }

        RunningProgram running(runtime, own);
        QVERIFY(running.claimed);
        SingleInstance later(runtime, own);
        QCOMPARE(later.claim(60s), SingleInstance::Claim::handedOver);
        QCOMPARE(running.asked.load(), 1);
        QCOMPARE(later.socketPath(), own + QStringLiteral("/tessik.socket"));
        QVERIFY(QFileInfo::exists(later.socketPath()));
        QVERIFY(QFileInfo::exists(own + QStringLiteral("/tessik.lock")));
    }

    // A holder that cannot listen (its socket's path is longer than a socket address takes) is one
    // nobody can ask: a later launch says so at once instead of trying until its patience ends.
    // Once the holder quits, later launches wait for the lock again; and a note whose writer has
    // ended counts for nothing.
    void aHolderThatCannotListenIsUnreachable()
    {
        ostrel::test::TempDir dir;
        const QString folder = folderOf(dir) + QStringLiteral("/") + QString(100, u'x');
        QVERIFY(QDir().mkpath(folder));
        auto holder = std::make_unique<SingleInstance>(folder);
        QCOMPARE(holder->claim(), SingleInstance::Claim::first);
        QVERIFY(!holder->listen());
        QVERIFY(!holder->listenError().isEmpty());
        QCOMPARE(SingleInstance(folder).claim(60s), SingleInstance::Claim::unreachable);

        holder->stopListening();
        QCOMPARE(SingleInstance(folder).claim(0ms), SingleInstance::Claim::unanswered);

        QFile lock(holder->lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("unreachable 2147483646\n");
        lock.close();
        QCOMPARE(SingleInstance(folder).claim(0ms), SingleInstance::Claim::unanswered);
        holder.reset();
        QCOMPARE(SingleInstance(folder).claim(0ms), SingleInstance::Claim::first);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
