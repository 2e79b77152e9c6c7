/*
 * Builds a fixed-size, window-modal dialog that shows one card per metadata push of an app,
 * comparing a window before the push with a window after it. The constructor adds four pages to a
 * QStackedWidget in the order of the Page enum: spinner, empty state, error, and card list. The
 * first showEvent starts one background read. Its outcome goes to apply(), which picks the page
 * and, for a non-empty result, builds every card with card(). Each card adds only the blocks its
 * result has data for: field chips, an all-fields warning, a filling note, rank moves, ads
 * metrics, or a no-data line.
 */
#include "OstrelApp/sheets/ExperimentsSheet.h"

#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/DateText.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/Background.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace ostrel::app {

namespace {

// These values are passed to setCurrentIndex, so they must follow the order in which the
// constructor adds the pages to m_content.
enum Page { SpinnerPage, EmptyPage, ErrorPage, ListPage };

// An absent rank reads as an em dash. For example, 12 gives "#12" and nullopt gives "—".
QString rankSide(const std::optional<int>& rank)
{
    return rank ? QStringLiteral("#") + QString::number(*rank) : QStringLiteral("\u2014");
}

// For example, ("#12", "—") gives "#12 → —". Rank and ads columns share this form.
QString arrowed(const QString& before, const QString& after)
{
    return before + QStringLiteral(" \u2192 ") + after;
}

// One column of the Apple Ads block: a label over "before → after".
QWidget* metricColumn(const QString& label, const QString& before, const QString& after, QWidget* parent)
{
    // The object name is built from the label, such as "metric.Taps", so each column can be found
    // by name.
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("metric.") + label);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(makeLabel(label, uiFont(10), Theme::Role::Tertiary, column));
    QLabel* value = makeLabel(arrowed(before, after), uiFont(11.5, FontWeight::Regular, FontDesign::Monospaced),
                              Theme::Role::Primary, column);
    value->setObjectName(QStringLiteral("metricValue"));
    layout->addWidget(value);
    return column;
}

// Counts are written with QString::number, not the locale, so 12345 stays "12345" with no group
// separators.
QWidget* metricColumn(const QString& label, std::int64_t before, std::int64_t after, QWidget* parent)
{
    return metricColumn(label, QString::number(before), QString::number(after), parent);
}

} // namespace

// Carries the background read's outcome to apply(). As load() fills it, exactly one member is set:
// results on success, error when the read threw.
struct ExperimentsSheet::Loaded {
    std::optional<std::vector<ExperimentResult>> results;
    std::optional<QString> error;
};

// Nothing is read here. Loading waits for the first showEvent, so building a sheet that is never
// shown costs no database work.
ExperimentsSheet::ExperimentsSheet(const AppContext& context, std::int64_t appID, QWidget* parent)
    : QDialog(parent), m_context(context), m_appID(appID)
{
    setObjectName(QStringLiteral("experimentsSheet"));
    setWindowTitle(QStringLiteral("Metadata Experiments"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHeader(QStringLiteral("flask"), Theme::Role::Accent,
                                      QStringLiteral("Metadata Experiments"),
                                      QStringLiteral("Each push, 14 days before against 14 days after."), this));

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // Index 0, SpinnerPage: the page shown until apply() switches it.
    m_content->addWidget(makeLoadingPage(m_content));

    // Index 1, EmptyPage: shown when the read succeeded but returned no pushes.
    auto* empty = new EmptyState(QStringLiteral("flask"), 22, Theme::Role::Tertiary, 8, m_content);
    empty->setObjectName(QStringLiteral("emptyState"));
    empty->addLine(QStringLiteral("No pushes yet. Push a draft and this becomes its before/after record."),
                   uiFont(12.5), Theme::Role::Secondary, 340);
    m_content->addWidget(empty);

    // A failed read: where the spinner was, the reason.
    auto* errorPage = new QWidget(m_content);
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(24, 0, 24, 0);
    // It starts without a message, so it stays hidden until apply() passes it an error.
    m_errorText = new ErrorText(std::nullopt, errorPage);
    m_errorText->setObjectName(QStringLiteral("loadError"));
    errorLayout->addStretch(1);
    errorLayout->addLayout(centredBand(m_errorText));
    errorLayout->addStretch(1);
    m_content->addWidget(errorPage);

    // Index 3, ListPage: m_list holds the cards, and apply() fills m_listLayout.
    auto* scroll = makeScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("cards"));
    m_list = new QWidget(scroll);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(20, 14, 20, 14);
    m_listLayout->setSpacing(10);
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->setSpacing(12);
    auto* scope = new WrappingLabel(
        QStringLiteral("Scoped to the push's market when its locale maps to one, app-wide otherwise."), uiFont(11),
        Theme::Role::Tertiary, this);
    scope->setObjectName(QStringLiteral("scopeNote"));
    footer->addWidget(scope, 1);
    footer->addWidget(makeDoneButton(this, true, this), 0, Qt::AlignVCenter);
    column->addLayout(footer);
}

// open() shows the dialog window-modal without blocking. Because finished is tied to deleteLater,
// the returned pointer is only good until the sheet closes.
ExperimentsSheet* ExperimentsSheet::present(QWidget* parent, const AppContext& context, std::int64_t appID)
{
    auto* sheet = new ExperimentsSheet(context, appID, parent);
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->open();
    return sheet;
}

// m_started limits the read to the first showing. A second show would otherwise call apply() again
// and append a second set of cards below the first.
void ExperimentsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    load();
}

void ExperimentsSheet::load()
{
    // The job captures copies of the database handle, clock and app ID, not this. The result comes
    // back to apply() through the second callable.
    runInBackground(
        this,
        [db = m_context.db, clock = m_context.clock, appID = m_appID]() mutable {
            Loaded loaded;
            try {
                // The read covers kWindowDays on each side of every push, judged against the
                // clock's current time.
                loaded.results
                    = db.read([&](Database& d) { return experimentResults(d, appID, kWindowDays, clock->now()); });
            } catch (const std::exception& failure) {
                // Any std::exception turns into display text. results stays empty, so apply()
                // chooses the error page.
                loaded.error = loadErrorText(failure.what());
            }
            return loaded;
        },
        [this](Loaded loaded) { apply(std::move(loaded)); });
}

// The error line is updated before a page is chosen, so the error page already holds its text.
// After a successful read the line is hidden again.
void ExperimentsSheet::apply(Loaded loaded)
{
    m_results = std::move(loaded.results);
    m_error = std::move(loaded.error);
    m_errorText->setMessage(m_error);
    // With no results, the error page shows if there is a reason; otherwise the spinner stays.
    if (!m_results) {
        m_content->setCurrentIndex(m_error ? ErrorPage : SpinnerPage);
        return;
    }
    // An empty vector means the read worked but the app has no pushes, which is different from a
    // failed read.
    if (m_results->empty()) {
        m_content->setCurrentIndex(EmptyPage);
        return;
    }
    // Every card at once, newest push first; the list is read once per showing.
    for (const ExperimentResult& result : *m_results)
        m_listLayout->addWidget(card(result, m_list));
    // The trailing stretch keeps the cards packed at the top when they fill less than the scroll
    // area.
    m_listLayout->addStretch(1);
    m_content->setCurrentIndex(ListPage);
}

// For example, 3 gives "+3" and -2 gives "-2". Both 0 and absent give an en dash, the same as the
// badge colour's "not moved" case in card().
QString ExperimentsSheet::deltaText(std::optional<int> delta)
{
    if (!delta || *delta == 0)
        return QStringLiteral("\u2013");
    return *delta > 0 ? QStringLiteral("+") + QString::number(*delta) : QString::number(*delta);
}

// The rate is a fraction, so 0.1234 gives "12.3" plus the default locale's percent sign. The
// decimal separator also follows that locale, as in "12,3%" in German.
QString ExperimentsSheet::cvrText(std::optional<double> rate)
{
    if (!rate)
        return QStringLiteral("\u2014");
    return QLocale().toString(*rate * 100, 'f', 1) + QLocale().percent();
}

// Builds the card top to bottom. The title row is always present. Every later block appears only
// when the result's data calls for it.
QWidget* ExperimentsSheet::card(const ExperimentResult& result, QWidget* parent) const
{
    auto* card = new FilledBox(Tint{Theme::Role::Primary, 0.04}, std::nullopt, parent);
    card->setObjectName(QStringLiteral("experimentCard"));
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    // The push: when, where to, and which fields.
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    // The push time is shown in the local time zone and the default locale, through DateText.
    QLabel* when = makeLabel(abbreviatedDateTime(result.push.pushedAt), uiFont(12, FontWeight::Semibold),
                             Theme::Role::Primary, card);
    when->setObjectName(QStringLiteral("pushedAt"));
    title->addWidget(when, 0, Qt::AlignVCenter);
    QLabel* locale = makeLabel(QString::fromStdString(result.push.locale),
                               uiFont(10.5, FontWeight::Regular, FontDesign::Monospaced), Theme::Role::Tertiary, card);
    locale->setObjectName(QStringLiteral("pushLocale"));
    title->addWidget(locale, 0, Qt::AlignVCenter);
    title->addStretch(1);
    // One chip per changed field, showing the field's raw value text. They follow the stretch, so
    // they sit at the right end of the title row.
    const std::vector<ASCFieldDiff::Field> fields = result.push.fields();
    for (const ASCFieldDiff::Field field : fields) {
        auto* chip = new CapsuleLabel(
            QString::fromUtf8(ASCFieldDiff::rawValue(field).data(), qsizetype(ASCFieldDiff::rawValue(field).size())),
            uiFont(10, FontWeight::Medium), Theme::Role::Accent, 0.12, QMargins(7, 2, 7, 2), card);
        chip->setObjectName(QStringLiteral("fieldChip"));
        title->addWidget(chip, 0, Qt::AlignVCenter);
    }
    stack->addLayout(title);

    // The warning shows when the push's field count equals the size of ASCFieldDiff::allCases.
    if (fields.size() == ASCFieldDiff::allCases.size()) {
        auto* warning = new QHBoxLayout;
        warning->setSpacing(5);
        warning->addWidget(
            new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::Role::Caution, card), 0,
            Qt::AlignTop);
        auto* text = new WrappingLabel(
            QStringLiteral("Changed every field at once \u2014 if ranks moved, you won't know which one did it."),
            uiFont(11), Theme::Role::Caution, card);
        text->setObjectName(QStringLiteral("allFieldsWarning"));
        warning->addWidget(text, 1);
        stack->addLayout(warning);
    }

    // For example, daysAfter 5 with windowDays 14 gives "After window still filling: 5 of 14
    // days."
    if (result.daysAfter < result.windowDays) {
        QLabel* filling
            = makeLabel(QStringLiteral("After window still filling: %1 of %2 days.")
                            .arg(QLocale().toString(result.daysAfter), QLocale().toString(result.windowDays)),
                        uiFont(10.5), Theme::Role::Tertiary, card);
        filling->setObjectName(QStringLiteral("fillingNote"));
        stack->addWidget(filling);
    }

    if (!result.rankChanges.empty()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(makeLabel(QStringLiteral("Rank movement"), uiFont(10.5, FontWeight::Semibold),
                                   Theme::Role::Secondary, card));
        // At most kShownRankChanges rows are shown. For example, 9 changes give 6 rows and then
        // "+3 more keywords".
        const std::size_t shown = std::min(kShownRankChanges, result.rankChanges.size());
        for (std::size_t i = 0; i < shown; ++i) {
            const KeywordRankChange& change = result.rankChanges[i];
            auto* row = new QWidget(card);
            row->setObjectName(QStringLiteral("rankChange"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            // The keyword takes the stretch, so a long keyword is cut short instead of pushing the
            // rank text and badge out of line.
            auto* keyword = new ElidedLabel(QString::fromStdString(change.keyword), row);
            keyword->setObjectName(QStringLiteral("rankKeyword"));
            keyword->setFont(uiFont(12));
            setTone(keyword, Theme::Role::Primary);
            line->addWidget(keyword, 1);
            QLabel* ranks
                = makeLabel(arrowed(rankSide(change.before), rankSide(change.after)),
                            uiFont(11, FontWeight::Regular, FontDesign::Monospaced), Theme::Role::Secondary, row);
            ranks->setObjectName(QStringLiteral("rankValues"));
            line->addWidget(ranks);
            const std::optional<int> delta = change.delta();
            // A non-zero delta is semibold and coloured: Win when positive, Loss when negative.
            // Zero or absent is regular weight in Quaternary.
            const bool moved = delta && *delta != 0;
            QLabel* badge = makeLabel(
                deltaText(delta),
                uiFont(11, moved ? FontWeight::Semibold : FontWeight::Regular, FontDesign::Monospaced),
                !moved ? Theme::Role::Quaternary : (*delta > 0 ? Theme::Role::Win : Theme::Role::Loss), row);
            badge->setObjectName(QStringLiteral("rankDelta"));
            // Badges share one width so the rank texts line up.
            badge->setMinimumWidth(badge->fontMetrics().horizontalAdvance(QStringLiteral("+000")));
            badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(badge);
            block->addWidget(row);
        }
        if (result.rankChanges.size() > kShownRankChanges) {
            QLabel* more
                = makeLabel(QStringLiteral("+%1 more keywords")
                                .arg(QLocale().toString(qulonglong(result.rankChanges.size() - kShownRankChanges))),
                            uiFont(10.5), Theme::Role::Tertiary, card);
            more->setObjectName(QStringLiteral("moreKeywords"));
            block->addWidget(more);
        }
        stack->addLayout(block);
    }

    // The ads block appears when any tap or install count on either side is above zero.
    if (result.tapsBefore > 0 || result.tapsAfter > 0 || result.installsBefore > 0 || result.installsAfter > 0) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(
            makeLabel(QStringLiteral("Apple Ads"), uiFont(10.5, FontWeight::Semibold), Theme::Role::Secondary, card));
        auto* columns = new QHBoxLayout;
        columns->setSpacing(14);
        columns->addWidget(metricColumn(QStringLiteral("Taps"), result.tapsBefore, result.tapsAfter, card));
        columns->addWidget(metricColumn(QStringLiteral("Installs"), result.installsBefore, result.installsAfter, card));
        columns->addWidget(
            metricColumn(QStringLiteral("CVR"), cvrText(result.cvrBefore()), cvrText(result.cvrAfter()), card));
        columns->addStretch(1);
        block->addLayout(columns);
        stack->addLayout(block);
    }

    // This line depends on rank changes and taps only. Install counts play no part in it.
    if (result.rankChanges.empty() && result.tapsBefore == 0 && result.tapsAfter == 0) {
        QLabel* none = makeLabel(QStringLiteral("No rank or ads data around this push yet."), uiFont(11.5),
                                 Theme::Role::Tertiary, card);
        none->setObjectName(QStringLiteral("noData"));
        stack->addWidget(none);
    }
    return card;
}

} // namespace ostrel::app
