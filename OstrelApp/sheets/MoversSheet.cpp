/*
 * Shows the keyword rank moves of every app over a chosen period, split into a losing section and
 * a gaining section. A background load reads the moves and, for each app among them, its releases
 * since the window start; apply stores the newest answer and rebuild recreates the row widgets
 * from it. The period picker drives setDays, which records the new day count and starts another
 * load. version and staleBaseline add per-row notes from the stored releases and the clock.
 */
#include "OstrelApp/sheets/MoversSheet.h"

#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/DateText.h"
#include "OstrelApp/sheets/MoveRowView.h"
#include "OstrelApp/sheets/SegmentedPicker.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/collect/AppVersions.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>

namespace ostrel::app {

namespace {

// Seconds in a day, used to turn a day count into the window start.
constexpr std::chrono::seconds kDay{86'400};

enum Page { SpinnerPage, EmptyPage, ListPage };

// The day count is formatted for the user's locale.
QString nothingMovedText(int days)
{
    return QStringLiteral("Nothing moved in the last %1 days.").arg(QLocale().toString(days));
}

} // namespace

// One load's result; with error set, moves and versions are empty.
struct MoversSheet::Loaded {
    std::vector<KeywordMove> moves;
    std::map<std::int64_t, std::vector<AppVersion>> versionsByApp;
    std::optional<QString> error;
};

MoversSheet::MoversSheet(const AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("moversSheet"));
    setUpSheet(this, QStringLiteral("Movement"));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new SheetHeader(QStringLiteral("chart.line.uptrend.xyaxis"), Theme::Role::Accent, QStringLiteral("Movement"),
                        QStringLiteral("Where your ranks moved most, across every app and market."), this));

    auto* pickerBand = new QHBoxLayout;
    pickerBand->setContentsMargins(20, 6, 20, 10);
    m_picker
        = new SegmentedPicker({QStringLiteral("7 days"), QStringLiteral("14 days"), QStringLiteral("30 days")}, this);
    m_picker->setObjectName(QStringLiteral("period"));
    m_picker->setAccessibleName(QStringLiteral("Period"));
    m_picker->setFixedWidth(260);
    pickerBand->addStretch(1);
    pickerBand->addWidget(m_picker);
    pickerBand->addStretch(1);
    column->addLayout(pickerBand);
    // A picker index selects the day count at the same position in kPeriods.
    connect(m_picker, &SegmentedPicker::currentIndexChanged, this, [this](int index) { setDays(kPeriods[index]); });

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->addWidget(makeLoadingPage(m_content));

    m_empty = new EmptyState(QStringLiteral("equal.circle"), 24, Theme::Role::Tertiary, 6, m_content);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    // Kept so rebuild can rewrite the text after the period changes.
    m_emptyTitle = m_empty->addLine(nothingMovedText(m_days), uiFont(12), Theme::Role::Secondary);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_empty->addLine(QStringLiteral("Ranks need at least two collections before a move exists."), uiFont(11),
                     Theme::Role::Tertiary);
    m_content->addWidget(m_empty);

    auto* scroll = makeScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("moves"));
    m_list = new QWidget(scroll);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 8, 12, 8);
    m_listLayout->setSpacing(2);
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);
    // Stretch 1 lets the content take the height left over in the fixed-size sheet.
    column->addWidget(m_content, 1);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->addStretch(1);
    footer->addWidget(makeDoneButton(this, true, this));
    column->addLayout(footer);
}

std::function<QDialog*(QWidget*)> MoversSheet::factory(const AppContext& context)
{
    // Each call makes a new sheet with its own copy of the context.
    return [context](QWidget* parent) -> QDialog* { return new MoversSheet(context, parent); };
}

void MoversSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading waits for the first show; later shows keep the current rows.
    if (m_started)
        return;
    m_started = true;
    load();
}

void MoversSheet::setDays(int days)
{
    const auto* chosen = std::find(std::begin(kPeriods), std::end(kPeriods), days);
    // Ignores day counts that are not a picker option, and the current one. Because m_days is set
    // before the picker moves, a currentIndexChanged emitted by that call comes back here and
    // stops at this check.
    if (chosen == std::end(kPeriods) || days == m_days)
        return;
    m_days = days;
    m_picker->setCurrentIndex(int(chosen - std::begin(kPeriods)));
    // Until the new answer comes, the rows of the last period stay.
    load();
}

void MoversSheet::load()
{
    // Each load takes a new number, and only the answer of the newest load is applied.
    const std::uint64_t generation = ++m_generation;
    runInBackground(
        this,
        [db = m_context.db, clock = m_context.clock, days = m_days]() mutable {
            Loaded loaded;
            try {
                db.read([&](Database& d) {
                    const TimePoint now = clock->now();
                    loaded.moves = keywordMovers(d, days, now, kLimit);
                    // For example, with 7 days the window starts 604,800 seconds before now.
                    const TimePoint windowStart = now - days * kDay;
                    // A set, so each app's releases are read once however many moves it has.
                    std::set<std::int64_t> apps;
                    for (const KeywordMove& move : loaded.moves)
                        apps.insert(move.appID);
                    for (const std::int64_t appID : apps)
                        loaded.versionsByApp[appID] = appVersions(d, appID, windowStart);
                });
            } catch (const std::exception& failure) {
                // A failure drops whatever was read and keeps only the message.
                loaded = Loaded{{}, {}, loadErrorText(failure.what())};
            }
            return loaded;
        },
        [this, generation](Loaded loaded) {
            // A finished load that is no longer the last one is dropped, even when nothing newer
            // has arrived yet.
            if (generation == m_generation)
                apply(std::move(loaded));
        });
}

void MoversSheet::apply(Loaded loaded)
{
    m_moves = std::move(loaded.moves);
    m_versionsByApp = std::move(loaded.versionsByApp);
    m_error = std::move(loaded.error);
    // Set on a failed load too, so the empty page can show the error.
    m_loaded = true;
    rebuild();
}

std::vector<KeywordMove> MoversSheet::gainers() const
{
    std::vector<KeywordMove> out;
    std::copy_if(m_moves.begin(), m_moves.end(), std::back_inserter(out),
                 [](const KeywordMove& move) { return move.placesGained() >= 1; });
    return out;
}

std::vector<KeywordMove> MoversSheet::losers() const
{
    std::vector<KeywordMove> out;
    std::copy_if(m_moves.begin(), m_moves.end(), std::back_inserter(out),
                 [](const KeywordMove& move) { return move.placesGained() < 0; });
    return out;
}

std::optional<QString> MoversSheet::version(const KeywordMove& move) const
{
    const auto found = m_versionsByApp.find(move.appID);
    if (found == m_versionsByApp.end())
        return std::nullopt;
    for (const AppVersion& release : found->second) {
        // The release must fall after the baseline and no later than the new check. For example, a
        // baseline on the 1st, a release on the 3rd and a check on the 5th give that version. The
        // first such release in the stored order wins.
        if (release.releaseDate > move.previousAt && release.releaseDate <= move.newAt)
            return QString::fromStdString(release.version);
    }
    return std::nullopt;
}

std::optional<QString> MoversSheet::staleBaseline(const KeywordMove& move) const
{
    // Recomputed from the clock each time a row is built, using the current m_days.
    const TimePoint windowStart = m_context.clock->now() - m_days * kDay;
    // A baseline inside the window needs no note; an older one, for example 10 days back in a
    // 7-day window, shows "since" and its date.
    if (move.previousAt >= windowStart)
        return std::nullopt;
    return QStringLiteral("since ") + dayAndMonth(move.previousAt);
}

QWidget* MoversSheet::sectionHeader(const QString& title, std::size_t count, int extraTop)
{
    auto* header = new QWidget(m_list);
    auto* row = new QHBoxLayout(header);
    // extraTop is the room above the header, used to set a second section apart from the first.
    row->setContentsMargins(8, extraTop, 8, 4);
    row->setSpacing(6);
    QLabel* name = makeLabel(title.toUpper(), uiFont(10, FontWeight::Semibold, FontDesign::Default, 0.6),
                             Theme::Role::Secondary, header);
    name->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(name);
    QLabel* number = makeLabel(QLocale().toString(qulonglong(count)), uiFont(10), Theme::Role::Tertiary, header);
    number->setObjectName(QStringLiteral("sectionCount"));
    row->addWidget(number);
    row->addStretch(1);
    return header;
}

void MoversSheet::rebuild()
{
    // Kept in step with m_days even while the spinner shows.
    m_emptyTitle->setText(nothingMovedText(m_days));
    m_empty->setError(m_error);
    if (!m_loaded) {
        m_content->setCurrentIndex(SpinnerPage);
        return;
    }
    if (m_moves.empty()) {
        m_content->setCurrentIndex(EmptyPage);
        return;
    }
    // Deletes every old row and header, and the trailing stretch item, before building anew.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A section with no moves adds neither a header nor rows.
    const auto addSection = [this](const QString& title, const std::vector<KeywordMove>& moves, int extraTop) {
        if (moves.empty())
            return;
        m_listLayout->addWidget(sectionHeader(title, moves.size(), extraTop));
        for (const KeywordMove& move : moves)
            m_listLayout->addWidget(new MoveRowView(move, version(move), staleBaseline(move), m_list));
    };
    const std::vector<KeywordMove> losing = losers();
    addSection(QStringLiteral("Losing ground"), losing, 0);
    // Room above Gaining is needed only when Losing ground sits above it.
    addSection(QStringLiteral("Gaining"), gainers(), losing.empty() ? 0 : 8);
    // The stretch keeps the rows packed at the top when they fill less than the scroll area.
    m_listLayout->addStretch(1);
    m_content->setCurrentIndex(ListPage);
}

} // namespace ostrel::app
