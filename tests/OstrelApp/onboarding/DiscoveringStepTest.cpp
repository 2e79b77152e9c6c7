/*
 * Tests the onboarding page that follows keyword discovery. Each case seeds the test database
 * through track, sets the fake engine's discovery entries and builds the page inside a Step
 * wrapper. Step reads the page's labels and visibility by object name. The page is judged on two
 * things: whether the engine holds an entry under this app's own id, and which of the app's
 * keywords rank in their newest check. QTRY waits give the page time to catch up with its reads,
 * while plain checks after setState need the page to react at once.
 */
#include "OstrelApp/onboarding/DiscoveringStep.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/settings/ProminentButton.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QLabel>
#include <QTest>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::TestAppContext;

// Lets data rows and QFETCH carry an optional progress, where an empty value stands for an engine
// with no entry for the app.
Q_DECLARE_METATYPE(std::optional<ostrel::DiscoveryProgress>)

namespace {

// A keyword of the app with checks of it, oldest first (nullopt: checked, not in the top 200).
void track(TestAppContext& app, std::int64_t appID, const std::string& text, std::vector<std::optional<int>> ranks,
           const std::string& storefront = "us")
{
    // Every insert runs inside one write. The snapshots point at the keyword through the id read
    // back from keyword after its insert.
    app.db.write([&](Database& d) {
        Keyword keyword;
        keyword.appID = appID;
        keyword.text = text;
        keyword.storefront = storefront;
        insert(d, keyword);
        // Checks start 24 × 365 × 54 = 473,040 hours after the clock's epoch and come one hour
        // apart, so the last element of ranks is the newest check.
        TimePoint at{std::chrono::hours(24 * 365 * 54)};
        for (const auto& rank : ranks) {
            // Carries the keyword id, the app id, the rank (nullopt when unranked) and the time of
            // the check.
            RankSnapshot snapshot{std::nullopt, *keyword.id, appID, rank, at};
            insert(d, snapshot);
            at += std::chrono::hours(1);
        }
    });
}

// Wraps the page for lookups by object name. Each helper dereferences findChild's result, so a
// renamed child makes the test fail hard rather than compare.
struct Step {
    // The page is shown at once, because isVisible stays false for widgets whose window was never
    // shown.
    Step(TestAppContext& app, const TrackedApp& tracked) : step(app.context(), tracked) { step.show(); }

    QString text(const char* name) const { return step.findChild<QLabel*>(QLatin1String(name))->text(); }
    bool shows(const char* name) const { return step.findChild<QWidget*>(QLatin1String(name))->isVisible(); }
    // Collects the keywordText of each foundRow in the order findChildren returns them, and the
    // tests compare that as the listed order.
    QStringList rows() const
    {
        QStringList texts;
        for (QWidget* row : step.findChildren<QWidget*>(QStringLiteral("foundRow")))
            texts << row->findChild<QLabel*>(QStringLiteral("keywordText"))->text();
        return texts;
    }

    DiscoveringStep step;
};

} // namespace

class DiscoveringStepTest : public QObject {
    Q_OBJECT
private slots:
    // The engine's entry drives the page: reading, checking, then found or nothing found.
    void statusFollowsTheEngine_data()
    {
        // When entry is nullopt, the engine has no entry for this app and discovery has ended.
        // barValue and barTotal are checked only while an entry exists, and symbol only once it is
        // gone.
        QTest::addColumn<std::optional<DiscoveryProgress>>("entry");
        QTest::addColumn<int>("ranked");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("barValue");
        QTest::addColumn<int>("barTotal");
        QTest::addColumn<QString>("symbol");

        const auto running = [](int checked, int total) { return std::optional(DiscoveryProgress{checked, total}); };
        // A total of zero reads as the listing being read, and the bar shows 0 of 1 rather than 0
        // of 0.
        QTest::addRow("requested") << running(0, 0) << 0 << "Reading your App Store listing\u2026" << 0 << 1 << "";
        QTest::addRow("checking") << running(12, 40) << 2 << "Checking 12 of 40 keywords on the App Store\u2026" << 12
                                  << 40 << "";
        // The ended rows cover the plural, the singular and the empty outcome. Each needs its own
        // line and symbol.
        QTest::addRow("ended, two") << std::optional<DiscoveryProgress>() << 2 << "Found 2 keywords you rank for" << 0
                                    << 0 << "checkmark.circle.fill";
        QTest::addRow("ended, one") << std::optional<DiscoveryProgress>() << 1 << "Found 1 keyword you rank for" << 0
                                    << 0 << "checkmark.circle.fill";
        QTest::addRow("ended, none") << std::optional<DiscoveryProgress>() << 0
                                     << "No top-200 rankings yet; add keywords later" << 0 << 0 << "magnifyingglass";
    }

    void statusFollowsTheEngine()
    {
        QFETCH(std::optional<DiscoveryProgress>, entry);
        QFETCH(int, ranked);
        QFETCH(QString, line);
        QFETCH(int, barValue);
        QFETCH(int, barTotal);
        QFETCH(QString, symbol);
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 10);
        // Ranked keywords get ranks 3, 4, … in turn. One keyword whose only check is unranked must
        // never count toward found.
        for (int i = 0; i < ranked; ++i)
            track(app, *mine.id, "word " + std::to_string(i), {i + 3});
        track(app, *mine.id, "unranked", {std::nullopt});
        // Another app's entry is not this page's business.
        EngineState state;
        // In the ended rows this other app's running entry is still present, yet the page must not
        // count as discovering.
        state.discovery[*mine.id + 100] = DiscoveryProgress{1, 2};
        if (entry)
            state.discovery[*mine.id] = *entry;
        app.engine.setState(state);

        Step s(app, mine);
        // Waits, because the found list may fill only after the page is built.
        QTRY_COMPARE(s.step.found().size(), std::size_t(ranked));
        QCOMPARE(s.step.isDiscovering(), entry.has_value());
        // Continue stays hidden for as long as the engine holds an entry for the app.
        QCOMPARE(s.shows("continue"), !entry.has_value());
        if (entry) {
            QCOMPARE(s.text("progressLine"), line);
            QCOMPARE(s.step.barValue(), barValue);
            QCOMPARE(s.step.barTotal(), barTotal);
        } else {
            QCOMPARE(s.text("outcomeLine"), line);
            QCOMPARE(s.step.findChild<SymbolLabel*>()->symbol(), symbol);
        }
        // Found rows show under the bar while discovery still runs.
        QCOMPARE(s.shows("foundList"), ranked > 0);

        // The moment the engine drops the entry, the page offers to go on.
        app.engine.setState({});
        // Checked without waiting, so the page must update within setState itself.
        QVERIFY(s.shows("continue"));
        QVERIFY(s.shows("outcomeLine") && !s.shows("progressLine"));
    }

    // The page lists at most seven rows, and any rest goes into one line. For example, 8 ranked
    // gives "+ 1 more" and 20 gives "+ 13 more".
    void closingLine_data()
    {
        QTest::addColumn<int>("ranked");
        QTest::addColumn<QString>("more"); // empty: no line
        QTest::addRow("7") << 7 << "";
        QTest::addRow("8") << 8 << "+ 1 more";
        QTest::addRow("20") << 20 << "+ 13 more";
    }

    void closingLine()
    {
        QFETCH(int, ranked);
        QFETCH(QString, more);
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 10);
        for (int i = 0; i < ranked; ++i)
            track(app, *mine.id, QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), {ranked - i});
        Step s(app, mine);
        QTRY_COMPARE(s.step.found().size(), std::size_t(ranked));
        // The row count is capped at seven, even while found holds every ranked keyword.
        QCOMPARE(s.rows().size(), std::min(ranked, 7));
        QCOMPARE(s.rows().front(), QStringLiteral("k%1").arg(ranked - 1, 2, 10, QLatin1Char('0'))); // rank 1 first
        QCOMPARE(s.shows("moreLine"), !more.isEmpty());
        if (!more.isEmpty())
            QCOMPARE(s.text("moreLine"), more);
    }

    // Best rank first; ties keep the read's case-insensitive order; only the newest check counts;
    // a keyword ranked in two markets is listed twice. The list grows while the page is open.
    void foundRowsAndTheirOrder()
    {
        TestAppContext app;
        const TrackedApp mine = app.addApp("Mine", true, 10);
        const TrackedApp rival = app.addApp("Rival", false, 11);
        track(app, *mine.id, "beta", {5});
        track(app, *mine.id, "Alpha", {5});
        track(app, *mine.id, "gamma", {2});
        track(app, *mine.id, "dropped out", {1, std::nullopt});
        track(app, *mine.id, "came back", {std::nullopt, 9});
        track(app, *mine.id, "gamma", {7}, "de");
        track(app, *rival.id, "rival only", {1});
        Step s(app, mine);
        // Traced: gamma in us at 2, then Alpha and beta tied at 5 in case-insensitive order, then
        // gamma in de at 7, then "came back" at 9. "dropped out" is missing because its newest
        // check is unranked, and "rival only" belongs to another app.
        QTRY_COMPARE(s.rows(), (QStringList{"gamma", "Alpha", "beta", "gamma", "came back"}));

        // Added after the page is open. At rank 1 it must move to the front without the page being
        // rebuilt.
        track(app, *mine.id, "fresh", {1});
        QTRY_COMPARE(s.rows().front(), QStringLiteral("fresh"));
        // findChild returns the first keywordRank label it finds, which is expected to sit in the
        // front row for "fresh".
        QCOMPARE(s.step.findChild<QLabel*>(QStringLiteral("keywordRank"))->text(), QStringLiteral("#1"));
    }

    // An app without an id never counts as running and has nothing to list.
    void anAppWithoutIDEndsAtOnce()
    {
        TestAppContext app;
        EngineState state;
        // Even with an entry present under -1, a page for an app with no id must not count as
        // running.
        state.discovery[-1] = DiscoveryProgress{0, 0};
        app.engine.setState(state);
        TrackedApp unsaved{std::nullopt, 10, "Unsaved", true};
        Step s(app, unsaved);
        QVERIFY(!s.step.isDiscovering());
        QVERIFY(s.shows("continue"));
        QCOMPARE(s.text("outcomeLine"), QStringLiteral("No top-200 rankings yet; add keywords later"));
    }
};

// QTEST_MAIN supplies main. The .moc include is needed because the Q_OBJECT test class lives in
// this .cpp file.
QTEST_MAIN(DiscoveringStepTest)
#include "DiscoveringStepTest.moc"
