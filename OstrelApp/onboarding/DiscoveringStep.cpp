/*
 * Shows the onboarding page for one tracked app while keywords are discovered: its icon and name,
 * then either a progress bar with a progress line while the engine's discovery state holds an
 * entry for the app, or an outcome line once it holds none. Found keywords come from a database
 * observation started in a background run; each delivery is cut to ranked rows, sorted by rank and
 * compared with the last before the list and status are rebuilt. Engine state changes refresh only
 * the status. At most kListedRows rows are listed, with a "+ N more" line past that, and Continue
 * appears only when discovery has no entry.
 */
#include "OstrelApp/onboarding/DiscoveringStep.h"

#include "OstrelApp/design/AppIcon.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/OverlayScrollBar.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ostrel::app {

namespace {

constexpr int kBarWidth = 300;
constexpr int kBarHeight = 6;
constexpr int kListWidth = 340;
constexpr int kContinueWidth = 180;
// Faint primary fill behind each found row.
constexpr qreal kRowFill = 0.04;
// Primary fill opacity of the bar's empty track.
constexpr qreal kTrackFill = 0.1;
// Shared by the list layout and the RowList, so the more line sits as far below the rows as they
// stand apart.
constexpr int kRowSpacing = 3;
// Rows whole however short the window: the list scrolls, showing at least this many.
constexpr int kLeastRowsInView = 2;

} // namespace

// A linear progress bar: a capsule track with the done part in the accent colour.
class DiscoveringStep::Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("discoveryProgress"));
        setFixedSize(kBarWidth, kBarHeight);
        // Repaints on a scheme change, since paintEvent reads its colours from the theme on every
        // paint.
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

    void set(int value, int total)
    {
        m_value = value;
        m_total = total;
        update();
    }

    int value() const { return m_value; }
    int total() const { return m_total; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track(rect());
        const qreal radius = track.height() / 2;
        p.setBrush(theme.primaryFill(kTrackFill));
        p.drawRoundedRect(track, radius, radius);
        // A non-positive total draws an empty track; otherwise the ratio is clamped, e.g. 45 of
        // 120 gives 0.375 and 130 of 120 gives 1.
        const qreal fraction = m_total > 0 ? std::clamp(qreal(m_value) / m_total, 0.0, 1.0) : 0.0;
        if (fraction <= 0)
            return;
        // A sliver narrower than the capsule's ends would draw as a dot past its own end.
        QRectF done = track;
        // e.g. a 300×6 bar at 0.375 fills 112.5 pt; at 0.01 it would be 3 pt, so it is widened to
        // 6, the capsule's height.
        done.setWidth(std::max(track.width() * fraction, track.height()));
        p.setBrush(theme.color(Theme::Role::Accent));
        p.drawRoundedRect(done, radius, radius);
    }

private:
    int m_value = 0;
    // The total starts at 1 so a fresh bar has a positive total and draws an empty track.
    int m_total = 1;
};

QString DiscoveringStep::progressLine(const DiscoveryProgress& progress)
{
    // A total below 1 means the keyword count is not known yet, so the line speaks of reading the
    // listing rather than giving counts.
    if (progress.total < 1)
        return QStringLiteral("Reading your App Store listing\u2026");
    return QStringLiteral("Checking %1 of %2 keywords on the App Store\u2026")
        .arg(progress.checked)
        .arg(progress.total);
}

QString DiscoveringStep::outcomeLine(std::size_t found)
{
    if (found == 0)
        return QStringLiteral("No top-200 rankings yet; add keywords later");
    // The suffix follows the count: 1 reads "keyword", 3 reads "keywords".
    return QStringLiteral("Found %1 keyword%2 you rank for").arg(found).arg(found == 1 ? "" : "s");
}

std::optional<QString> DiscoveringStep::moreLine(std::size_t found)
{
    // Nothing while every found row is listed; otherwise the remainder, e.g. three more found than
    // kListedRows reads "+ 3 more".
    if (found <= std::size_t(kListedRows))
        return std::nullopt;
    return QStringLiteral("+ %1 more").arg(found - kListedRows);
}

std::vector<KeywordRow> DiscoveringStep::rankedRows(std::vector<KeywordRow> rows)
{
    // Unranked rows are dropped first, so the comparator below can dereference latestRank without
    // a check.
    std::erase_if(rows, [](const KeywordRow& row) { return !row.latestRank.has_value(); });
    // A stable sort keeps the delivered order among equal ranks, so the same input always yields
    // the same rows and the equality test in setFound holds.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const KeywordRow& a, const KeywordRow& b) { return *a.latestRank < *b.latestRank; });
    return rows;
}

DiscoveringStep::DiscoveringStep(const AppContext& context, const TrackedApp& app, QWidget* parent)
    : QWidget(parent), m_context(context), m_app(app), m_key(app.id.value_or(-1))
{
    setObjectName(QStringLiteral("discoveringStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // The loader outlives every view; the icon only borrows it.
    std::shared_ptr<ImageLoader> images(std::shared_ptr<ImageLoader>(), m_context.images);
    column->addWidget(new AppIcon(m_app, 46, images, this), 0, Qt::AlignHCenter);
    auto* name
        = makeLabel(QString::fromStdString(m_app.name), uiFont(18, FontWeight::Bold), Theme::Role::Primary, this);
    name->setObjectName(QStringLiteral("appName"));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name, 0, Qt::AlignHCenter);

    // The status: the bar and its line while discovery runs, else one line on its outcome.
    m_running = new QWidget(this);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    m_bar = new Bar(m_running);
    running->addWidget(m_bar, 0, Qt::AlignHCenter);
    // Both status texts start empty; refreshStatus fills them at the end of the constructor.
    m_progressLine = makeLabel({}, uiFont(12), Theme::Role::Secondary, m_running);
    m_progressLine->setObjectName(QStringLiteral("progressLine"));
    m_progressLine->setAlignment(Qt::AlignCenter);
    running->addWidget(m_progressLine, 0, Qt::AlignHCenter);
    column->addWidget(m_running, 0, Qt::AlignHCenter);

    m_outcome = new QWidget(this);
    auto* outcome = new QHBoxLayout(m_outcome);
    outcome->setContentsMargins(0, 0, 0, 0);
    outcome->setSpacing(6);
    m_outcomeSymbol = new SymbolLabel(QStringLiteral("magnifyingglass"), 15, Theme::Role::Secondary, m_outcome);
    outcome->addWidget(m_outcomeSymbol, 0, Qt::AlignVCenter);
    m_outcomeLine = makeLabel({}, uiFont(15, FontWeight::Semibold), Theme::Role::Secondary, m_outcome);
    m_outcomeLine->setObjectName(QStringLiteral("outcomeLine"));
    outcome->addWidget(m_outcomeLine, 0, Qt::AlignVCenter);
    column->addWidget(m_outcome, 0, Qt::AlignHCenter);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("foundList"));
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(kRowSpacing);
    // The found rows scroll when the window is too short for them. The scroll bar lies over a margin
    // beside them, so the rows keep the list's width and place whether it scrolls or not.
    m_rows = new RowList(kRowSpacing, kLeastRowsInView, m_list);
    m_rows->setObjectName(QStringLiteral("foundRows"));
    new OverlayScrollBar(m_rows);
    // The list's 340 plus one scroll-bar width each side; the matching row margins below keep the
    // rows at 340 and in place whether or not the bar shows.
    m_rows->setFixedWidth(kListWidth + 2 * OverlayScrollBar::kWidth);
    m_rows->rows()->setContentsMargins(OverlayScrollBar::kWidth, 0, OverlayScrollBar::kWidth, 0);
    list->addWidget(m_rows, 0, Qt::AlignHCenter);
    m_more = makeLabel({}, uiFont(11), Theme::Role::Tertiary, m_list);
    m_more->setObjectName(QStringLiteral("moreLine"));
    list->addWidget(m_more, 0, Qt::AlignHCenter);
    column->addWidget(m_list, 0, Qt::AlignHCenter);

    m_continue = makeLargeButton(QStringLiteral("Continue"), kContinueWidth, this);
    m_continue->setObjectName(QStringLiteral("continue"));
    auto* continueBand = new QVBoxLayout;
    continueBand->setContentsMargins(0, 4, 0, 0);
    continueBand->addWidget(m_continue, 0, Qt::AlignHCenter);
    column->addLayout(continueBand);
    connect(m_continue, &QPushButton::clicked, this, &DiscoveringStep::continueRequested);

    // Engine changes refresh only the status; rows change only through the observation.
    connect(m_context.engine, &Engine::stateChanged, this, &DiscoveringStep::refreshStatus);
    // Both refreshes run before observing, so the first show has an empty, hidden list and either
    // progress or the outcome.
    refreshList();
    refreshStatus();
    startObserving();
}

DiscoveringStep::~DiscoveringStep() = default;

std::optional<DiscoveryProgress> DiscoveringStep::progress() const
{
    // Without an id there is no entry to find, so the page shows the outcome state.
    if (!m_app.id)
        return std::nullopt;
    const auto& discovery = m_context.engine->state().discovery;
    const auto entry = discovery.find(m_key);
    if (entry == discovery.end())
        return std::nullopt;
    return entry->second;
}

int DiscoveringStep::barValue() const
{
    return m_bar->value();
}

int DiscoveringStep::barTotal() const
{
    return m_bar->total();
}

void DiscoveringStep::startObserving()
{
    // The first fetch runs inside start(): start on a worker, keep the handle here.
    runInBackground(
        this,
        [db = m_context.db, key = m_key, scheduler = guiScheduler(this), self = QPointer<DiscoveringStep>(this)]() {
            try {
                // The observation reads this app's keyword rows; values and errors are delivered
                // through the GUI scheduler, and start() returns the handle the completion
                // callback stores.
                return ValueObservation<std::vector<KeywordRow>>([key](Database& d) { return keywordRows(d, key); })
                    .start(
                        db, scheduler, [self](std::vector<KeywordRow> rows) { self->setFound(std::move(rows)); },
                        [self](std::exception_ptr) {
                            // A failed read ends the observation; the list keeps what it showed.
                            self->m_observationFailed = true;
                            self->m_observation.cancel();
                        });
            } catch (const std::exception&) {
                // If start() throws, an empty handle is stored and no rows will arrive; the list
                // stays as built.
                return ObservationHandle();
            }
        },
        [this](ObservationHandle handle) {
            m_observation = std::move(handle);
            // The flag covers a failure that came before the handle was stored, when the error
            // callback's cancel had no handle to act on; cancelling here ends that observation.
            if (m_observationFailed)
                m_observation.cancel();
        });
}

void DiscoveringStep::setFound(std::vector<KeywordRow> rows)
{
    std::vector<KeywordRow> ranked = rankedRows(std::move(rows));
    // A delivery with the same ranked rows changes nothing, so the list is not rebuilt and does
    // not fade again.
    if (ranked == m_found)
        return;
    m_found = std::move(ranked);
    refreshList();
    refreshStatus();
}

void DiscoveringStep::refreshStatus()
{
    const std::optional<DiscoveryProgress> entry = progress();
    // The running block and the outcome with Continue exclude each other: an engine entry for the
    // app selects the running block.
    m_running->setVisible(entry.has_value());
    m_outcome->setVisible(!entry.has_value());
    m_continue->setVisible(!entry.has_value());
    if (entry) {
        // An unknown total shows an empty bar at 0 of 1, matching the line about reading the
        // listing.
        if (entry->total >= 1)
            m_bar->set(entry->checked, entry->total);
        else
            m_bar->set(0, 1);
        m_progressLine->setText(progressLine(*entry));
        return;
    }
    // Any ranked keyword turns the outcome green with a check; none leaves a secondary magnifier
    // and the no-rankings line.
    const bool any = !m_found.empty();
    m_outcomeSymbol->setSymbol(any ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("magnifyingglass"));
    m_outcomeSymbol->setColor(any ? Theme::Role::Win : Theme::Role::Secondary);
    m_outcomeLine->setText(outcomeLine(m_found.size()));
    setTone(m_outcomeLine, any ? Theme::Role::Win : Theme::Role::Secondary);
}

void DiscoveringStep::refreshList()
{
    // Rows come and go under a short fade of the list they replace; a first list fades in.
    const bool wasShown = m_list->isVisible();
    // The snapshot is taken before the old rows are deleted; the crossfade blends from it into the
    // rebuilt list.
    const QPixmap before = Motion::snapshot(m_list);
    QVBoxLayout* rows = m_rows->rows();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Only the first kListedRows of the ranked rows are built; the rest are counted in the more
    // line.
    const std::size_t shown = std::min(m_found.size(), std::size_t(kListedRows));
    for (std::size_t i = 0; i < shown; ++i) {
        const KeywordRow& keyword = m_found[i];
        auto* row = new FilledBox(Tint{Theme::Role::Primary, kRowFill}, std::nullopt, m_rows->widget(), 7);
        row->setObjectName(QStringLiteral("foundRow"));
        row->setProperty("keywordID", QVariant::fromValue<qint64>(keyword.id));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(10);
        auto* text = makeLabel(QString::fromStdString(keyword.text), uiFont(12.5, FontWeight::Medium),
                               Theme::Role::Primary, row);
        text->setObjectName(QStringLiteral("keywordText"));
        line->addWidget(text, 1);
        // m_found only ever holds rows that passed rankedRows, so every listed row gets its rank
        // label.
        if (keyword.latestRank) {
            auto* rank = makeLabel(QStringLiteral("#%1").arg(*keyword.latestRank), uiFont(11.5, FontWeight::Semibold),
                                   Theme::Role::Win, row);
            rank->setObjectName(QStringLiteral("keywordRank"));
            line->addWidget(rank);
        }
        rows->addWidget(row);
    }
    const std::optional<QString> more = moreLine(m_found.size());
    m_more->setText(more.value_or(QString()));
    m_more->setVisible(more.has_value());
    // No keywords hide the whole list, more line included; wasShown then makes the next non-empty
    // list fade in rather than crossfade.
    m_list->setVisible(!m_found.empty());
    const MotionCurve curve = Motion::spring(0.3);
    if (wasShown)
        Motion::crossfade(m_list, before, curve);
    else
        Motion::fadeIn(m_list, curve);
}

} // namespace ostrel::app
