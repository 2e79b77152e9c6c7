// The real program, `tessik`, run as a child process on throwaway folders and a private session
// bus: one program per user, termination signals, and a quit that no keyring call holds up.

#include "OstrelApp/app/SingleInstance.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "tests/support/Prerequisites.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::app;

namespace {

// Generous bounds for what takes a moment on an idle machine: a program that has not done it by
// then is stuck, and the test fails instead of hanging.
constexpr int kStuckMs = 60000;

QString fromPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A user's folders (home, data, configuration, cache, runtime), empty at first.
struct UserFolders {
    ostrel::test::TempDir dir;

    UserFolders()
    {
        for (const char* name : {"home", "home/.local/share", "home/.config", "home/.cache", "runtime"})
            QDir().mkpath(fromPath(dir / name));
        // As a session's runtime folder is: the user's alone.
        ::chmod((dir / "runtime").c_str(), 0700);
    }

    QString runtime() const { return fromPath(dir / "runtime"); }
    QString dataHome() const { return fromPath(dir / "home/.local/share"); }
    QString database() const { return dataHome() + QStringLiteral("/Tessik/ostrel.sqlite"); }
    QString preferences() const { return fromPath(dir / "home/.config/Tessik/Tessik.ini"); }
    QString socket() const { return SingleInstance(runtime()).socketPath(); }
    // Where lock and socket go when the runtime folder takes none: beside the database.
    QString databaseFolder() const { return dataHome() + QStringLiteral("/Tessik"); }

    QProcessEnvironment environment(const QString& bus) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OSTREL_ANIMATIONS"), QStringLiteral("0"));
        env.insert(QStringLiteral("HOME"), fromPath(dir / "home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), fromPath(dir / "home/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), fromPath(dir / "home/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        return env;
    }
};

// Whether the process has its own handler for `signal` now (the SigCgt mask of /proc/<pid>/status).
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// Owns the Secret Service's name and never answers: every keyring call the program makes waits,
// as it does behind a password prompt nobody answers.
class SilentSecretService final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage)
            ++m_calls;
        return true; // handled: no reply, ever
    }
    int calls() const { return m_calls.load(); }

private:
    std::atomic<int> m_calls = 0;
};

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";

} // namespace

class LaunchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_tessik = qEnvironmentVariable("OSTREL_TESSIK");
        QVERIFY2(QFileInfo(m_tessik).isExecutable(), "OSTREL_TESSIK names the program under test");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        OSTREL_QTEST_NEEDS(!daemon.isEmpty(), "dbus-daemon");

        // A bus of this test's own, with nothing on it that a desktop would start on demand.
        QFile config(fromPath(m_busDir / "bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\""
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                    "<allow receive_sender=\"*\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>\n")
                         .arg(fromPath(m_busDir.path()))
                         .toUtf8());
        config.close();
        // (It says it cannot raise its file limit when not run as a desktop would run it.)
        m_busDaemon.setStandardErrorFile(QProcess::nullDevice());
        m_busDaemon.start(daemon,
                          {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        QVERIFY(m_busDaemon.waitForStarted(kStuckMs));
        while (!m_busDaemon.canReadLine())
            QVERIFY(m_busDaemon.waitForReadyRead(kStuckMs));
        m_bus = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus, QStringLiteral("launchTestBus"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    }

    void cleanup()
    {
        // A failed test leaves no program running.
        for (const auto& process : m_launched) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kStuckMs);
            }
        }
        m_launched.clear();
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("launchTestBus"));
        m_busDaemon.terminate();
        m_busDaemon.waitForFinished(kStuckMs);
    }

    // A second launch asks the running program to show its main window, which it does and says
    // so; only then does the second one end, with status 0. The first runs on.
    void aSecondLaunchShowsTheRunningProgramAndEnds()
    {
        UserFolders user;
        QProcess& first = launch(user);
        QVERIFY(answering(user));

        QProcess& second = launch(user);
        QVERIFY2(second.waitForFinished(kStuckMs), "the second launch ran on");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        QVERIFY(endsWithStatusZero(first, SIGTERM));
    }

    // The second launch ends before it opens the database: here the running program is this test,
    // which holds the lock and answers like the program does.
    void aSecondLaunchNeverOpensTheDatabase()
    {
        UserFolders user;
        SingleInstance running(user.runtime());
        QCOMPARE(running.claim(), SingleInstance::Claim::first);
        QVERIFY(running.listen());
        int asked = 0;
        connect(&running, &SingleInstance::activationRequested, this, [&] { ++asked; });

        QProcess& second = launch(user);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kStuckMs);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(asked, 1);
        QVERIFY(!QFileInfo::exists(user.dataHome() + QStringLiteral("/Tessik")));
    }

    // Two launches at the same moment leave one program: one ends (status 0) after the other
    // showed its window. Also after a crash, whose socket and lock files are still there.
    void launchesAtOnceLeaveOneProgram_data()
    {
        QTest::addColumn<bool>("afterACrash");
        QTest::newRow("first ever") << false;
        QTest::newRow("after a crash") << true;
    }
    void launchesAtOnceLeaveOneProgram()
    {
        QFETCH(bool, afterACrash);
        UserFolders user;
        if (afterACrash) {
            QProcess& crashed = launch(user);
            QVERIFY(answering(user));
            crashed.kill();
            QVERIFY(crashed.waitForFinished(kStuckMs));
            QVERIFY(QFileInfo::exists(user.socket()));
        }

        QProcess& a = launch(user);
        QProcess& b = launch(user);
        QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, kStuckMs);
        QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess& running = &ended == &a ? b : a;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QCOMPARE(running.state(), QProcess::Running);
        // The one running answers.
        QCOMPARE(SingleInstance(user.runtime()).claim(std::chrono::milliseconds(kStuckMs)),
                 SingleInstance::Claim::handedOver);

        QVERIFY(endsWithStatusZero(running, SIGTERM));
    }

    // SIGTERM (kill, a logout), SIGINT (Ctrl+C) and SIGHUP (the terminal closed) quit as the Quit
    // command does: the window's place is kept, the engine stops, the database is closed, status 0.
    void terminationSignalsQuitAsTheQuitCommandDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsQuitAsTheQuitCommandDoes()
    {
        QFETCH(int, signal);
        UserFolders user;
        QProcess& program = launch(user);
        QVERIFY(answering(user));
        QVERIFY(!QSettings(user.preferences(), QSettings::IniFormat).contains(QStringLiteral("mainWindowGeometry")));

        QVERIFY(endsWithStatusZero(program, signal));
        const QString geometry = QSettings(user.preferences(), QSettings::IniFormat)
                                     .value(QStringLiteral("mainWindowGeometry"))
                                     .toString();
        QVERIFY2(!geometry.isEmpty(), "the window's place was not kept");
        verifyDatabaseClosed(user);
    }

    // Without a runtime folder that takes a file, lock and socket go beside the database, so a second
    // launch still finds the first and hands over to it. Both faults need another user's powers
    // over a folder, which root bypasses: a read-only runtime folder is bind-mounted read-only in a
    // mount namespace of the program's own (as a sandbox hands it over; Qt accepts it, being the
    // user's and 0700, but no file can be made in it); Qt's own stand-in folder for an unset
    // XDG_RUNTIME_DIR ($TMPDIR/runtime-<user>) is given to "nobody", so Qt finds none.
    void oneProgramHoldsWithoutAUsableRuntimeFolder_data()
    {
        QTest::addColumn<bool>("readOnly"); // else XDG_RUNTIME_DIR is unset
        QTest::newRow("read-only runtime folder") << true;
        QTest::newRow("unset, Qt's stand-in another user's") << false;
    }
    void oneProgramHoldsWithoutAUsableRuntimeFolder()
    {
        QFETCH(bool, readOnly);
        if (::geteuid() != 0)
            QSKIP("needs root: a read-only mount, or a folder given to another user");
        UserFolders user;
        QProcessEnvironment env = user.environment(m_bus);
        QStringList wrapper;
        const QString temp = fromPath(user.dir / "tmp");
        QVERIFY(QDir().mkpath(temp));
        env.insert(QStringLiteral("TMPDIR"), temp);
        if (readOnly) {
            if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
                QSKIP("needs unshare --mount");
            wrapper = QStringList{QStringLiteral("unshare"),
                                  QStringLiteral("--mount"),
                                  QStringLiteral("sh"),
                                  QStringLiteral("-c"),
                                  QStringLiteral("mount --bind -o ro \"$1\" \"$1\" && exec \"$2\""),
                                  QStringLiteral("tessik"),
                                  user.runtime()};
        } else {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            const QString standIn
                = temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
            QVERIFY(QDir().mkpath(standIn));
            QVERIFY(::chmod(QFile::encodeName(standIn).constData(), 0700) == 0);
            QVERIFY(::chown(QFile::encodeName(standIn).constData(), ::getpwnam("nobody")->pw_uid, ::getegid()) == 0);
        }

        QProcess& first = launch(env, wrapper);
        QVERIFY(answering(user.databaseFolder()));
        QProcess& second = launch(env, wrapper);
        QVERIFY2(second.waitForFinished(kStuckMs), "the second launch ran on");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        // Never a name in the shared temporary folder.
        QVERIFY(QDir(temp).entryList({QStringLiteral("tessik*")}).isEmpty());
        QVERIFY(endsWithStatusZero(first, SIGTERM));
    }

    // A program that cannot listen on its socket (here its path is longer than a socket's address
    // takes) says so and runs on as the one program; a later launch learns at once that it cannot
    // be asked, rather than trying for 20 s, and says so.
    void aProgramThatCannotListenIsReportedAndNotWaitedFor()
    {
        UserFolders user;
        const QString runtime = fromPath(user.dir / ("runtime-" + std::string(100, 'x')));
        QVERIFY(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QProcessEnvironment env = user.environment(m_bus);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QString socket = SingleInstance(runtime).socketPath();

        QProcess& first = launch(env, {}, QProcess::SeparateChannels);
        QByteArray firstSaid;
        QTRY_VERIFY_WITH_TIMEOUT((firstSaid += first.readAllStandardError()).contains("could not listen on"), kStuckMs);
        QVERIFY2(firstSaid.contains(QFile::encodeName(socket)), firstSaid.constData());

        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        QProcess& second = launch(env, {}, QProcess::SeparateChannels);
        QVERIFY2(second.waitForFinished(kStuckMs), "the second launch ran on");
        const QByteArray secondSaid = second.readAllStandardError();
        qInfo("The second launch ended after %lld ms", sinceLaunch.elapsed());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(secondSaid.contains("tessik is already running, but it could not listen on "), secondSaid.constData());
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(endsWithStatusZero(first, SIGTERM));
    }

    // The database cannot be opened: the program says so in a box, and a termination signal while
    // the box waits ends the program as closing the box does.
    void aQuitSignalDuringTheDatabaseErrorQuits()
    {
        UserFolders user;
        // The database's folder is a file.
        QFile blocker(user.databaseFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess& program = launch(user);
        QVERIFY(program.waitForStarted(kStuckMs));
        // The program takes the signal once it has claimed its place; before that it would end by it.
        QTRY_VERIFY_WITH_TIMEOUT(catches(program.processId(), SIGTERM) || program.state() == QProcess::NotRunning,
                                 kStuckMs);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(program.processId(), SIGTERM);
        QVERIFY2(program.waitForFinished(kStuckMs), "the signal was lost");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
    }

    // With every keyring call waiting (a Secret Service that never answers), the quit ends the
    // process at once: the engine's read and the views' reads are abandoned, nothing waits for
    // them. The program quits within 2 s; the bound here is far above that, for a busy machine,
    // and far below the bus's own 25 s call timeout, which a quit that waited would run into.
    void theQuitEndsTheProcessWhileTheKeyringHoldsEveryCall()
    {
        QDBusConnection bus(QStringLiteral("launchTestBus"));
        SilentSecretService keyring;
        QVERIFY(bus.registerService(QLatin1String(kSecretServiceName)));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &keyring, QDBusConnection::SubPath));
        const auto release = qScopeGuard([&] {
            bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            bus.unregisterService(QLatin1String(kSecretServiceName));
        });

        UserFolders user;
        QProcess& program = launch(user);
        QVERIFY(answering(user));
        // The engine's start and the window's connection reads wait at the keyring.
        QTRY_VERIFY_WITH_TIMEOUT(keyring.calls() >= 2, kStuckMs);

        QElapsedTimer sinceQuit;
        sinceQuit.start();
        ::kill(program.processId(), SIGTERM);
        QVERIFY2(program.waitForFinished(15000), "the quit waited for the keyring");
        qInfo("The program ended %lld ms after the quit, %d keyring calls unanswered", sinceQuit.elapsed(),
              keyring.calls());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        verifyDatabaseClosed(user);
    }

private:
    QProcess& launch(const UserFolders& user) { return launch(user.environment(m_bus)); }
    // `wrapper`: a command line that runs the program (given as its last argument) for the test.
    QProcess& launch(const QProcessEnvironment& env, QStringList wrapper = {},
                     QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        auto process = std::make_unique<QProcess>();
        wrapper << m_tessik;
        process->setProgram(wrapper.takeFirst());
        process->setArguments(wrapper);
        process->setProcessEnvironment(env);
        // The program's own warnings go to the test's log, unless the test reads them.
        process->setProcessChannelMode(channels);
        process->start();
        m_launched.push_back(std::move(process));
        return *m_launched.back();
    }

    // Until the program shows its window when asked: its event loop runs, the window is placed.
    [[nodiscard]] static bool answering(const UserFolders& user) { return answering(user.runtime()); }
    [[nodiscard]] static bool answering(const QString& folder)
    {
        return QTest::qWaitFor([&] { return QFileInfo::exists(SingleInstance(folder).socketPath()); }, kStuckMs)
            && SingleInstance(folder).claim(std::chrono::milliseconds(kStuckMs)) == SingleInstance::Claim::handedOver;
    }

    // Sends `signal` and waits for the program to end; true when it ended by itself with status 0.
    [[nodiscard]] static bool endsWithStatusZero(QProcess& program, int signal)
    {
        if (program.state() != QProcess::Running)
            return false;
        ::kill(program.processId(), signal);
        return program.waitForFinished(kStuckMs) && program.exitStatus() == QProcess::NormalExit
            && program.exitCode() == 0;
    }

    // The last connection of a closed database takes its write-ahead log with it; the file holds
    // everything written.
    static void verifyDatabaseClosed(const UserFolders& user)
    {
        QVERIFY(QFileInfo::exists(user.database()));
        QVERIFY2(!QFileInfo::exists(user.database() + QStringLiteral("-wal")), "the database was left open");
        const AppDatabase db = AppDatabase::onDisk(user.dataHome().toStdString());
        QCOMPARE(db.read([](Database& d) { return d.fetchOne<std::string>("PRAGMA integrity_check"); }),
                 std::optional<std::string>("ok"));
    }

    QString m_tessik;
    ostrel::test::TempDir m_busDir;
    QProcess m_busDaemon;
    QString m_bus;
    std::vector<std::unique_ptr<QProcess>> m_launched;
};

QTEST_GUILESS_MAIN(LaunchTest)
#include "LaunchTest.moc"
