/*
 * Qt Test cases for the keyword table model, read back through its display, tooltip and custom
 * roles. Most cases seed a finance app with the fixture, load it into a KeywordScreen and wait for
 * the controller before reading the model. The cases check every cell and tooltip of the loaded
 * rows. They check that a rating change redraws one whole row with no reset, while a search that
 * lists other rows resets the model. They check that rank series are read only when a sparkline is
 * first asked for and again after a new rank is stored. The last case fills a bare model by hand
 * and checks that translations reach the keyword cell.
 */
#include "OstrelApp/keywords/KeywordTableModel.h"

#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <array>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

using Row = std::array<QString, kKeywordColumnCount>;

// Gathers the display text of every column of one row, so a whole row is compared in one QCOMPARE
// and a failure prints all of its cells.
Row displayed(const KeywordTableModel& model, int row)
{
    Row texts;
    for (int c = 0; c < kKeywordColumnCount; ++c)
        texts[std::size_t(c)] = model.index(row, c).data().toString();
    return texts;
}

// Reads the tooltip role of one cell; a cell with no tooltip comes back as an empty QString.
QString tip(const KeywordTableModel& model, int row, KeywordColumn column)
{
    return model.index(row, int(column)).data(Qt::ToolTipRole).toString();
}

// The store cell text that every seeded "us" row shows.
const QString us = QStringLiteral("🇺🇸 US");

} // namespace

class KeywordTableModelTest : public QObject {
    Q_OBJECT
private slots:
    void everyCellOfASeededApp()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreen screen(app.context());
        screen.setAppID(f.app.id);
        // The model is read only after this wait, so the rows compared below are the loaded ones.
        QVERIFY(waitForLoad(screen.controller(), f.app));
        const KeywordTableModel& model = *screen.model();

        // The "us" rows in keyword order; figures worked out from the fixture by hand. The trend
        // column reads "—" until a row's series is read.
        QCOMPARE(model.rowCount(), 9);
        // The value column is popularity × relevance ÷ difficulty, rounded for display. For "bill
        // reminder" that is 4 × 2 ÷ 7 ≈ 1.14, shown as "1.1", and for "budget app" it is 5 × 4 ÷ 8
        // = 2.5. "finance" lacks a difficulty, so its value is a dash.
        const Row expected[] = {
            {"bill reminder", us, "#15", "—", "—", "4", "7", "2", "1.1", "$100.00", "—", "1", "—", "Overpaying"},
            {"budget app", us, "200+", "—", "—", "5", "8", "4", "2.5", "$0.00", "—", "0", "—", "Bid opportunity"},
            {"budget planner", us, "#14", "4", "—", "3", "4", "4", "3", "$150.00", "$107.14", "30", "$2.40",
             "Losing money"},
            {"expense tracker", us, "#8", "1", "—", "3", "3", "5", "5", "$30.00", "$42.86", "30", "—", "Double down"},
            {"finance", us, "#5", "—", "—", "2", "—", "4", "—", "$0.00", "—", "0", "—", "OK"},
            {"money manager", us, "#2", "—", "—", "4", "6", "5", "3.3", "$10.00", "—", "10", "$1.20", "Cannibalizing"},
            {"new keyword", us, "—", "—", "—", "—", "—", "—", "—", "$0.00", "—", "0", "—", "Collecting"},
            {"receipt scanner", us, "#25", "—", "—", "2", "5", "—", "—", "$45.00", "—", "0", "—", "Money pit"},
            {"savings goal", us, "#12", "8", "—", "3", "2", "—", "—", "$10.00", "—", "10", "—", "Double down"},
        };
        // Each row is checked against its expected texts in the order the model lists them.
        for (int row = 0; row < 9; ++row)
            QCOMPARE(displayed(model, row), expected[row]);

        // Tooltips, where a cell has one.
        QCOMPARE(tip(model, 0, KeywordColumn::keyword), QString()); // no translation
        QCOMPARE(tip(model, 0, KeywordColumn::store), QStringLiteral("United States"));
        QCOMPARE(tip(model, 0, KeywordColumn::popularity), QStringLiteral("Apple search popularity 4/5"));
        QCOMPARE(tip(model, 0, KeywordColumn::difficulty),
                 QStringLiteral("Keyword difficulty 7/10: strength of the current top 10"));
        QCOMPARE(tip(model, 0, KeywordColumn::relevance), QStringLiteral("Relevance 2/5: Somewhat relevant"));
        QCOMPARE(tip(model, 0, KeywordColumn::value),
                 QStringLiteral("Keyword value 1.1 = popularity × relevance ÷ difficulty"));
        // The tooltip keeps one decimal even where the cell shows a whole number: row 3 reads "5"
        // in the cell and "5.0" in the tip.
        QCOMPARE(tip(model, 3, KeywordColumn::value),
                 QStringLiteral("Keyword value 5.0 = popularity × relevance ÷ difficulty"));
        // Row 6, "new keyword", has no figures yet. It gets no popularity tip, a prompt to set
        // relevance, and an explanation for its missing value.
        QCOMPARE(tip(model, 6, KeywordColumn::popularity), QString());
        QCOMPARE(tip(model, 6, KeywordColumn::relevance), QStringLiteral("Set relevance (5 = north star … 1 = low)"));
        QCOMPARE(tip(model, 6, KeywordColumn::value),
                 QStringLiteral("Needs popularity, relevance and difficulty to compute"));
        QCOMPARE(tip(model, 2, KeywordColumn::spend), QString());

        // Raw values and symbols beside the texts.
        QCOMPARE(model.index(2, int(KeywordColumn::delta)).data(KeywordTableModel::SymbolRole).toString(),
                 QStringLiteral("arrowtriangle.up.fill"));
        QCOMPARE(model.index(2, int(KeywordColumn::verdict)).data(KeywordTableModel::VerdictKeyRole).toString(),
                 QStringLiteral("losing_money"));
        // The raw role holds the unrounded revenue behind the "$107.14" text. Only its first eight
        // characters are compared, so later float digits do not matter.
        QCOMPARE(model.index(2, int(KeywordColumn::revenue)).data(KeywordTableModel::RawValueRole).toString().left(8),
                 QStringLiteral("107.1428"));
        QCOMPARE(model.rowOf(f.id("budget planner")), std::optional<int>(2));
        // A keyword of the "de" store is not among the listed rows, so rowOf gives no row.
        QCOMPARE(model.rowOf(f.id("haushaltsbuch", "de")), std::nullopt);

        // A competitor: the same columns, a dash for the verdict.
        screen.setAppID(f.competitor.id);
        QVERIFY(waitForLoad(screen.controller(), f.competitor));
        QCOMPARE(model.rowCount(), 3);
        // Competitor rows show a dash for the verdict and have an empty verdict key.
        QCOMPARE(model.index(0, int(KeywordColumn::verdict)).data().toString(), QStringLiteral("—"));
        QCOMPARE(model.index(0, int(KeywordColumn::verdict)).data(KeywordTableModel::VerdictKeyRole).toString(),
                 QString());
    }

    void updatesInPlaceWhenTheSameRowsStay()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreen screen(app.context());
        screen.setAppID(f.app.id);
        QVERIFY(waitForLoad(screen.controller(), f.app));
        KeywordTableModel& model = *screen.model();
        // Both spies start after the load, so they count only what the steps below cause.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        // A new rating changes one row: no reset, that row (and the trend marks) redrawn.
        screen.controller().setRelevance(f.id("finance"), 5);
        // QTRY_COMPARE retries until row 4, "finance", shows the new rating.
        QTRY_COMPARE(model.index(4, int(KeywordColumn::relevance)).data().toString(), QStringLiteral("5"));
        QCOMPARE(resets.size(), 0);
        // Only dataChanged signals spanning the first to the last column count as a row redraw;
        // narrower signals, such as those for trend marks, are ignored here.
        const auto rowsTouched = [&] {
            std::set<int> rows;
            for (const auto& args : changes) {
                const auto from = args[0].toModelIndex();
                const auto to = args[1].toModelIndex();
                if (from.column() == 0 && to.column() == kKeywordColumnCount - 1)
                    for (int r = from.row(); r <= to.row(); ++r)
                        rows.insert(r);
            }
            return rows;
        };
        QCOMPARE(rowsTouched(), std::set<int>{4});

        // Other rows listed: one reset.
        screen.controller().setSearch(QStringLiteral("budget"));
        // "budget" matches "budget app" and "budget planner", so the listed rows change: one reset
        // and two rows.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 2);
    }

    void trendsLoadLazilyAndFollowNewChecks()
    {
        TestAppContext app;
        const FinanceApp f = seedFinanceApp(app);
        KeywordScreen screen(app.context());
        screen.setAppID(f.app.id);
        QVERIFY(waitForLoad(screen.controller(), f.app));
        KeywordTableModel& model = *screen.model();
        const std::int64_t id = f.id("budget planner");
        const int row = *model.rowOf(id);
        // No series is held before any sparkline has been asked for.
        QCOMPARE(model.rankSeries(id), nullptr);

        // Asking for the cell reads the series (18 then 14: a line, not a dash).
        QSignalSpy loaded(&model, &KeywordTableModel::rankSeriesLoaded);
        // The first request starts a read whose end is signalled by rankSeriesLoaded.
        model.sparkline(row);
        QVERIFY(loaded.wait());
        QCOMPARE(model.rankSeries(id)->size(), std::size_t(2));
        // With the series loaded, the trend cell has no text, since the line is drawn instead of
        // the dash.
        QCOMPARE(model.index(row, int(KeywordColumn::trend)).data().toString(), QString());
        QCOMPARE(model.sparkline(row).ranks, (std::vector<std::optional<int>>{18, 14}));
        loaded.clear();
        model.sparkline(row);
        QCoreApplication::processEvents();
        // A second request for a series already held emits nothing.
        QVERIFY(loaded.isEmpty()); // nothing new: no second read

        // A refresh checks the keyword again: the trend line takes the new rank too.
        KeywordSeeder s{app};
        // The new snapshot has rank 6. Once the rank cell shows "#6", the next sparkline request
        // reads the series again and gets three points.
        app.db.write([&](Database& db) {
            RankSnapshot again{.keywordID = id, .appID = *f.app.id, .rank = 6, .fetchedAt = s.now};
            insert(db, again);
        });
        QTRY_COMPARE(model.index(row, int(KeywordColumn::rank)).data().toString(), QStringLiteral("#6"));
        model.sparkline(row);
        QVERIFY(loaded.wait());
        QCOMPARE(model.sparkline(row).ranks, (std::vector<std::optional<int>>{18, 14, 6}));
    }

    void translationsShowOnTheKeywordCell()
    {
        // Builds the model on an in-memory database with no screen, so rows and translations are
        // set on it directly.
        KeywordTableModel model(AppDatabase::inMemory());
        AdvisorRow row;
        row.keyword.id = 1;
        row.keyword.text = "haushaltsbuch";
        row.keyword.storefront = "de";
        model.setRows(std::make_shared<const KeywordRowsData>(KeywordRowsData::make(1, {row})), {0});
        QCOMPARE(tip(model, 0, KeywordColumn::keyword), QString());
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setTranslations({{QStringLiteral("haushaltsbuch"), QStringLiteral("household book")}});
        // Setting translations emits exactly one dataChanged.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(tip(model, 0, KeywordColumn::keyword), QStringLiteral("English: household book"));
        QCOMPARE(model.index(0, 0).data(KeywordTableModel::SymbolRole).toString(), QStringLiteral("globe"));
    }
};

// QTEST_MAIN supplies the application and main function that run these cases.
QTEST_MAIN(KeywordTableModelTest)
#include "KeywordTableModelTest.moc"
