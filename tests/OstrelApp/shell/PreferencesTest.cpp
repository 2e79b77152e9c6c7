#include "OstrelApp/shell/Preferences.h"
#include "tests/OstrelApp/support/Gate.h"
#include "tests/OstrelApp/support/PreferencesFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using ostrel::makeUTC;
using ostrel::app::test::inPreferencesFile;
namespace key = ostrel::preference_key;

namespace {

const ostrel::TimePoint kCollectedAt = makeUTC(2024, 6, 1, 12, 30, 5, 250);
const std::string kOddText = "@Übersicht, A&B; \"q\" =x\\y\nz";

// What the writer process stores: every value type the system keeps.
void writeSample(const QString& fileName)
{
    ostrel::app::Preferences preferences(fileName);
    preferences.setBool(key::communityEnabled, false);
    preferences.setBool(key::onboardingComplete, true);
    preferences.setDate(key::lastCollectionAt, kCollectedAt);
    preferences.setString(key::appearanceOverride, "dark");
    preferences.setString(key::tessikSettingsTab, kOddText);
}

QString keyText(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString inFile(const ostrel::app::Preferences& preferences, std::string_view name)
{
    return inPreferencesFile(preferences.fileName(), keyText(name)).toString();
}

// The preferences' file behind a gate a test may close, recording each batch written and the
// thread that wrote it.
class WatchedDisk {
public:
    struct Batch {
        std::thread::id thread;
        ostrel::app::Preferences::Changes changes;
    };

    ostrel::app::Preferences::FileWriter writer()
    {
        return [this](const QString& fileName, const ostrel::app::Preferences::Changes& changes) {
            gate.pass();
            ostrel::app::Preferences::writeFile(fileName, changes);
            const std::lock_guard lock(m_mutex);
            m_batches.push_back({std::this_thread::get_id(), changes});
        };
    }

    // Holds every batch at the disk until the returned guard goes, a failed test's included, so
    // that the writer is not held on the preferences' way out.
    [[nodiscard]] auto holdWrites()
    {
        gate.close();
        return qScopeGuard([this] { gate.open(); });
    }

    std::vector<Batch> batches() const
    {
        const std::lock_guard lock(m_mutex);
        return m_batches;
    }

    ostrel::app::test::Gate gate;

private:
    mutable std::mutex m_mutex;
    std::vector<Batch> m_batches;
};

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private slots:
    // QSettings keeps what this process wrote in memory with its type; only another process reads
    // the file back as text, which is where types get lost.
    void valuesKeepTheirTypesInTheNextProcess()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("written-elsewhere.conf"));
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-preferences"), fileName});
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);

        const ostrel::app::Preferences preferences(fileName);
        QCOMPARE(preferences.boolValue(key::communityEnabled), std::optional(false));
        QCOMPARE(preferences.boolValue(key::onboardingComplete), std::optional(true));
        QVERIFY(preferences.dateValue(key::lastCollectionAt) == kCollectedAt);
        QCOMPARE(preferences.stringValue(key::appearanceOverride), std::optional<std::string>("dark"));
        QCOMPARE(preferences.stringValue(key::tessikSettingsTab), std::optional(kOddText));
    }

    void absentOrOtherTypesReadAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The file as another program or a hand edit may leave it.
        QTest::newRow("absent") << QByteArray();
        QTest::newRow("bool as a word") << QByteArray("communityEnabled=yes");
        QTest::newRow("bool as a number") << QByteArray("communityEnabled=0");
        QTest::newRow("bool in capitals") << QByteArray("communityEnabled=FALSE");
        QTest::newRow("bool as a list") << QByteArray("communityEnabled=false, true");
        QTest::newRow("date as text") << QByteArray("lastCollectionAt=2024-06-01T12:30:05Z");
        QTest::newRow("date that is a bool") << QByteArray("lastCollectionAt=true");
        QTest::newRow("string as a list") << QByteArray("appearanceOverride=dark, light");
        QTest::newRow("string that is a rectangle") << QByteArray("appearanceOverride=@Rect(1 2 3 4)");
    }
    void absentOrOtherTypesReadAsAbsent()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("edited.conf"));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + line + "\n");
        file.close();

        const ostrel::app::Preferences preferences(fileName);
        QCOMPARE(preferences.boolValue(key::communityEnabled, true), true);
        QCOMPARE(preferences.boolValue(key::communityEnabled, false), false);
        QVERIFY(!preferences.dateValue(key::lastCollectionAt));
        QCOMPARE(preferences.stringValue(key::appearanceOverride, "system"), std::string("system"));
    }

    void aDateIsNoStringAndAStringNoDate()
    {
        QTemporaryDir dir;
        ostrel::app::Preferences preferences(dir.filePath(QStringLiteral("p.conf")));
        preferences.setDate(key::appearanceOverride, kCollectedAt);
        preferences.setString(key::lastReviewCollectionAt, "2024-06-01 12:30:05.250");
        QVERIFY(!preferences.stringValue(key::appearanceOverride));
        QVERIFY(!preferences.boolValue(key::appearanceOverride));
        QVERIFY(!preferences.dateValue(key::lastReviewCollectionAt));
    }

    void writesAndRemovalsAnnounceTheKeyOnTheObjectsThread()
    {
        QTemporaryDir dir;
        ostrel::app::Preferences preferences(dir.filePath(QStringLiteral("p.conf")));
        QList<QPair<QString, QThread*>> seen;
        connect(&preferences, &ostrel::app::Preferences::changed, this,
                [&](const QString& changedKey) { seen.append({changedKey, QThread::currentThread()}); });

        preferences.setString(key::tessikSettingsTab, "revenueCat");
        preferences.remove(key::tessikSettingsTab);
        QVERIFY(!preferences.stringValue(key::tessikSettingsTab));
        std::thread worker([&] { preferences.setDate(key::lastASACollectionAt, kCollectedAt); });
        worker.join();
        QVERIFY(preferences.dateValue(key::lastASACollectionAt) == kCollectedAt); // written before set returned
        QTRY_COMPARE(seen.size(), 3);

        const QList<QPair<QString, QThread*>> expected{{QStringLiteral("tessikSettingsTab"), thread()},
                                                       {QStringLiteral("tessikSettingsTab"), thread()},
                                                       {QStringLiteral("lastASACollectionAt"), thread()}};
        QCOMPARE(seen, expected);
    }

    // A write on the GUI thread leaves the disk to another thread, and what the GUI writes in one
    // pass of its event loop (a window's place: two keys) reaches the file as one batch.
    void writesOfOnePassReachTheFileTogetherFromAnotherThread()
    {
        QTemporaryDir dir;
        WatchedDisk disk;
        ostrel::app::Preferences preferences(dir.filePath(QStringLiteral("p.conf")), disk.writer());
        preferences.setString(key::mainWindowGeometry, "10,20,1100,680");
        preferences.setBool(key::mainWindowMaximized, true);

        QTRY_COMPARE(disk.batches().size(), std::size_t(1));
        const WatchedDisk::Batch batch = disk.batches().front();
        QVERIFY(batch.thread != std::this_thread::get_id());
        QCOMPARE(batch.changes.keys(), QStringList({QStringLiteral("mainWindowGeometry"),
                                                    QStringLiteral("mainWindowMaximized")}));
        QCOMPARE(inFile(preferences, key::mainWindowGeometry), QStringLiteral("10,20,1100,680"));
        QCOMPARE(inFile(preferences, key::mainWindowMaximized), QStringLiteral("true"));
    }

    // While the disk holds a batch, the GUI's writes still return at once and announce themselves;
    // they follow in one batch once the disk is free.
    void theGuiNeverWaitsForTheDisk()
    {
        QTemporaryDir dir;
        WatchedDisk disk;
        ostrel::app::Preferences preferences(dir.filePath(QStringLiteral("p.conf")), disk.writer());
        const auto held = disk.holdWrites();
        QStringList announced;
        connect(&preferences, &ostrel::app::Preferences::changed, this,
                [&](const QString& changedKey) { announced << changedKey; });

        preferences.setString(key::appearanceOverride, "dark");
        QTRY_COMPARE(disk.gate.waiting(), 1);
        preferences.setString(key::appearanceOverride, "light");
        preferences.setString(key::tessikSettingsTab, "revenueCat");
        QCOMPARE(announced, QStringList({QStringLiteral("appearanceOverride"), QStringLiteral("appearanceOverride"),
                                         QStringLiteral("tessikSettingsTab")}));
        QCOMPARE(preferences.stringValue(key::appearanceOverride), std::optional<std::string>("light"));
        QVERIFY(inFile(preferences, key::appearanceOverride).isEmpty());

        disk.gate.open();
        QTRY_COMPARE(disk.batches().size(), std::size_t(2));
        QCOMPARE(disk.batches().back().changes.size(), 2);
        QCOMPARE(inFile(preferences, key::appearanceOverride), QStringLiteral("light"));
        QCOMPARE(inFile(preferences, key::tessikSettingsTab), QStringLiteral("revenueCat"));
    }

    // Writes on their way to the file, held at the disk or not yet taken, removals among them, read
    // back at once on every thread.
    void readsSeeEveryWriteAtOnceOnEveryThread()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("p.conf"));
        ostrel::app::Preferences::writeFile(fileName, {{QStringLiteral("tessikSettingsTab"), QStringLiteral("appleAds")}});
        WatchedDisk disk;
        ostrel::app::Preferences preferences(fileName, disk.writer());
        const auto held = disk.holdWrites();
        preferences.setString(key::appearanceOverride, "dark");
        QTRY_COMPARE(disk.gate.waiting(), 1);
        preferences.setBool(key::communityEnabled, false);
        preferences.remove(key::tessikSettingsTab);

        for (const bool onAWorker : {false, true}) {
            std::optional<std::string> appearance;
            std::optional<bool> community;
            std::optional<std::string> tab = "unread";
            const auto readAll = [&] {
                appearance = preferences.stringValue(key::appearanceOverride);
                community = preferences.boolValue(key::communityEnabled);
                tab = preferences.stringValue(key::tessikSettingsTab);
            };
            if (onAWorker)
                std::thread(readAll).join();
            else
                readAll();
            QCOMPARE(appearance, std::optional<std::string>("dark"));
            QCOMPARE(community, std::optional(false));
            QCOMPARE(tab, std::nullopt);
        }
    }

    // What waits for the file when the program quits is not lost: flush() puts it there, and so
    // does the destructor.
    void flushAndDestructionPutWaitingWritesIntoTheFile()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("p.conf"));
        {
            ostrel::app::Preferences preferences(fileName);
            preferences.setString(key::appearanceOverride, "dark");
            preferences.flush();
            QCOMPARE(inFile(preferences, key::appearanceOverride), QStringLiteral("dark"));
            preferences.setString(key::tessikSettingsTab, "revenueCat");
            preferences.remove(key::appearanceOverride);
        }
        QCOMPARE(inPreferencesFile(fileName, QStringLiteral("tessikSettingsTab")).toString(),
                 QStringLiteral("revenueCat"));
        QVERIFY(!inPreferencesFile(fileName, QStringLiteral("appearanceOverride")).isValid());
    }

    // The engine's writes (from its threads) are in the file when they return, with every write
    // made before them, so a killed process keeps them; the file ends with the latest value of
    // each key whichever thread wrote it.
    void engineWritesAreInTheFileWhenTheyReturnAndKeepTheOrder()
    {
        QTemporaryDir dir;
        WatchedDisk disk;
        ostrel::app::Preferences preferences(dir.filePath(QStringLiteral("p.conf")), disk.writer());
        const auto onTheEngine = [&](auto write) { std::thread(write).join(); };

        onTheEngine([&] { preferences.setDate(key::lastReviewCollectionAt, kCollectedAt); });
        QCOMPARE(disk.batches().size(), std::size_t(1));
        QVERIFY(disk.batches().front().thread != std::this_thread::get_id());
        QCOMPARE(inPreferencesFile(preferences.fileName(), QStringLiteral("lastReviewCollectionAt"))
                     .toDateTime()
                     .toMSecsSinceEpoch(),
                 std::chrono::duration_cast<std::chrono::milliseconds>(kCollectedAt.time_since_epoch()).count());

        // The GUI's write of a key still waiting, then the engine's: the engine's stays.
        preferences.setString(key::communityEnabled, "gui");
        preferences.setString(key::appearanceOverride, "dark");
        onTheEngine([&] { preferences.setString(key::communityEnabled, "engine"); });
        QCOMPARE(inFile(preferences, key::communityEnabled), QStringLiteral("engine"));
        QCOMPARE(inFile(preferences, key::appearanceOverride), QStringLiteral("dark"));
        preferences.flush();
        QCOMPARE(inFile(preferences, key::communityEnabled), QStringLiteral("engine"));
        QCOMPARE(preferences.stringValue(key::communityEnabled), std::optional<std::string>("engine"));

        // The engine's, then the GUI's: the GUI's.
        onTheEngine([&] { preferences.setString(key::appearanceOverride, "engine"); });
        preferences.setString(key::appearanceOverride, "light");
        preferences.flush();
        QCOMPARE(inFile(preferences, key::appearanceOverride), QStringLiteral("light"));
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--write-preferences") == 0) {
        QCoreApplication app(argc, argv);
        writeSample(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    QCoreApplication app(argc, argv);
    PreferencesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreferencesTest.moc"
