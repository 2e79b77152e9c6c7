/*
 * Tests MetadataPushSheet in two ways. Its static helpers for field status, locale choice and
 * partial-push text are checked through data-driven rows, and the sheet itself runs against the
 * fake App Store Connect and a fixture database. Each sheet test builds a fresh MetadataFixture,
 * seeds an en-US listing, opens the sheet through Push and waits on its phase: loading, then
 * blocked or ready, then pushing, ending in pushed or back in ready. Widgets are found by object
 * name, so those names must match the sheet's. Outcomes are checked against the sheet's error,
 * labels, listings and restore state, and against the push-log rows in the database.
 */
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/SymbolLine.h"
#include "OstrelApp/metadata/MetadataStyle.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelKit/analysis/MetadataDiff.h"
#include "tests/OstrelApp/metadata/MetadataFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <tuple>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::FakeAppStoreConnect;
using ostrel::app::test::MetadataFixture;
using PushField = ASCFieldDiff::Field;
using Phase = MetadataPushSheet::Phase;

// Lets std::set<PushField> travel through QFETCH columns, as partialPushText_data does.
Q_DECLARE_METATYPE(std::set<PushField>)

namespace {

// The sheet's errors and labels are compared with these texts exactly, so any change of wording in
// the sheet must be made here too.
const QString kConnectFirst = QStringLiteral("Connect App Store Connect in Settings first, then come back.");
const QString kRejected
    = QStringLiteral("App Store Connect rejected the key. Check the Issuer ID, Key ID, and .p8 file.");
const QString kRefused = QStringLiteral(
    "App Store Connect refused the edit. The version may no longer be editable, or a field is over its limit.");
// The refusal of the title after the keyword field was written.
const QString kPartial = kRefused + QStringLiteral(" Keyword field written to en-US; Title not written.");

// Stops the test with the missing name instead of returning null, so a renamed widget fails with a
// readable message.
template<class T>
T* child(QWidget* root, const QString& name)
{
    auto* widget = root->findChild<T*>(name);
    if (!widget)
        qFatal("no widget %s", qPrintable(name));
    return widget;
}

// The field's log key serves both as the suffix of a row's object name ("field." plus the key) and
// as the field column of log rows, such as "title".
QString logKey(PushField field)
{
    return QString::fromLatin1(ASCFieldDiff::logKey(field).data());
}

// The listing every push test starts from, and a draft that differs from it in every field.
void seedUS(MetadataFixture& fx)
{
    // The current en-US values: subtitle "Edit photos" and keywords "photo,edit".
    fx.connect.addLocale("en-US", {"Sunset", "Edit photos", "photo,edit"});
}

MetadataDraft draftFor(const MetadataFixture& fx)
{
    // Differs from seedUS in every field. The 12-character title is what gives the "12/30" status.
    return MetadataDraft{fx.appID, "us", "Sunset Photo", "Edit in seconds", "photo,filter"};
}

// Each pair is a field and its previous value, and the logged new value is "new " plus the
// previous one. The time is secondsAgo before the stepping clock's first reading, one hour earlier
// by default.
void logPush(MetadataFixture& fx, const std::string& locale, std::vector<std::pair<std::string, std::string>> fields,
             int secondsAgo = 3600)
{
    const TimePoint at = TimePoint{std::chrono::hours(24 * 365 * 55)} - std::chrono::seconds(secondsAgo);
    fx.app.db.write([&](Database& d) {
        for (const auto& [field, previous] : fields) {
            MetadataPushLog row{std::nullopt, fx.appID, locale, field, previous, "new " + previous, at};
            insert(d, row);
        }
    });
}

// Holds the sheet in a unique_ptr so a test can destroy it mid-push. It is shown at once so
// loading starts. The app id can be overridden to open the sheet for an app that has none on file.
struct Push {
    Push(MetadataFixture& fx, MetadataDraft draft, std::optional<std::int64_t> appID = std::nullopt)
        : sheet(std::make_unique<MetadataPushSheet>(fx.context, appID.value_or(fx.appID), draft.storefront, draft))
    {
        sheet->show();
    }

    bool waitFor(Phase phase)
    {
        // Returns false once qWaitFor's default timeout passes without the phase.
        return QTest::qWaitFor([&] { return sheet->phase() == phase; });
    }
    // Tick and status are looked up inside their field's row, so the same child names in different
    // rows do not clash.
    QWidget* row(PushField field) { return child<QWidget>(sheet.get(), QStringLiteral("field.") + logKey(field)); }
    QCheckBox* tick(PushField field) { return child<QCheckBox>(row(field), QStringLiteral("tick")); }
    QString status(PushField field) { return child<QLabel>(row(field), QStringLiteral("status"))->text(); }
    QString label(const char* name) { return child<QLabel>(sheet.get(), QLatin1String(name))->text(); }
    // isHidden is false for any widget not hidden itself, even under a hidden parent. Where the
    // whole parent chain matters, the tests call isVisible instead.
    bool shown(const char* name) { return !child<QWidget>(sheet.get(), QLatin1String(name))->isHidden(); }
    QPushButton* button(const char* name) { return child<QPushButton>(sheet.get(), QLatin1String(name)); }
    // Each click toggles, so a field already ticked becomes unticked, as
    // rowsTicksAndTheLocalePicker relies on.
    void tickAll(const std::set<PushField>& fields)
    {
        for (PushField field : fields)
            tick(field)->click();
    }

    std::unique_ptr<MetadataPushSheet> sheet;
};

} // namespace

class MetadataPushSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Traced: thumb plus 29 letters is 30 characters, which is "30/30" and can be ticked. One more
    // letter is over the limit and cannot. Length is counted in characters, not UTF-8 bytes or
    // UTF-16 units.
    void fieldStatus_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("over");
        // In a QString it takes four UTF-16 units, so neither size() nor the byte count gives the
        // 30 expected here.
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, 8 UTF-8 bytes
        const int title = int(PushField::title);
        const int subtitle = int(PushField::subtitle);
        const int keywords = int(PushField::keywords);
        QTest::newRow("30 with a skin-tone emoji")
            << title << "Old" << thumb + QString(29, 'a') << "30/30" << true << false;
        QTest::newRow("31 with a skin-tone emoji")
            << title << "Old" << thumb + QString(30, 'a') << "31/30, over the limit" << false << true;
        // Current and draft are equal, yet over the limit wins over "unchanged".
        QTest::newRow("over the limit comes first")
            << title << QString(31, 'a') << QString(31, 'a') << "31/30, over the limit" << false << true;
        QTest::newRow("unchanged") << title << "Same" << "Same" << "unchanged" << false << false;
        // A precomposed é and e followed by a combining acute must compare equal, so the row reads
        // unchanged.
        QTest::newRow("unchanged, composed or not") << subtitle << "Caf\u00e9" << "Cafe\u0301" << "unchanged" << false
                                                    << false;
        // An empty draft can't be ticked but is not over the limit.
        QTest::newRow("draft is empty") << subtitle << "Edit photos" << "" << "draft is empty" << false << false;
        // An empty current value still allows the push.
        QTest::newRow("24 of 30") << subtitle << "" << QString(24, 'b') << "24/30" << true << false;
        QTest::newRow("100 of 100") << keywords << "a" << QString(100, 'k') << "100/100" << true << false;
        QTest::newRow("101 of 100")
            << keywords << "a" << QString(101, 'k') << "101/100, over the limit" << false << true;
    }

    void fieldStatus()
    {
        QFETCH(int, field);
        QFETCH(QString, current);
        QFETCH(QString, draft);
        QFETCH(QString, status);
        QFETCH(bool, enabled);
        QFETCH(bool, over);
        const ASCFieldDiff diff{PushField(field), current.toStdString(), draft.toStdString()};
        // The whole FieldStatus is compared: status text, whether the tick is enabled, and whether
        // the row is over the limit.
        QCOMPARE(MetadataPushSheet::fieldStatus(diff), (MetadataPushSheet::FieldStatus{status, enabled, over}));
    }

    // Order of preference, traced by the rows: a language-and-region match (de gives de-DE over
    // de), then the language alone, then the first listing. An empty list gives an empty locale.
    void chooseLocale_data()
    {
        QTest::addColumn<QString>("storefront");
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("de: language and region") << "de" << QStringList{"de", "de-DE", "en-US"} << "de-DE";
        QTest::newRow("de: the language alone") << "de" << QStringList{"de", "en-US"} << "de";
        QTest::newRow("us: English of the US") << "us" << QStringList{"de-DE", "en-GB", "en-US"} << "en-US";
        QTest::newRow("gb: English of Britain") << "gb" << QStringList{"en-US", "en-GB"} << "en-GB";
        QTest::newRow("no match: the first") << "fr" << QStringList{"ja", "de-DE"} << "ja";
        QTest::newRow("no language: the first") << "zz" << QStringList{"fr-FR", "de-DE"} << "fr-FR";
        QTest::newRow("no listings") << "us" << QStringList{} << "";
    }

    void chooseLocale()
    {
        QFETCH(QString, storefront);
        QFETCH(QStringList, locales);
        QFETCH(QString, chosen);
        std::vector<ASCListing> listings;
        // Only the locale matters to chooseLocale here. The other fields are fillers.
        for (const QString& locale : locales)
            listings.push_back(ASCListing{locale.toStdString(), "i", "v", "", "", ""});
        QCOMPARE(QString::fromStdString(MetadataPushSheet::chooseLocale(storefront.toStdString(), listings)), chosen);
    }

    void blocksWhenItCannotLoad_data()
    {
        // 0 means no key, 1 an unknown app, 2 a key refused with 401, and 3 a key but no listing
        // seeded.
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key") << 0 << kConnectFirst;
        QTest::newRow("unknown app") << 1 << "This app has no App Store ID on file.";
        QTest::newRow("key rejected") << 2 << kRejected;
        QTest::newRow("nothing editable")
            << 3 << "No editable version in App Store Connect. Create the next version there, then push.";
    }

    void blocksWhenItCannotLoad()
    {
        QFETCH(int, situation);
        QFETCH(QString, message);
        MetadataFixture fx;
        if (situation != 0)
            fx.saveKey();
        if (situation != 3)
            seedUS(fx);
        if (situation == 2)
            fx.connect.failListings(401);
        // appID + 1 names an app the fixture never added, which gives the unknown-app block.
        Push push(fx, draftFor(fx), situation == 1 ? std::optional<std::int64_t>(fx.appID + 1) : std::nullopt);
        QVERIFY(push.waitFor(Phase::blocked));
        QCOMPARE(push.label("blockedMessage"), message);
        QCOMPARE(push.button("close")->text(), QStringLiteral("Cancel"));
        QVERIFY(!push.shown("pushButton"));
        QVERIFY(!push.shown("restoreButton"));
        // Without a key, or without an App Store ID, the sheet blocks before sending any request.
        if (situation < 2)
            QCOMPARE(fx.connect.http->requestCount(), std::size_t(0));
        // Only a missing or refused key has its way on in the settings window, and then it is the
        // sheet's one filled button: Return presses it, from the focused Cancel too. Otherwise
        // Return presses nothing.
        const bool toSettings = situation == 0 || situation == 2;
        QCOMPARE(push.shown("openSettings"), toSettings);
        QVERIFY(QTest::qWaitForWindowActive(push.sheet.get()));
        QSignalSpy settings(push.sheet.get(), &MetadataPushSheet::settingsRequested);
        // Return is pressed twice, first with the default focus and then with Cancel focused. With
        // Open Settings as the default both presses emit, giving 2. The sheet staying visible
        // shows that Return never pressed Cancel.
        QTest::keyClick(push.sheet->windowHandle(), Qt::Key_Return);
        push.button("close")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(push.sheet->windowHandle(), Qt::Key_Return);
        QCOMPARE(settings.size(), toSettings ? 2 : 0);
        QVERIFY(push.sheet->isVisible());
    }

    // Without a key: "Open Settings…" asks for the App Store Connect tab, and a key saved while
    // the sheet waits loads it again. A key saved once the sheet is ready changes nothing.
    void withoutAKeyItLeadsToSettingsAndLoadsWhenOneIsSaved()
    {
        MetadataFixture fx;
        seedUS(fx);
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::blocked));
        QSignalSpy settings(push.sheet.get(), &MetadataPushSheet::settingsRequested);
        // The click both emits settingsRequested and stores "appStoreConnect" as the settings tab
        // to open.
        push.button("openSettings")->click();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(fx.app.preferences.stringValue(preference_key::tessikSettingsTab, ""), std::string("appStoreConnect"));

        fx.saveKey();
        // Saving the key alone does not reload the sheet, so the test emits the app event itself.
        // While blocked, the sheet turns to loading before emit returns.
        emit fx.app.events.tessikASCCredentialsChanged();
        QCOMPARE(push.sheet->phase(), Phase::loading);
        QVERIFY(push.waitFor(Phase::ready));
        QVERIFY(!push.sheet->error());
        QVERIFY(!push.shown("openSettings"));
        // The request count after load is kept to show that Return below sends nothing.
        const std::size_t requestsWhenReady = fx.connect.http->requestCount();
        push.tick(PushField::title)->click();
        // Loaded, the sheet has no default again: Return pushes nothing and asks for nothing.
        QVERIFY(QTest::qWaitForWindowActive(push.sheet.get()));
        QTest::keyClick(push.sheet->windowHandle(), Qt::Key_Return);
        QCOMPARE(settings.size(), 1);
        QCOMPARE(push.sheet->phase(), Phase::ready);
        QCOMPARE(fx.connect.http->requestCount(), requestsWhenReady);
        // A second credentials event once the sheet is ready leaves both its phase and its ticks
        // alone.
        emit fx.app.events.tessikASCCredentialsChanged();
        QCOMPARE(push.sheet->phase(), Phase::ready);
        QCOMPARE(push.sheet->ticked(), std::set<PushField>{PushField::title});
    }

    void aRefusedKeyLeadsToSettings_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        // Each row names the Open Settings button under the place the refusal shows: the blocked
        // view, the ready view's error, or the result view.
        QTest::addRow("loading") << "loading" << kRejected << "openSettings";
        QTest::addRow("pushing") << "pushing" << kRejected << "readyOpenSettings";
        // With both ticked, the keyword field is written before the title is refused, so the
        // refusal gains the partial suffix.
        QTest::addRow("pushing, after a field was written")
            << "partial" << kRejected + QStringLiteral(" Keyword field written to en-US; Title not written.")
            << "readyOpenSettings";
        QTest::addRow("restoring after a push") << "restoring" << kRejected << "resultOpenSettings";
    }

    // A key App Store Connect refuses is mended where a missing one is: wherever the refusal shows,
    // "Open Settings…" under it asks for the App Store Connect tab.
    void aRefusedKeyLeadsToSettings()
    {
        QFETCH(QString, when);
        QFETCH(QString, message);
        QFETCH(QString, button);
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        if (when == "loading")
            fx.connect.failListings(401);
        Push push(fx, draftFor(fx));
        if (when == "loading") {
            QVERIFY(push.waitFor(Phase::blocked));
        } else {
            QVERIFY(push.waitFor(Phase::ready));
            if (when == "restoring") {
                push.tick(PushField::title)->click();
                push.button("pushButton")->click();
                QVERIFY(push.waitFor(Phase::pushed));
                // The 401 is armed only after the first push succeeds, so only the restore meets
                // it.
                fx.connect.failWrites("appInfoLocalizations", 401);
                push.button("restoreButton")->click();
            } else {
                fx.connect.failWrites("appInfoLocalizations", 401);
                push.tickAll(when == "partial" ? std::set{PushField::title, PushField::keywords}
                                               : std::set{PushField::title});
                push.button("pushButton")->click();
            }
            QVERIFY(QTest::qWaitFor([&] { return push.sheet->phase() != Phase::pushing; }));
        }
        QCOMPARE(push.sheet->error(), std::optional<QString>(message));
        QVERIFY(push.button(qPrintable(button))->isVisible());
        // Exactly one of the three Open Settings buttons may be visible, the one named by the row.
        for (const char* other : {"openSettings", "readyOpenSettings", "resultOpenSettings"})
            QVERIFY(button == QLatin1String(other) || !push.button(other)->isVisible());
        QSignalSpy settings(push.sheet.get(), &MetadataPushSheet::settingsRequested);
        push.button(qPrintable(button))->click();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(fx.app.preferences.stringValue(preference_key::tessikSettingsTab, ""), std::string("appStoreConnect"));
    }

    void rowsTicksAndTheLocalePicker()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        fx.connect.addLocale("de-DE", {"Sonnenuntergang", "Edit in seconds", ""});
        Push push(fx, draftFor(fx));
        auto* action = push.button("pushButton");
        // Checked before the wait for ready, so the button reads "Push 0 fields" and is disabled
        // while loading too.
        QCOMPARE(action->text(), QStringLiteral("Push 0 fields"));
        QVERIFY(!action->isEnabled());
        QVERIFY(push.waitFor(Phase::ready));
        QCOMPARE(push.sheet->locale(), std::string("en-US"));
        QCOMPARE(child<QComboBox>(push.sheet.get(), QStringLiteral("locale"))->currentText(), QStringLiteral("en-US"));
        QCOMPARE(push.label("draftMarket"), QStringLiteral("\U0001F1FA\U0001F1F8 draft"));
        // "Sunset Photo" is 12 characters of the title's 30.
        QCOMPARE(push.status(PushField::title), QStringLiteral("12/30"));
        auto* current = child<ValueLine>(push.row(PushField::subtitle), QStringLiteral("current"));
        QCOMPARE(current->shownText(), QStringLiteral("Edit photos"));

        push.tick(PushField::title)->click();
        // One tick gives the singular "field".
        QCOMPARE(action->text(), QStringLiteral("Push 1 field"));
        QVERIFY(action->isEnabled());
        push.tickAll({PushField::subtitle, PushField::keywords});
        QCOMPARE(action->text(), QStringLiteral("Push 3 fields"));
        // The all-three warning shows only while every field is ticked, and unticking the subtitle
        // hides it again.
        QVERIFY(push.shown("allThreeWarning"));
        push.tick(PushField::subtitle)->click();
        QCOMPARE(action->text(), QStringLiteral("Push 2 fields"));
        QVERIFY(!push.shown("allThreeWarning"));

        // Another locale: the ticks go, the rows compare with its values.
        child<QComboBox>(push.sheet.get(), QStringLiteral("locale"))->setCurrentText(QStringLiteral("de-DE"));
        QCOMPARE(push.sheet->locale(), std::string("de-DE"));
        QVERIFY(push.sheet->ticked().empty());
        QCOMPARE(action->text(), QStringLiteral("Push 0 fields"));
        // de-DE's subtitle equals the draft's, so the row is unchanged and its tick disabled.
        QCOMPARE(push.status(PushField::subtitle), QStringLiteral("unchanged"));
        QVERIFY(!push.tick(PushField::subtitle)->isEnabled());
        // An empty current keyword field reads "empty", but the draft has keywords, so the tick
        // stays enabled.
        QCOMPARE(child<ValueLine>(push.row(PushField::keywords), QStringLiteral("current"))->shownText(),
                 QStringLiteral("empty"));
        QVERIFY(push.tick(PushField::keywords)->isEnabled());
    }

    void pushOutcomes()
    {
        // What one scenario must end with: the phase, texts, error, the log rows, the one listing
        // the sheet holds afterwards, and whether restore is offered.
        struct Expected {
            Phase phase;
            QString headline; // of the result view; empty when the ready content shows
            QString footer;
            std::optional<QString> error;
            std::vector<std::tuple<std::string, std::string, std::string>> log; // field, previous, new
            ASCListing listing;
            bool canRestore;
        };
        struct Scenario {
            const char* name;
            std::function<void(MetadataFixture&)> setUp;
            std::set<PushField> ticks;
            Expected expected;
        };
        const QString writesOnly = QStringLiteral("Tessik writes only these fields, only for this locale.");
        // Each scenario runs in its own fixture, and QVERIFY2 carries its name so a failure says
        // which one.
        const std::vector<Scenario> scenarios{
            {"verified", [](MetadataFixture&) {}, {PushField::title},
             {Phase::pushed, "Written to en-US and read back.", "Confirmed against App Store Connect.", std::nullopt,
              {{"title", "Sunset", "Sunset Photo"}},
              {"en-US", "i-en-US", "v-en-US", "Sunset Photo", "Edit photos", "photo,edit"}, true}},
            {"one field different",
             [](MetadataFixture& fx) {
                 fx.connect.keep([](const std::string& field, const std::string& sent) {
                     return field == "subtitle" ? std::string("Edit in Seconds") : sent;
                 });
             },
             {PushField::title, PushField::subtitle},
             {Phase::pushed, "App Store Connect kept something different.", "Nothing else was sent.", std::nullopt,
              {{"title", "Sunset", "Sunset Photo"}, {"subtitle", "Edit photos", "Edit in Seconds"}},
              {"en-US", "i-en-US", "v-en-US", "Sunset Photo", "Edit in Seconds", "photo,edit"}, true}},
            {"read-back fails", [](MetadataFixture& fx) { fx.connect.failReadBack(true); }, {PushField::keywords},
             {Phase::pushed, "Written to en-US, but not confirmed.", "Nothing else was sent.", std::nullopt,
              {{"keywords", "photo,edit", "photo,filter"}},
              {"en-US", "i-en-US", "v-en-US", "Sunset", "Edit photos", "photo,filter"}, true}},
            {"409", [](MetadataFixture& fx) { fx.connect.failWrites("appInfoLocalizations", 409); }, {PushField::title},
             {Phase::ready, "", writesOnly, kRefused, {},
              {"en-US", "i-en-US", "v-en-US", "Sunset", "Edit photos", "photo,edit"}, false}},
            {"log write fails",
             [](MetadataFixture& fx) {
                 // An earlier push is logged; restoring it now would write its old values back.
                 logPush(fx, "en-US", {{"subtitle", "Old subtitle"}});
                 fx.app.db.write([](Database& d) {
                     d.executeScript("CREATE TEMP TRIGGER refuseLog BEFORE INSERT ON metadataPushLog "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
                 });
             },
             {PushField::title},
             {Phase::pushed, "Written to en-US and read back.", "Confirmed against App Store Connect.",
              QStringLiteral("Pushed, but the push could not be logged; restore is unavailable for it."),
              {{"subtitle", "Old subtitle", "new Old subtitle"}},
              {"en-US", "i-en-US", "v-en-US", "Sunset Photo", "Edit photos", "photo,edit"}, false}},
            {"partial push", [](MetadataFixture& fx) { fx.connect.failWrites("appInfoLocalizations", 409); },
             {PushField::title, PushField::keywords},
             {Phase::ready, "", writesOnly, kPartial, {{"keywords", "photo,edit", "photo,filter"}},
              {"en-US", "i-en-US", "v-en-US", "Sunset", "Edit photos", "photo,filter"}, true}},
        };

        for (const Scenario& scenario : scenarios) {
            const QByteArray name(scenario.name);
            MetadataFixture fx;
            fx.saveKey();
            seedUS(fx);
            scenario.setUp(fx);
            Push push(fx, draftFor(fx));
            QVERIFY2(push.waitFor(Phase::ready), name);
            push.tickAll(scenario.ticks);
            push.button("pushButton")->click();
            // The phase turns to pushing before click() returns.
            QVERIFY2(push.sheet->phase() == Phase::pushing, name);
            const Expected& want = scenario.expected;
            QVERIFY2(QTest::qWaitFor([&] { return push.sheet->phase() != Phase::pushing; }), name);

            QVERIFY2(push.sheet->phase() == want.phase, name);
            if (!want.headline.isEmpty())
                QVERIFY2(push.label("headline") == want.headline, name);
            QVERIFY2(push.label("footerNote") == want.footer, name);
            QVERIFY2(push.sheet->error() == want.error, name);
            if (want.error) {
                // The error line sits in the result view after a push and in the ready view after
                // a failure.
                const char* line = want.phase == Phase::pushed ? "resultError" : "readyError";
                QVERIFY2(push.shown(line), name);
                QVERIFY2(child<SymbolLine>(push.sheet.get(), QLatin1String(line))->text() == *want.error, name);
            }
            // None of these errors is mended in the settings window.
            QVERIFY2(!push.button("readyOpenSettings")->isVisible() && !push.button("resultOpenSettings")->isVisible(),
                     name);
            std::vector<std::tuple<std::string, std::string, std::string>> log;
            std::set<TimePoint> times;
            for (const MetadataPushLog& row : fx.logRows()) {
                log.emplace_back(row.field, row.previousValue, row.newValue);
                times.insert(row.pushedAt);
                QVERIFY2(row.locale == "en-US" && row.appID == fx.appID, name);
            }
            QVERIFY2(log == want.log, name);
            // The stepping clock moves on at every reading, so a single shared time shows the push
            // read the clock once for all its rows.
            QVERIFY2(times.size() <= 1, name); // the rows of one push share its time
            QVERIFY2(push.sheet->listings().size() == 1 && push.sheet->listings()[0] == want.listing, name);
            QVERIFY2(push.sheet->canRestore() == want.canRestore, name);
            if (want.phase == Phase::pushed) {
                QVERIFY2(push.button("close")->text() == "Done", name);
                QVERIFY2(push.shown("restoreButton") && !push.shown("pushButton"), name);
                QVERIFY2(push.button("restoreButton")->isEnabled() == want.canRestore, name);
            } else {
                // A failed push leaves the ticks of what is still to send, ready to try again.
                QVERIFY2(push.shown("pushButton") && push.button("pushButton")->isEnabled(), name);
                // In both ready outcomes only the title was left unsent: the 409 case ticked only
                // it, and the partial case had the keyword field written.
                QVERIFY2(push.sheet->ticked() == std::set<PushField>{PushField::title}, name);
                // The last-push card shows only when the database holds a logged push.
                QVERIFY2(push.shown("lastPushCard") == !want.log.empty(), name);
            }
        }
    }

    // The result, or the refusal after a field went out, names the locale written to, whatever the
    // picker was turned to meanwhile.
    void aLocaleChosenDuringThePushLeavesTheOutcomeAlone_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addRow("written") << false;
        QTest::addRow("title refused after the keyword field") << true;
    }

    void aLocaleChosenDuringThePushLeavesTheOutcomeAlone()
    {
        QFETCH(bool, refused);
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        fx.connect.addLocale("de-DE", {"Sonnenuntergang", "Fotos", "foto"});
        if (refused)
            fx.connect.failWrites("appInfoLocalizations", 409);
        std::promise<void> release;
        // Held before the sheet is built. The listing reads still get through, since the sheet
        // reaches ready, and only the push waits.
        fx.connect.holdWrites(release.get_future().share());
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        push.tickAll(refused ? std::set{PushField::title, PushField::keywords} : std::set{PushField::title});
        push.button("pushButton")->click();
        QCOMPARE(push.sheet->phase(), Phase::pushing);
        // Turning the picker during the push changes the sheet's locale, but must not redirect the
        // push.
        child<QComboBox>(push.sheet.get(), QStringLiteral("locale"))->setCurrentText(QStringLiteral("de-DE"));
        QCOMPARE(push.sheet->locale(), std::string("de-DE"));
        release.set_value();

        QVERIFY(QTest::qWaitFor([&] { return push.sheet->phase() != Phase::pushing; }));
        // de-DE keeps its title, and the one log row names en-US.
        QCOMPARE(fx.connect.values("de-DE").name, std::string("Sonnenuntergang"));
        QCOMPARE(fx.logRows().size(), std::size_t(1));
        QCOMPARE(fx.logRows()[0].locale, std::string("en-US"));
        if (refused) {
            QCOMPARE(push.sheet->phase(), Phase::ready);
            QCOMPARE(push.sheet->error(), std::optional<QString>(kPartial));
        } else {
            QCOMPARE(push.sheet->phase(), Phase::pushed);
            QCOMPARE(push.label("headline"), QStringLiteral("Written to en-US and read back."));
            QCOMPARE(fx.connect.values("en-US").name, std::string("Sunset Photo"));
        }
    }

    // Which of the fields sent reached App Store Connect, after the reason.
    void partialPushText_data()
    {
        QTest::addColumn<std::set<PushField>>("sent");
        QTest::addColumn<std::set<PushField>>("written");
        QTest::addColumn<QString>("text");
        QTest::addRow("keywords, not the title")
            << std::set{PushField::title, PushField::keywords} << std::set{PushField::keywords} << kPartial;
        QTest::addRow("keywords, not title and subtitle")
            << std::set{PushField::title, PushField::subtitle, PushField::keywords} << std::set{PushField::keywords}
            << kRefused + QStringLiteral(" Keyword field written to en-US; Title and Subtitle not written.");
    }

    void partialPushText()
    {
        QFETCH(std::set<PushField>, sent);
        QFETCH(std::set<PushField>, written);
        QFETCH(QString, text);
        // The fields are named in a fixed order after the reason: the Keyword field written, then
        // Title and Subtitle as not written.
        const ASCMetadataPush push = ascPush(sent, MetadataDraft{1, "us", "T", "S", "k"});
        ASCFieldValues values;
        // Only the fields present in values count as written.
        for (PushField field : written)
            values[field] = "sent";
        QCOMPARE(MetadataPushSheet::partialPushText(kRefused.toStdString(), push, values, "en-US"), text);
    }

    void oneFieldDifferentShowsWhatWasKept()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        // The fake keeps an empty subtitle, so exactly one mismatch box appears, for the subtitle.
        fx.connect.keep([](const std::string& field, const std::string& sent) {
            return field == "subtitle" ? std::string() : sent;
        });
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        push.tickAll({PushField::title, PushField::subtitle});
        push.sheet->pushTicked();
        QVERIFY(push.waitFor(Phase::pushed));
        const auto boxes = push.sheet->findChildren<QWidget*>(QStringLiteral("mismatch"));
        QCOMPARE(boxes.size(), 1);
        const auto lines = boxes[0]->findChildren<ValueLine*>();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->label(), QStringLiteral("Tessik sent"));
        QCOMPARE(lines[0]->shownText(), QStringLiteral("Edit in seconds"));
        QCOMPARE(lines[1]->label(), QStringLiteral("App Store Connect"));
        // An empty kept value reads "empty".
        QCOMPARE(lines[1]->shownText(), QStringLiteral("empty"));
    }

    void restoringTwiceRoundTrips()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        const FakeAppStoreConnect::Localization before{"Sunset", "Edit photos", "photo,edit"};
        const FakeAppStoreConnect::Localization pushed{"Sunset Photo", "Edit photos", "photo,filter"};
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        // The first push changes the title and keywords, and the subtitle stays as it was.
        push.tickAll({PushField::title, PushField::keywords});
        push.sheet->pushTicked();
        QVERIFY(push.waitFor(Phase::pushed));
        QCOMPARE(fx.connect.values("en-US"), pushed);

        push.button("restoreButton")->click();
        // The restore turns the phase to pushing before click() returns, while the earlier outcome
        // stays on screen.
        QCOMPARE(push.sheet->phase(), Phase::pushing);
        // The outcome stays on screen meanwhile; only Done is available.
        QCOMPARE(push.label("headline"), QStringLiteral("Written to en-US and read back."));
        QVERIFY(!push.button("restoreButton")->isEnabled());
        QVERIFY(push.button("close")->isEnabled());
        QVERIFY(push.waitFor(Phase::pushed));
        QCOMPARE(fx.connect.values("en-US"), before);
        // The restore is logged as a push of its own, two rows, and its title row's previous value
        // is what the first push wrote.
        QCOMPARE(push.sheet->lastPush().size(), std::size_t(2));
        QCOMPARE(push.sheet->lastPush()[0].previousValue, std::string("Sunset Photo"));

        push.button("restoreButton")->click();
        // The phase is already pushed before this click, so the sixth log row (two per push) is
        // what shows the second restore has finished.
        QVERIFY(QTest::qWaitFor([&] { return push.sheet->phase() == Phase::pushed && fx.logRows().size() == 6; }));
        QCOMPARE(fx.connect.values("en-US"), pushed);
        QCOMPARE(push.sheet->listings()[0].name, std::string("Sunset Photo"));
        QVERIFY(push.sheet->canRestore());
    }

    void restoringFromTheCardTakesTheLoggedLocale()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        fx.connect.addLocale("de-DE", {"Neu", "", ""});
        // The logged locale, de-DE, differs from the en-US the sheet picks for "us", and one
        // logged field has a key of no known field.
        logPush(fx, "de-DE", {{"title", "Alt"}, {"promoText", "Sommer"}});
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        QVERIFY(push.shown("lastPushCard"));
        QCOMPARE(push.label("lastPushLocale"), QStringLiteral("de-DE. Restore writes the previous values back."));
        const auto rows = push.sheet->findChildren<ValueLine*>(QStringLiteral("lastPushRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->label(), QStringLiteral("Title"));
        QCOMPARE(rows[0]->shownText(), QStringLiteral("Alt"));
        QCOMPARE(rows[1]->label(), QStringLiteral("promoText")); // a key of no known field, as stored

        push.tick(PushField::title)->click();
        // Card restore turns the sheet to the logged locale and clears the tick set just before.
        push.button("cardRestore")->click();
        QCOMPARE(push.sheet->locale(), std::string("de-DE"));
        QVERIFY(push.sheet->ticked().empty());
        QVERIFY(push.waitFor(Phase::pushed));
        QCOMPARE(fx.connect.values("de-DE").name, std::string("Alt"));
        QCOMPARE(push.label("headline"), QStringLiteral("Written to de-DE and read back."));
    }

    // The card's time reads in the user's locale, with its own order of day, month and year.
    void lastPushDateFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en_US") << "en_US" << "Dec 17, 2024, 11:00 PM";
        QTest::newRow("de_DE") << "de_DE" << "17. Dez. 2024, 23:00";
    }

    void lastPushDateFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        // The TZ value and whether it was set at all are kept, so the environment can be put back
        // exactly, including unset.
        const QByteArray zone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QLocale previous;
        qputenv("TZ", "UTC");
        // tzset makes the C library reread TZ, so times are shown in UTC.
        tzset();
        QLocale::setDefault(QLocale(locale));
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        // Logged one hour before the stepping clock's first reading, which in UTC is the time the
        // rows expect.
        logPush(fx, "en-US", {{"title", "Sunset"}});
        Push push(fx, draftFor(fx));
        const bool ready = push.waitFor(Phase::ready);
        const QString date = ready ? push.label("lastPushDate") : QString();
        // The locale and zone are put back before any check, because a failing QVERIFY returns
        // from the function and would leave them changed for the later tests.
        QLocale::setDefault(previous);
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
        QVERIFY(ready);
        QCOMPARE(date, shown);
    }

    void restoreWithoutItsListingSaysSo()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        // No fr-FR listing is loaded, so the card's Restore starts disabled.
        logPush(fx, "fr-FR", {{"title", "Coucher"}});
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        QVERIFY(!push.button("cardRestore")->isEnabled());
        // Called directly, restore reports the missing listing, stays ready and sends no patch.
        push.sheet->restore();
        QCOMPARE(push.sheet->error(), std::optional<QString>(QStringLiteral("No editable listing to restore.")));
        QCOMPARE(push.sheet->phase(), Phase::ready);
        QVERIFY(fx.connect.patches().empty());
    }

    void thePushFinishesAndLogsWhenTheSheetClosesMidway()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        std::promise<void> release;
        fx.connect.holdWrites(release.get_future().share());
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        push.tick(PushField::title)->click();
        push.button("pushButton")->click();
        // The five requests are the four listing reads and the held write, so the push is underway
        // when the sheet closes.
        QVERIFY(QTest::qWaitFor([&] { return fx.connect.http->requestCount() >= 5; })); // listings + the write
        QVERIFY(push.button("close")->isEnabled());
        push.button("close")->click();
        // The sheet is destroyed while its write is held. The write, the read-back and the log
        // then finish without it.
        push.sheet.reset();
        release.set_value();

        // QTRY_COMPARE polls until the log row lands.
        QTRY_COMPARE(fx.logRows().size(), std::size_t(1));
        QCOMPARE(fx.logRows()[0].newValue, std::string("Sunset Photo"));
        QCOMPARE(fx.connect.values("en-US").name, std::string("Sunset Photo"));
    }

    // A push cut short after the keyword field went out logs that field all the same, so the last
    // push can still put its old value back, and says what it wrote.
    void aPushCancelledAfterItsFirstFieldLogsIt()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        // Writes to the app-info localizations are cancelled, so the title is cut short after the
        // keyword field has gone out.
        fx.connect.cancelWrites("appInfoLocalizations");
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        push.tickAll({PushField::title, PushField::keywords});
        push.button("pushButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return push.sheet->phase() != Phase::pushing; }));

        QCOMPARE(push.sheet->phase(), Phase::ready);
        const std::vector<MetadataPushLog> rows = fx.logRows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].field, std::string("keywords"));
        QCOMPARE(rows[0].previousValue, std::string("photo,edit"));
        QCOMPARE(rows[0].newValue, std::string("photo,filter"));
        QVERIFY(push.sheet->canRestore());
        // The unsent title stays ticked, ready to try again.
        QCOMPARE(push.sheet->ticked(), std::set<PushField>{PushField::title});
        QCOMPARE(push.sheet->error(),
                 std::optional<QString>(
                     QStringLiteral("The push was cancelled. Keyword field written to en-US; Title not written.")));
    }

    void aKeyRemovedBeforeThePushIsReported()
    {
        MetadataFixture fx;
        fx.saveKey();
        seedUS(fx);
        Push push(fx, draftFor(fx));
        QVERIFY(push.waitFor(Phase::ready));
        // The key is deleted after loading, so the push itself finds it missing.
        fx.context.secrets->deleteASCCredentials();
        push.tick(PushField::title)->click();
        push.button("pushButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return push.sheet->phase() != Phase::pushing; }));
        QCOMPARE(push.sheet->phase(), Phase::ready);
        QCOMPARE(push.sheet->error(), std::optional<QString>(kConnectFirst));
        QVERIFY(push.shown("readyError"));
        QVERIFY(push.button("readyOpenSettings")->isVisible());
        QCOMPARE(push.sheet->ticked(), std::set<PushField>{PushField::title});
        // The push stops before sending any write, and the tick is kept.
        QVERIFY(fx.connect.patches().empty());
    }
};

// Creates the application and runs every private slot of the test class in turn.
QTEST_MAIN(MetadataPushSheetTest)
#include "MetadataPushSheetTest.moc"
