/*
 * Builds a fixed-width modal dialog whose stacked area switches between a spinner page, an empty
 * page and a list of review cards, under a header whose subtitle carries the summary. Each
 * non-spontaneous show calls reload, which bumps a generation counter, shows the spinner and reads
 * the newest reviews and the summary in a background task. The completion callback drops the
 * results of any older load, stores the rest, feeds the model and calls render. render picks the
 * face from m_loaded and whether any reviews came back, refreshes the subtitle and fixes the
 * dialog's height; applyColors reruns on each theme scheme change.
 */
#include "OstrelApp/sheets/ReviewsSheet.h"

#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/OverlayScrollBar.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/ReviewListModel.h"
#include "OstrelApp/sheets/ReviewRowDelegate.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/store/AppDatabase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <charconv>
#include <exception>
#include <optional>
#include <utility>

namespace ostrel::app {

namespace {

// The values double as the stacked widget's page indices: the pages are inserted in this order, so
// Loading is 0, Empty 1 and List 2.
enum Face { Loading, Empty, List };

// What one background read carries to the completion callback as a single value.
struct Loaded {
    std::vector<Review> reviews;
    ReviewSummary summary;
};

// "%.1f" as printf gives it, whatever the process locale says the decimal point is.
QString oneDecimal(double value)
{
    char buffer[64];
    // Fixed format with precision 1 rounds to one digit after the point, e.g. 4.26 gives "4.3" and
    // 4.0 gives "4.0".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // Very large magnitudes don't fit the 64-byte buffer in fixed notation; the number is then
    // left out rather than cut short.
    if (error != std::errc())
        return QString();
    return QString::fromLatin1(buffer, int(end - buffer));
}

} // namespace

// An app without an id reads reviews under id 0.
ReviewsSheet::ReviewsSheet(const AppContext& context, const TrackedApp& app, QWidget* parent)
    : QDialog(parent), m_context(context), m_appID(app.id.value_or(0)), m_appName(QString::fromStdString(app.name))
{
    setObjectName(QStringLiteral("reviewsSheet"));
    setWindowTitle(QStringLiteral("Reviews"));
    setWindowModality(Qt::WindowModal);
    // The width is fixed, so heightForWidth(kWidth) in render matches the width actually laid out.
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Built before any load, so this first subtitle comes from the default-constructed summary;
    // render replaces it.
    m_header = new SheetHeader(QStringLiteral("star.bubble"), Theme::Role::Caution,
                               m_appName + QStringLiteral(": Reviews"), summaryLine(m_summary), this);
    column->addWidget(m_header);

    m_area = new QStackedWidget(this);
    m_area->setObjectName(QStringLiteral("reviewsArea"));
    // Fixed height, so switching faces never changes the sheet's height; only the header can.
    m_area->setFixedHeight(kContentHeight);

    auto* loading = new QWidget(m_area);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(Spinner::Size::Regular, loading);
    spinner->setObjectName(QStringLiteral("reviewsSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_area->insertWidget(Loading, loading);

    auto* empty = new QWidget(m_area);
    empty->setObjectName(QStringLiteral("reviewsEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(6);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new SymbolLabel(QStringLiteral("star.bubble"), 24, Theme::Role::Tertiary, empty), 0,
                           Qt::AlignHCenter);
    m_emptyTitle = new QLabel(QStringLiteral("No reviews collected yet."), empty);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setFont(uiFont(12));
    markState(m_emptyTitle, ShownState::empty);
    emptyLayout->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyNote = new QLabel(QStringLiteral("Reviews sync in the background across the countries you track."), empty);
    m_emptyNote->setTextFormat(Qt::PlainText);
    m_emptyNote->setFont(uiFont(11));
    markState(m_emptyNote, ShownState::empty);
    emptyLayout->addWidget(m_emptyNote, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_area->insertWidget(Empty, empty);

    m_model = new ReviewListModel(this);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("reviewList"));
    m_list->setModel(m_model);
    // The delegate gets the view and the model so it can size rows to the viewport and drop its
    // measurements on resets.
    m_list->setItemDelegate(new ReviewRowDelegate(m_list, m_model));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar sits in the cards' right gap, so the cards keep one width whether the list scrolls.
    new OverlayScrollBar(m_list);
    // Cards vary in height with their texts, so uniform item sizes must stay off.
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Transparent, so the sheet's background shows between and behind the cards.
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_area->insertWidget(List, m_list);
    column->addWidget(m_area);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 12, 20, 12);
    footerRow->addStretch(1);
    // Escape closes the sheet as a cancel action does; Return is left alone.
    footerRow->addWidget(makeDoneButton(this, false, footer));
    column->addWidget(footer);

    // m_loaded is still false here, so the spinner face shows until the load started by showEvent
    // finishes.
    render();
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &ReviewsSheet::applyColors);
}

QString ReviewsSheet::summaryLine(const ReviewSummary& summary)
{
    // A count of zero or below gives the invitation line.
    if (summary.count < 1)
        return QStringLiteral("Newest reviews from every storefront you track.");
    // E.g. average 3.0, count 40 and newLast7d 0 give "★ 3.0 average · 40 reviews", with no week
    // part.
    QString line = QStringLiteral("\u2605 ") + oneDecimal(summary.average) + QStringLiteral(" average \u00B7 ")
        + QString::number(summary.count) + QStringLiteral(" reviews");
    if (summary.newLast7d >= 1)
        line += QStringLiteral(" \u00B7 ") + QString::number(summary.newLast7d) + QStringLiteral(" new this week");
    return line;
}

void ReviewsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window coming back from minimised is no new opening.
    if (!event->spontaneous())
        reload();
}

void ReviewsSheet::reload()
{
    // The incremented value is captured by the completion callback and compared there, so only the
    // newest load may fill the sheet.
    const std::uint64_t generation = ++m_loadGeneration;
    m_loaded = false;
    render();
    // One instant goes to both the summary query and the model, so both measure age from the same
    // moment.
    const TimePoint now = m_context.clock ? m_context.clock->now() : std::chrono::system_clock::now();
    runInBackground(
        this,
        [db = m_context.db, appID = m_appID, now]() -> std::optional<Loaded> {
            try {
                return db.read([&](Database& d) {
                    Loaded loaded;
                    loaded.reviews = recentReviews(d, appID, kLimit);
                    loaded.summary = reviewSummary(d, appID, now);
                    return loaded;
                });
            } catch (const std::exception&) {
                // A failed read shows the empty face; there is nothing the user could do about it.
                return std::nullopt;
            }
        },
        [this, generation, now](std::optional<Loaded> loaded) {
            // E.g. shown twice in quick succession: the first callback holds generation 1 while
            // m_loadGeneration is 2, so it returns without touching the sheet.
            if (generation != m_loadGeneration)
                return;
            // A failed read leaves an empty list and a default summary.
            m_reviews = loaded ? std::move(loaded->reviews) : std::vector<Review>{};
            m_summary = loaded ? loaded->summary : ReviewSummary{};
            m_model->setReviews(m_reviews, now);
            m_loaded = true;
            render();
        });
}

void ReviewsSheet::render()
{
    m_header->setSubtitle(summaryLine(m_summary));
    if (!m_loaded)
        m_area->setCurrentIndex(Loading);
    else
        m_area->setCurrentIndex(m_reviews.empty() ? Empty : List);
    // The subtitle may take another line; the sheet keeps to its content.
    const int height = heightForWidth(kWidth);
    // heightForWidth gives -1 when nothing in the layout depends on width; the size hint's height
    // is used then.
    setFixedHeight(height > 0 ? height : sizeHint().height());
}

void ReviewsSheet::applyColors()
{
    const Theme& theme = Theme::instance();
    setTextColor(m_emptyTitle, theme.color(Theme::Role::Secondary));
    setTextColor(m_emptyNote, theme.color(Theme::Role::Tertiary));
    // Repaints the cards so they pick up the new scheme.
    m_list->viewport()->update();
}

} // namespace ostrel::app
