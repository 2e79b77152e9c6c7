/*
 * Builds the keyword screen's chart section: a card with a title, a two-entry legend and a
 * SpendRevenueChart, stacked above a StatusCards strip. setInput stores the input, picks a mode
 * through chartSectionMode, and feeds either the chart or the status cards. fitInto records
 * whether the chart fits and how many status cards fit the given heights. Both end in
 * applyVisibility, which shows at most one of the two and hides the whole section when neither
 * shows. The legend dots, legend labels and title take their colours from the theme again on each
 * scheme change.
 */
#include "OstrelApp/keywords/ChartSection.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/SpendRevenueChart.h"
#include "OstrelApp/keywords/StatusCards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

// Diameter of a legend dot in pixels; the widget is fixed to this square and the ellipse fills it.
constexpr int kDot = 7;

class LegendDot : public QWidget {
public:
    LegendDot(Theme::Role role, QWidget* parent) : QWidget(parent), m_role(role)
    {
        setFixedSize(kDot, kDot);
        // The colour is looked up from the theme on every paint, so a repaint is all a scheme
        // change needs.
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::instance().color(m_role));
        // Filling the whole rect with no pen gives a circle exactly kDot across.
        p.drawEllipse(QRectF(rect()));
    }

private:
    Theme::Role m_role;
};

} // namespace

// A coloured dot and its label.
class ChartSection::LegendEntry : public QWidget {
public:
    LegendEntry(Theme::Role role, const QString& text, QWidget* parent) : QWidget(parent)
    {
        // Each entry gets a distinct name from its text, such as "legend-Spend" and
        // "legend-Revenue".
        setObjectName(QStringLiteral("legend-") + text);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        row->addWidget(new LegendDot(role, this), 0, Qt::AlignVCenter);
        m_label = new QLabel(text, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(uiFont(11));
        row->addWidget(m_label, 0, Qt::AlignVCenter);
        // Set now and again on every scheme change, so the label follows the current scheme.
        applyColors();
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

    QString text() const { return m_label->text(); }

private:
    void applyColors() { setTextColor(m_label, Theme::instance().color(Theme::Role::Secondary)); }

    QLabel* m_label;
};

ChartSection::ChartSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The card sits 16 from the sides and 12 above what follows; its widget already has room for
    // its shadow around it.
    m_chartCard = new QWidget(this);
    m_chartCard->setObjectName(QStringLiteral("chartCard"));
    const QMargins shadow = CardFrame::shadowMargins();
    auto* outer = new QVBoxLayout(m_chartCard);
    // Example: with shadow margins of 4 all round, the margins are 12, 0, 12, 8, so the visible
    // card edge sits 16 from the sides and 12 above the status cards; std::max keeps the bottom
    // margin at 0 when the shadow is taller than 12.
    outer->setContentsMargins(16 - shadow.left(), 0, 16 - shadow.right(), std::max(0, 12 - shadow.bottom()));
    auto* frame = new CardFrame(m_chartCard);
    // Kept for chartCardHeight, which reads this frame's contents margins and inner layout.
    m_frame = frame;
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(10);
    auto* header = new QHBoxLayout;
    // Kept so chartCardHeight can add the header row's own size hint.
    m_header = header;
    header->setSpacing(12);
    m_title = new QLabel(QStringLiteral("Last 30 days"), frame);
    m_title->setObjectName(QStringLiteral("chartTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(12, FontWeight::Semibold));
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    // The stretch pushes both legend entries to the trailing edge, away from the title.
    header->addStretch(1);
    m_spendLegend = new LegendEntry(Theme::Role::Opportunity, QStringLiteral("Spend"), frame);
    header->addWidget(m_spendLegend, 0, Qt::AlignVCenter);
    m_revenueLegend = new LegendEntry(Theme::Role::Win, QStringLiteral("Revenue"), frame);
    header->addWidget(m_revenueLegend, 0, Qt::AlignVCenter);
    inner->addLayout(header);
    m_chart = new SpendRevenueChart(frame);
    inner->addWidget(m_chart);
    column->addWidget(m_chartCard);

    m_statusCards = new StatusCards(this);
    column->addWidget(m_statusCards);
    // Forwarded, so callers connect to the section rather than reach into the cards.
    connect(m_statusCards, &StatusCards::connectRevenueRequested, this, &ChartSection::connectRevenueRequested);

    const auto applyColors = [this] { setTextColor(m_title, Theme::instance().color(Theme::Role::Secondary)); };
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, applyColors);

    // Everything starts hidden; only applyVisibility, run from setInput or fitInto, shows
    // anything.
    m_chartCard->hide();
    m_statusCards->hide();
    setVisible(false);
}

void ChartSection::setInput(SpendRevenueInput input)
{
    m_input = std::move(input);
    // The mode sees only whether each error exists; the error texts themselves go to the status
    // cards alone.
    m_mode = chartSectionMode({m_input.series, m_input.isMineApp, m_input.asaConnected, m_input.rcConnected,
                               m_input.lastASAError.has_value(), m_input.lastRevenueError.has_value()});

    if (m_mode == ChartSectionMode::chart) {
        ChartData plotted;
        // Versions and push dates are placed against the plotted points, so the points must be
        // built first.
        plotted.points = chartPoints(m_input.series, m_input.rcConnected);
        plotted.versions = chartVersions(m_input.versions, plotted.points);
        plotted.pushes = chartPushes(m_input.pushDates, plotted.points);
        m_chart->setData(std::move(plotted));
        // Revenue has a legend entry only with RevenueCat connected; legend() reads this through
        // isVisibleTo.
        m_revenueLegend->setVisible(m_input.rcConnected);
    } else if (m_mode == ChartSectionMode::statusCards) {
        // In the nothing mode neither child is updated; both keep their last data and
        // applyVisibility hides them.
        m_statusCards->setCards(ostrel::app::statusCards(m_input.asaConnected, m_input.rcConnected,
                                                         m_input.lastASAError, m_input.lastRevenueError));
    }
    applyVisibility();
}

void ChartSection::applyVisibility()
{
    // m_chartFits starts true, so before any fitInto the chart shows whenever the mode asks for
    // it.
    const bool chart = m_mode == ChartSectionMode::chart && m_chartFits;
    // When fitInto has dropped every card, the cards and, with them, the whole section hide.
    const bool cards = m_mode == ChartSectionMode::statusCards && m_statusCards->shownCount() > 0;
    m_chartCard->setVisible(chart);
    m_statusCards->setVisible(cards);
    setVisible(chart || cards);
}

QSize ChartSection::minimumSizeHint() const
{
    return {QWidget::minimumSizeHint().width(), 0};
}

int ChartSection::chartCardHeight(int plotHeight) const
{
    // Counted from the margins and the header row rather than the card's size hint, which lags a
    // turn of the event loop behind a change of the plot's height.
    const QMargins outer = m_chartCard->layout()->contentsMargins();
    const QMargins frame = m_frame->contentsMargins();
    const QLayout* inner = m_frame->layout();
    const QMargins padding = inner->contentsMargins();
    // Example: outer top 0 and bottom 8, frame margins 0, padding 14 and 14, a header 20 high,
    // spacing 10 and a plot of 100 give 0 + 8 + 0 + 0 + 14 + 14 + 20 + 10 + 100 = 166.
    return outer.top() + outer.bottom() + frame.top() + frame.bottom() + padding.top() + padding.bottom()
        + m_header->sizeHint().height() + inner->spacing() + plotHeight;
}

void ChartSection::fitInto(int roomAtBest, int roomAtLeast, int width)
{
    // The card's height with an empty plot: everything but the plot.
    const int chrome = chartCardHeight(0);
    // The plot takes what roomAtBest leaves: roomAtBest 300 with chrome 66 gives a plot 234 high.
    m_chart->setPlotHeight(roomAtBest - chrome);
    // Whether the chart shows at all is judged against roomAtLeast and the chart's minimum plot,
    // not against roomAtBest.
    m_chartFits = chrome + SpendRevenueChart::kMinimumHeight <= roomAtLeast;
    std::size_t cards = m_statusCards->cards().size();
    // Cards leave from the last one until the rest fit in roomAtLeast at this width, or none is
    // left.
    while (cards > 0 && m_statusCards->cardsHeight(cards, width) > roomAtLeast)
        --cards;
    // setShownCount runs only on a real change in the count.
    if (cards != m_statusCards->shownCount())
        m_statusCards->setShownCount(cards);
    applyVisibility();
}

QStringList ChartSection::legend() const
{
    QStringList entries;
    // Visibility is taken relative to the card, so the result holds even while the card or the
    // section is hidden.
    for (const LegendEntry* entry : {m_spendLegend, m_revenueLegend})
        if (entry->isVisibleTo(m_chartCard))
            entries << entry->text();
    return entries;
}

} // namespace ostrel::app
