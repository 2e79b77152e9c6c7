/*
 * Tests how UpdaterModel drives an updater backend and logs what happens. A fake backend keeps the
 * delegate it is started with and counts checks, so a test can call that delegate's reports
 * directly and compare the log lines the model sends to the sink given at construction. The
 * package-managed backend is run through the model to show what one manual check produces there:
 * one shown message and an aborted check.
 */
#include "OstrelApp/shell/PackageManagedUpdater.h"
#include "OstrelApp/shell/UpdaterModel.h"

#include <QTest>

using ostrel::app::UpdaterBackend;
using ostrel::app::UpdaterModel;

namespace {

// Keeps the delegate that start receives so the test can report as the updater would; canCheck is
// what the model's log line shows, and checks counts the checks that reached the backend.
class FakeUpdater final : public UpdaterBackend {
public:
    void start(Delegate& reportTo) override { delegate = &reportTo; }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }

    Delegate* delegate = nullptr;
    bool canCheck = true;
    int checks = 0;
};

} // namespace

class UpdaterModelTest : public QObject {
    Q_OBJECT
private slots:
    // Log lines follow the order of calls: two checks, then four reports, each turned into one
    // prefixed line.
    void logsEachCheckAndOutcome()
    {
        // The reference is taken before the unique_ptr moves into the model; the test relies on
        // the model keeping the fake alive while it runs.
        auto backend = std::make_unique<FakeUpdater>();
        FakeUpdater& updater = *backend;
        QStringList lines;
        UpdaterModel model(std::move(backend), [&](const QString& line) { lines.append(line); });
        QVERIFY(updater.delegate == &model); // started with the model as its delegate

        model.checkForUpdates();
        updater.canCheck = false;
        model.checkForUpdates();
        QCOMPARE(updater.checks, 2); // asked for even when the updater says it cannot check now

        // A count of 12345 becomes the line "appcast loaded, 12345 items".
        updater.delegate->feedLoaded(12345);
        updater.delegate->foundValidUpdate(QStringLiteral("1.4.2"));
        updater.delegate->noUpdateFound(QStringLiteral("You're up to date!"));
        updater.delegate->checkAborted(QStringLiteral("The update feed could not be read."));
        const QStringList expected{QStringLiteral("TessikUpdater: manual check (canCheck=1)"),
                                   QStringLiteral("TessikUpdater: manual check (canCheck=0)"),
                                   QStringLiteral("TessikUpdater: appcast loaded, 12345 items"),
                                   QStringLiteral("TessikUpdater: found update 1.4.2"),
                                   QStringLiteral("TessikUpdater: no update: You're up to date!"),
                                   QStringLiteral("TessikUpdater: aborted: The update feed could not be read.")};
        QCOMPARE(lines, expected);
    }

    // The check logs canCheck=0, so this backend says it cannot check, yet the model still asks
    // it; the backend then shows its message once through its own callback, and the same text
    // comes back as the aborted line.
    void thePackageManagedUpdaterPointsToThePackageManager()
    {
        QStringList shown;
        QStringList lines;
        UpdaterModel model(std::make_unique<ostrel::app::PackageManagedUpdater>(
                               [&](const QString& message) { shown.append(message); }),
                           [&](const QString& line) { lines.append(line); });
        model.checkForUpdates();

        QCOMPARE(shown, QStringList{QStringLiteral("Updates for Tessik come from your system's package manager.")});
        const QStringList expected{
            QStringLiteral("TessikUpdater: manual check (canCheck=0)"),
            QStringLiteral("TessikUpdater: aborted: Updates for Tessik come from your system's package manager.")};
        QCOMPARE(lines, expected);
    }
};

QTEST_GUILESS_MAIN(UpdaterModelTest)
#include "UpdaterModelTest.moc"
