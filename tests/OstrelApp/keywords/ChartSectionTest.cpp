/*
 * Tests the keyword screen's spend and revenue area. It first checks the free function statusCards
 * as a table of connection and error states. It then hosts a ChartSection in a real window, feeds
 * it SpendRevenueInput values through setInput, and reads back mode(), widget visibility, legend,
 * chart data and geometry. The last test drives fitInto with less and less room: the plot lowers
 * to its minimum, then the whole chart card hides, and status cards drop from the last one. Each
 * test builds its own window, and the only shared pieces are the series and title helpers.
 */
#include "OstrelApp/keywords/ChartSection.h"
#include "OstrelApp/keywords/SpendRevenueChart.h"
#include "OstrelApp/keywords/StatusCards.h"
#include "OstrelKit/base/UtcDays.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace ostrel;
using namespace ostrel::app;
using namespace std::chrono;

namespace {

// Shared start for generated series, so each day string and each version or push offset below is a
// whole number of days from this point.
const TimePoint march1 = makeUTC(2024, 3, 1);

// Builds 30 consecutive UTC day points from march1. All are zero except index 3, which takes the
// given spend and revenue strings; the last field is always 0. Dereferencing the parse result
// requires valid decimal text. For example, thirtyDays("0", "12") gives a revenue-only day.
std::vector<DayPoint> thirtyDays(const char* spendOnDay3 = "0", const char* revenueOnDay3 = "0")
{
    std::vector<DayPoint> days;
    for (int i = 0; i < 30; ++i)
        days.push_back({utcDayString(march1 + hours(24 * i)), *Decimal::parse(i == 3 ? spendOnDay3 : "0"),
                        *Decimal::parse(i == 3 ? revenueOnDay3 : "0"), 0});
    return days;
}

// Keeps the card titles in order, so a case checks both which cards appear and in what sequence.
QStringList titles(const std::vector<StatusCardContent>& cards)
{
    QStringList out;
    for (const auto& card : cards)
        out << card.title;
    return out;
}

} // namespace

class ChartSectionTest : public QObject {
    Q_OBJECT
private slots:
    // Each case maps to statusCards(asa connected, RevenueCat connected, Ads error, revenue
    // error). The table shows that an error turns the matching card into a "collection failed"
    // card even when that source is not connected. With nothing connected, only the RevenueCat
    // card appears.
    void statusCardsSayWhichSourceIsMissingOrFailing()
    {
        const std::optional<std::string> none;
        const struct {
            const char* name;
            bool asa, rc;
            std::optional<std::string> asaError, revenueError;
            QStringList titles;
        } cases[] = {
            {"Ads connected, RevenueCat missing",
             true,
             false,
             none,
             none,
             {"Apple Ads connected", "RevenueCat not connected"}},
            {"nothing connected", false, false, none, none, {"RevenueCat not connected"}},
            {"both connected, quiet", true, true, none, none, {"Apple Ads connected"}},
            {"Ads failing while not connected", false, true, std::string("401"), none, {"Apple Ads collection failed"}},
            {"failures win over the quiet forms",
             true,
             false,
             std::string("a"),
             std::string("b"),
             {"Apple Ads collection failed", "Revenue collection failed"}},
        };
        // The case name is the failure message, so a mismatch says which state broke.
        for (const auto& c : cases)
            QVERIFY2(titles(statusCards(c.asa, c.rc, c.asaError, c.revenueError)) == c.titles, c.name);

        // A failing Ads source with RevenueCat missing: card 0 is the failure card and card 1 is
        // the not-connected card.
        const auto cards = statusCards(false, false, std::string("HTTP 401: <b>bad key</b>"), none);
        // The error text reaches the body verbatim, markup characters included.
        QCOMPARE(cards[0].body, QStringLiteral("HTTP 401: <b>bad key</b>"));
        QCOMPARE(cards[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
        QVERIFY(cards[0].tint == Theme::Role::Caution);
        QCOMPARE(cards[1].body,
                 QStringLiteral("Revenue, ROAS, and revenue-aware verdicts stay empty until a v2 secret "
                                "key is saved. RevenueCat does not include paid App Store downloads."));
        // Only the RevenueCat not-connected card carries a connect button.
        QVERIFY(cards[1].connectButton && !cards[0].connectButton);
        // Both sources connected with an all-zero series yields a single quiet Ads card with this
        // body.
        QCOMPARE(statusCards(true, true, none, none)[0].body,
                 QStringLiteral("No spend in the last 30 days. The graph fills in as Apple serves ads."));
    }

    void sectionSwitchesBetweenChartCardsAndNothing()
    {
        // A real window with a layout makes isVisible and heights reflect actual layout. The
        // stretch under the section keeps it at its preferred height instead of filling 400
        // pixels.
        QWidget window;
        auto* section = new ChartSection(&window);
        // Laid out as the screen does, with room to spare: the plot takes its full height.
        auto* column = new QVBoxLayout(&window);
        column->addWidget(section);
        column->addStretch(1);
        window.resize(800, 400);
        window.show();
        // Counts connectRevenueRequested emissions, so the button click below can be checked.
        QSignalSpy connect(section, &ChartSection::connectRevenueRequested);

        SpendRevenueInput input;
        input.series = thirtyDays();
        input.isMineApp = true;
        input.asaConnected = true;
        // Zero spend and revenue, Ads connected, RevenueCat not: the section shows status cards,
        // not the chart.
        section->setInput(input);
        QVERIFY(section->mode() == ChartSectionMode::statusCards);
        QVERIFY(section->isVisible() && section->statusCards()->isVisible() && !section->chartCard()->isVisible());
        // Cards are looked up by key, and their parts by object name ("title",
        // "connectRevenueCat").
        QWidget* revenueCard = section->statusCards()->card(QStringLiteral("revenue"));
        QVERIFY(revenueCard && revenueCard->isVisible());
        QCOMPARE(revenueCard->findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("RevenueCat not connected"));
        auto* button = revenueCard->findChild<QAbstractButton*>(QStringLiteral("connectRevenueCat"));
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Connect RevenueCat in Settings"));
        QCOMPARE(button->toolTip(),
                 QStringLiteral("Settings \u203A RevenueCat \u2014 paste a v2 secret API key (sk_\u2026)"));
        QTest::mouseClick(button, Qt::LeftButton);
        // One click must emit exactly one request.
        QCOMPARE(connect.size(), 1);

        // Revenue alone plots only with RevenueCat; then both lines and both legend entries.
        input.series = thirtyDays("0", "12");
        // Revenue of 12 on day 3 alone still leaves status cards while RevenueCat is not
        // connected.
        section->setInput(input);
        QVERIFY(section->mode() == ChartSectionMode::statusCards);
        input.rcConnected = true;
        section->setInput(input);
        // Once RevenueCat is connected, the same series switches to the chart.
        QVERIFY(section->mode() == ChartSectionMode::chart);
        QVERIFY(section->chartCard()->isVisible() && !section->statusCards()->isVisible());
        QCOMPARE(section->legend(), QStringList({"Spend", "Revenue"}));
        QCOMPARE(section->findChild<QLabel*>(QStringLiteral("chartTitle"))->text(), QStringLiteral("Last 30 days"));
        // QTRY_COMPARE retries until the layout pass has given the plot its height.
        QTRY_COMPARE(section->chart()->height(), 150);
        // 60 points = 30 days × 2 lines (spend and revenue).
        QCOMPARE(section->chart()->data().points.size(), std::size_t(60));

        // Without RevenueCat: one line, one legend entry; releases and pushes outside the days drop.
        input.series = thirtyDays("8");
        input.rcConnected = false;
        // The first version is 4 days after march1, inside the range. The second is one second
        // before march1, outside it.
        input.versions
            = {AppVersion{1, 1, "2.0", march1 + hours(24 * 4)}, AppVersion{2, 1, "1.9", march1 - seconds(1)}};
        // The first push is one second past the 30th day's end, outside. The second falls on day
        // 9, inside. Each list therefore keeps 1.
        input.pushDates = {march1 + hours(24 * 30) + seconds(1), march1 + hours(24 * 9)};
        section->setInput(input);
        QCOMPARE(section->legend(), QStringList({"Spend"}));
        // Spend only: 30 points, one line.
        QCOMPARE(section->chart()->data().points.size(), std::size_t(30));
        QCOMPARE(section->chart()->data().versions.size(), std::size_t(1));
        QCOMPARE(section->chart()->data().pushes.size(), std::size_t(1));
        QCOMPARE(section->chart()->geometry().lines.size(), std::size_t(1));

        // A competitor without amounts shows nothing and takes no room.
        input.series = thirtyDays();
        // A competitor app with all-zero amounts gives mode nothing, and the section hides itself.
        input.isMineApp = false;
        section->setInput(input);
        QVERIFY(section->mode() == ChartSectionMode::nothing);
        QVERIFY(!section->isVisible());
    }

    // A short window: the plot lowers itself for the rows down to its minimum, then the chart gives
    // way whole; status cards leave from the last. With room again everything comes back.
    void givesWayToTheRows()
    {
        QWidget window;
        auto* section = new ChartSection(&window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(section);
        column->addStretch(1);
        window.resize(800, 600);
        window.show();
        constexpr int kWidth = 800;

        SpendRevenueInput input;
        input.series = thirtyDays("8");
        input.isMineApp = true;
        section->setInput(input);
        // The card height with a zero-height plot. card + N therefore leaves exactly N pixels for
        // the plot.
        const int card = section->chartCardHeight(0);
        const auto plot = [&] { return section->chart()->maximumHeight(); };
        // With ample room, the plot is capped at kHeight.
        section->fitInto(1000, 1000, kWidth);
        QCOMPARE(plot(), SpendRevenueChart::kHeight);
        section->fitInto(card + 100, card + 100, kWidth);
        // 100 spare pixels go entirely to the plot.
        QCOMPARE(plot(), 100);
        QVERIFY(section->chartCard()->isVisible());
        // The plot keeps kMinimumHeight while the second room is card + kMinimumHeight, even
        // though the first room leaves only 40.
        section->fitInto(card + 40, card + SpendRevenueChart::kMinimumHeight, kWidth);
        QCOMPARE(plot(), SpendRevenueChart::kMinimumHeight);
        QVERIFY(section->chartCard()->isVisible());
        // One pixel less in the second room hides the chart card and the whole section.
        section->fitInto(card + 40, card + SpendRevenueChart::kMinimumHeight - 1, kWidth);
        QVERIFY(!section->chartCard()->isVisible() && !section->isVisible());
        section->fitInto(1000, 1000, kWidth);
        QVERIFY(section->chartCard()->isVisible() && section->isVisible());
        // After room returns, the plot regrows to kHeight once layout runs, and chartCardHeight
        // agrees with the laid-out card.
        QTRY_COMPARE(section->chart()->height(), SpendRevenueChart::kHeight);
        QCOMPARE(section->chartCardHeight(section->chart()->height()), section->chartCard()->height());

        // Apple Ads connected without spend, RevenueCat missing: two cards.
        input.series = thirtyDays();
        input.asaConnected = true;
        section->setInput(input);
        const StatusCards* cards = section->statusCards();
        // cardsHeight(n, width) is the room the first n cards need at this width.
        const int first = cards->cardsHeight(1, kWidth);
        const int both = cards->cardsHeight(2, kWidth);
        QVERIFY(first > 0 && both > first);
        const struct {
            int room;
            std::size_t shown;
        } rooms[] = {{both, 2}, {both - 1, 1}, {first, 1}, {first - 1, 0}, {1000, 2}};
        for (const auto& r : rooms) {
            section->fitInto(r.room, r.room, kWidth);
            QCOMPARE(cards->shownCount(), r.shown);
            // The section is visible only while at least one card is shown.
            QCOMPARE(section->isVisible(), r.shown > 0);
            QCOMPARE(cards->card(QStringLiteral("asa")) != nullptr, r.shown > 0);
            QCOMPARE(cards->card(QStringLiteral("revenue")) != nullptr, r.shown > 1);
        }
    }
};

QTEST_MAIN(ChartSectionTest)
#include "ChartSectionTest.moc"
