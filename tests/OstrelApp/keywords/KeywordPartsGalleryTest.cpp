// Renders the keyword screen's sections around its table (top bar, verdict strip, market bar with
// the storefront picker, KPI cards, chart and status cards) in their main states, light and dark,
// into the build folder's gallery/ for people to look at. Nothing here compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/keywords/MarketBar.h"
#include "OstrelApp/keywords/StorefrontPicker.h"
#include "OstrelApp/keywords/VerdictStrip.h"
#include "OstrelKit/base/UtcDays.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace ostrel;
using namespace ostrel::app;
using namespace std::chrono;

namespace {

// The content column of the main window at its default size.
constexpr int kWidth = 1100 - 232 - 1;

// Shared origin for both series and for every version and push timestamp below.
const TimePoint firstDay = makeUTC(2024, 3, 1);

Decimal money(double amount)
{
    // Rounds to cents, then parses the two-decimal text, so each Decimal holds exact cents. For
    // example, 412.3 → "412.30".
    return *Decimal::parse(QString::number(std::round(amount * 100) / 100, 'f', 2).toStdString());
}

// Thirty days of a small ads budget that grows, and revenue that follows it with a lag.
std::vector<DayPoint> busySeries()
{
    // Spend is 0 for days 0–3, then a sine wave on a rising trend; day 4 gives 18 + 9·sin(4/3) +
    // 3.6 ≈ 30.35. Revenue is 2·i for the first six days, then its own lagged wave. The last field
    // cycles from 3 to 7.
    std::vector<DayPoint> days;
    for (int i = 0; i < 30; ++i) {
        const double spend = i < 4 ? 0 : 18 + 9 * std::sin(i / 3.0) + i * 0.9;
        const double revenue = i < 6 ? 2 * i : 14 + 12 * std::sin((i - 2) / 3.5) + i * 1.4;
        days.push_back({utcDayString(firstDay + hours(24 * i)), money(spend), money(revenue), 3 + i % 5});
    }
    return days;
}

std::vector<DayPoint> quietSeries()
{
    // Default-constructed amounts and a zero last field on every day: the input used for the
    // status-card pictures.
    std::vector<DayPoint> days;
    for (int i = 0; i < 30; ++i)
        days.push_back({utcDayString(firstDay + hours(24 * i)), Decimal(), Decimal(), 0});
    return days;
}

QWidget* page(QWidget* content, int width = kWidth)
{
    // The host takes ownership of content through setParent; the caller owns the host. The height
    // of 10 is only a start until fit sets the real height.
    auto* host = new QWidget;
    host->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    content->setParent(host);
    column->addWidget(content);
    host->resize(width, 10);
    return host;
}

// The page's height for its width, wrapped texts included.
void fit(QWidget* page)
{
    // Processing events first lets layouts and polish settle, so heightForWidth sees final fonts
    // and wrapped text. Processing them again applies the resize before the picture is taken.
    QApplication::processEvents();
    const int width = page->width();
    page->resize(width, page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height());
    QApplication::processEvents();
}

class KeywordPartsGalleryTest : public QObject {
    Q_OBJECT
public:
    // Every picture lands in the gallery directory, which initTestCase creates.
    QDir out = ostrel::app::test::galleryDirectory();
    // The current appearance name, passed to saveGalleryPicture so light and dark pictures are
    // kept apart.
    QString scheme;

    void save(QWidget* widget, const QString& name)
    {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // The picker is shown at the size openPicker gave it, so fit would resize it away from
        // that.
        if (!widget->inherits("ostrel::app::StorefrontPicker"))
            fit(widget);
        ostrel::app::test::saveGalleryPicture(widget, out, QStringLiteral("keywordscreen-") + name, scheme);
    }

    void hover(QWidget* widget)
    {
        // Sends a synthetic enter event at local (5, 5), mapped to window and global coordinates,
        // so the row draws its hover state without a real cursor.
        QEnterEvent enter(QPointF(5, 5), widget->mapTo(widget->window(), QPointF(5, 5)),
                          widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    }

    KeywordTopBar* topBar(bool mine, bool collecting, bool failures)
    {
        auto* bar = new KeywordTopBar;
        bar->setApp(mine ? QStringLiteral("Sleep Sounds") : QStringLiteral("Calm Waves"), mine);
        bar->setMarket("us", 7);
        EngineState state;
        state.isCollectingRanks = collecting;
        // Failures set a rank summary and both error strings together, so a single flag covers
        // every badge.
        if (failures) {
            state.lastRankSummary = CollectionSummary{17, 3};
            state.lastASAError = "Apple Ads rejected the token.";
            state.lastRevenueError = "HTTP 401: Unauthorized";
        }
        bar->setEngineState(state);
        return bar;
    }

private slots:
    // Runs after each test function, checking the pictures saved so far.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    // Fails the whole run if the gallery directory cannot be created.
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void rendersTheSections()
    {
        for (const QString& s : {QStringLiteral("light"), QStringLiteral("dark")}) {
            scheme = s;
            // Every widget built in this pass reads the forced scheme. It is reset to an empty
            // source after the loop.
            Theme::instance().setAppearanceSource([s] { return s; });

            // Top bar: badges and the spinner; a competitor at rest with a filter typed.
            std::unique_ptr<QWidget> busy(page(topBar(true, true, true)));
            save(busy.get(), QStringLiteral("topbar"));
            std::unique_ptr<QWidget> roomy(page(topBar(true, false, false)));
            save(roomy.get(), QStringLiteral("topbar-idle"));
            std::unique_ptr<QWidget> wide(page(topBar(true, true, true), 1180));
            save(wide.get(), QStringLiteral("topbar-wide"));
            // A 1152-wide window's bar beside a failure badge, for an app with a long name: the name
            // elides, the sheet buttons keep their titles.
            auto* longName = new KeywordTopBar;
            longName->setApp(QStringLiteral("Pocket Budget - Expense Tracker"), true);
            longName->setMarket("us", 9);
            EngineState failing;
            failing.lastRankSummary = CollectionSummary{17, 3};
            longName->setEngineState(failing);
            std::unique_ptr<QWidget> longPage(page(longName, 1152 - 233));
            save(longPage.get(), QStringLiteral("topbar-1152-longname"));
            KeywordTopBar* quiet = topBar(false, false, false);
            quiet->setSearch(QStringLiteral("white noise"));
            std::unique_ptr<QWidget> quietPage(page(quiet));
            save(quietPage.get(), QStringLiteral("topbar-competitor"));

            // Verdict strip with "Losing money" active.
            auto* strip = new VerdictStrip;
            strip->setMineApp(true);
            strip->setVerdicts({Verdict::cannibalization, Verdict::bidOpportunity, Verdict::bidOpportunity,
                                Verdict::moneyPit, Verdict::losingMoney, Verdict::overpaying, Verdict::doubleDown,
                                Verdict::ok});
            strip->setFilter(std::set<Verdict>{Verdict::losingMoney, Verdict::moneyPit, Verdict::overpaying});
            std::unique_ptr<QWidget> stripPage(page(strip));
            save(stripPage.get(), QStringLiteral("verdictstrip"));

            // Market bar with a selected market, a tie and a market outside the table; then the
            // picker open under its button, with a hovered row, and filtered to "us".
            auto* markets = new MarketBar;
            // "de" is selected, "de" and "fr" tie at 2, and "gb" (hovered below) is not in the
            // list.
            markets->setMarkets({{"us", 7}, {"de", 2}, {"fr", 2}, {"jp", 1}}, "de");
            std::unique_ptr<QWidget> marketsPage(page(markets));
            save(marketsPage.get(), QStringLiteral("marketbar"));
            markets->openPicker();
            QVERIFY(QTest::qWaitForWindowExposed(markets->picker()));
            hover(markets->picker()->row("gb"));
            save(markets->picker(), QStringLiteral("picker"));
            QTest::keyClicks(markets->picker()->findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("us"));
            save(markets->picker(), QStringLiteral("picker-us"));
            // keyClicks appends, so the search text becomes "uszz", which matches nothing.
            QTest::keyClicks(markets->picker()->findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("zz"));
            save(markets->picker(), QStringLiteral("picker-nomatch"));
            markets->closePicker();

            // KPI cards: each ROAS rule.
            const struct {
                const char* name;
                KpiInput input;
            } kpis[] = {
                {"kpi-connect", {money(412.3), money(0), 128, true, false}},
                {"kpi-win", {money(412.3), money(655.8), 128, true, true}},
                {"kpi-loss", {money(1234.5), money(617.25), 12345, true, true}},
                {"kpi-nospend", {money(0), money(89), 40, true, true}},
            };
            for (const auto& k : kpis) {
                auto* row = new KpiRow;
                row->setInput(k.input);
                std::unique_ptr<QWidget> rowPage(page(row));
                save(rowPage.get(), QString::fromUtf8(k.name));
            }

            // The chart with both lines, releases and pushes (two on one day); spend only; and
            // the status cards in its place when there is nothing to plot.
            SpendRevenueInput chart;
            chart.series = busySeries();
            chart.isMineApp = true;
            chart.asaConnected = true;
            chart.rcConnected = true;
            // Two releases fall on day 20 (hours 2 and 20), and a push lands on day 20 as well, so
            // markers share a day.
            chart.versions = {AppVersion{1, 1, "2.3", firstDay + hours(24 * 6 + 15)},
                              AppVersion{2, 1, "2.4", firstDay + hours(24 * 20 + 2)},
                              AppVersion{3, 1, "2.4.1", firstDay + hours(24 * 20 + 20)}};
            chart.pushDates = {firstDay + hours(24 * 13 + 9), firstDay + hours(24 * 20 + 10)};
            // A single section and page are reused for four pictures. Each setInput replaces the
            // previous state.
            auto* section = new ChartSection;
            section->setInput(chart);
            std::unique_ptr<QWidget> chartPage(page(section));
            save(chartPage.get(), QStringLiteral("chart"));

            // Without RevenueCat, the revenue line goes; the markers are cleared to show the bare
            // spend line.
            chart.rcConnected = false;
            chart.versions.clear();
            chart.pushDates.clear();
            section->setInput(chart);
            save(chartPage.get(), QStringLiteral("chart-spendonly"));

            chart.series = quietSeries();
            section->setInput(chart);
            save(chartPage.get(), QStringLiteral("statuscards"));

            // The long error wraps, and fit's heightForWidth makes the page tall enough for it.
            chart.lastASAError
                = "HTTP 401: The Apple Ads credentials were rejected. Check the client ID, team ID and key "
                  "ID in Settings, then try again.";
            chart.lastRevenueError = "RevenueCat rejected the secret key.";
            section->setInput(chart);
            save(chartPage.get(), QStringLiteral("statuscards-failed"));

            // Everything stacked as the screen does, above the table.
            auto* stack = new QWidget;
            auto* column = new QVBoxLayout(stack);
            column->setContentsMargins(0, 0, 0, 0);
            // Zero spacing stacks the sections flush, as the screen does.
            column->setSpacing(0);
            column->addWidget(topBar(true, false, true));
            auto* kpi = new KpiRow;
            kpi->setInput(kpis[1].input);
            column->addWidget(kpi);
            auto* strip2 = new VerdictStrip;
            strip2->setMineApp(true);
            strip2->setVerdicts({Verdict::bidOpportunity, Verdict::moneyPit, Verdict::doubleDown, Verdict::doubleDown});
            column->addWidget(strip2);
            auto* section2 = new ChartSection;
            SpendRevenueInput full;
            full.series = busySeries();
            full.isMineApp = true;
            full.asaConnected = full.rcConnected = true;
            full.versions = {AppVersion{1, 1, "2.4", firstDay + hours(24 * 20 + 2)}};
            full.pushDates = {firstDay + hours(24 * 13 + 9)};
            section2->setInput(full);
            column->addWidget(section2);
            auto* markets2 = new MarketBar;
            markets2->setMarkets({{"us", 7}, {"de", 2}}, "us");
            column->addWidget(markets2);
            column->addStretch(1);
            std::unique_ptr<QWidget> stackPage(page(stack));
            save(stackPage.get(), QStringLiteral("sections"));
        }
        // Restores the default appearance source so later code does not stay on the last forced
        // scheme.
        Theme::instance().setAppearanceSource({});
    }
};

} // namespace

OSTREL_GALLERY_MAIN(KeywordPartsGalleryTest)

#include "KeywordPartsGalleryTest.moc"
