#include "OstrelApp/shell/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <thread>

using ostrel::makeUTC;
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
