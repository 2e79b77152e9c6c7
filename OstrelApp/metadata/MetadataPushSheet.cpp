/*
 * Shows a dialog that loads the editable App Store Connect listings for one tracked app, compares
 * them field by field with a local metadata draft, and writes only the ticked fields for the
 * chosen locale. Control moves through m_phase: showEvent starts load() in the background,
 * loaded() fills the locale picker and goes to ready or blocked, pushTicked() and restore() both
 * go through send(), and pushed() applies the outcome and goes to pushed or back to the earlier
 * phase. Each state change ends in refresh(), which picks the stacked page and redraws the rows,
 * the last-push card, the result page and the footer from member state. Every push is logged to
 * the database so that its previous values can be written back later.
 */
#include "OstrelApp/metadata/MetadataPushSheet.h"

#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/FilledBox.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Picker.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/SymbolLine.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/metadata/MetadataStyle.h"
#include "OstrelApp/sheets/DateText.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/analysis/MetadataAnalysis.h"
#include "OstrelKit/analysis/MetadataDiff.h"
#include "OstrelKit/analysis/MetadataPushHistory.h"
#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/connect/ASCPushError.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace ostrel::app {

namespace {

// Also serves as a marker: errorLeadsToSettings compares the error text against this exact string
// to decide whether to offer the settings button.
const QString kConnectFirst = QStringLiteral("Connect App Store Connect in Settings first, then come back.");
const QString kNoAppStoreID = QStringLiteral("This app has no App Store ID on file.");
const QString kNoEditableVersion
    = QStringLiteral("No editable version in App Store Connect. Create the next version there, then push.");
// Shown after a successful push whose log write failed; m_restoreBlocked is set at the same time.
const QString kNotLogged = QStringLiteral("Pushed, but the push could not be logged; restore is unavailable for it.");
// A std::string because it is passed as the reason to partialPushText, like the texts of caught
// errors.
const std::string kPushCancelled = "The push was cancelled.";
const QString kNoListingToRestore = QStringLiteral("No editable listing to restore.");
const QString kWritesOnly = QStringLiteral("Tessik writes only these fields, only for this locale.");

// The values double as stack indices, because the constructor inserts each page at its own enum
// value.
enum Page { kLoadingPage, kReadyPage, kResultPage, kBlockedPage };

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Uses the explicit size because a string_view need not end in a null.
QString fieldName(ASCFieldDiff::Field field)
{
    const std::string_view name = ASCFieldDiff::rawValue(field);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// A missing secret store and any exception from it both give nullopt; callers treat either as no
// credentials.
std::optional<ASCCredentials> readCredentials(const AppContext& context)
{
    if (!context.secrets)
        return std::nullopt;
    try {
        return context.secrets->loadASCCredentials();
    } catch (...) {
        // Locked or unreadable counts as not connected.
        return std::nullopt;
    }
}

// The clock lambda holds its own copy of the shared_ptr, which keeps the clock alive as long as
// the lambda lives; without an injected clock it uses the system clock.
ASCClient makeClient(const AppContext& context, ASCCredentials credentials)
{
    std::shared_ptr<Clock> clock = context.clock;
    return ASCClient(std::move(credentials), context.http(), context.endpoints.appStoreConnect,
                     [clock] { return clock ? clock->now() : std::chrono::system_clock::now(); });
}

QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    // The content stops filling its own background, so the scroll area's background shows through.
    auto* scroll = makeScrollArea(parent);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// A row that centres a wrapping text. Placed with an alignment instead, the text would be given
// the height of a single line.
QHBoxLayout* centred(QWidget* text)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // A stretch of 100 against two stretches of 1 gives the text nearly the whole row; its maximum
    // width then leaves the rest to the stretches, which centre it.
    row->addWidget(text, 100);
    row->addStretch(1);
    return row;
}

void clearLayout(QVBoxLayout* layout)
{
    // Takes items from the front until takeAt returns null; widgets go through deleteLater, so one
    // still handling an event is destroyed afterwards.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// What runLoad hands back to loaded(). When blocked is set, the sheet shows that text on the
// blocked page and ignores the other members; otherwise listings is not empty.
struct MetadataPushSheet::LoadOutcome {
    std::optional<QString> blocked;
    // App Store Connect refused the key.
    bool keyRejected = false;
    std::vector<ASCListing> listings;
    std::vector<MetadataPushLog> lastPush;
};

struct MetadataPushSheet::PushOutcome {
    // noCredentials means nothing was sent. failed may still carry a result when some fields were
    // written before the error. pushed always carries a result.
    enum class Kind { noCredentials, failed, pushed };
    Kind kind = Kind::failed;
    // pushed: the result; failed: what was written before the failure, if anything was.
    std::optional<ASCPushResult> result;
    QString message;
    // failed: App Store Connect refused the key.
    bool keyRejected = false;
    // The log rows of `result` are stored.
    bool logged = false;
    // The app's last push, read after the log write; empty when that read failed.
    std::vector<MetadataPushLog> lastPush;
};

// One field: its checkbox and status, what App Store Connect holds and what the draft holds.
class MetadataPushSheet::FieldRow : public FilledBox {
public:
    FieldRow(Field field, QWidget* parent) : FilledBox(Tint{Theme::Role::Primary, 0.02}, std::nullopt, parent)
    {
        // Object names take the form "field." followed by the field's log key, one per row.
        setObjectName(QStringLiteral("field.") + QString::fromLatin1(ASCFieldDiff::logKey(field).data()));
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(6);
        auto* top = new QHBoxLayout;
        tick = new TickBox(fieldName(field), this);
        tick->setObjectName(QStringLiteral("tick"));
        tick->setFont(uiFont(12, FontWeight::Semibold));
        top->addWidget(tick);
        top->addStretch(1);
        status = new ThemedLabel(QString(), uiFont(10.5), Tint{Theme::Role::Tertiary, 1}, this);
        status->setObjectName(QStringLiteral("status"));
        top->addWidget(status);
        lines->addLayout(top);
        current = new ValueLine(QStringLiteral("App Store Connect"), QString(), true, this);
        current->setObjectName(QStringLiteral("current"));
        lines->addWidget(current);
        draft = new ValueLine(QStringLiteral("Tessik draft"), QString(), true, this);
        draft->setObjectName(QStringLiteral("draft"));
        lines->addWidget(draft);
    }

    void show(const ASCFieldDiff& diff, bool ticked)
    {
        // Rows that cannot be pushed get the lighter 0.02 fill, and their tick box is disabled.
        const FieldStatus s = fieldStatus(diff);
        setFill(Tint{Theme::Role::Primary, s.enabled ? 0.04 : 0.02});
        // Blocks toggled while the box is set from state; otherwise setTicked would run and call
        // refresh from inside refresh.
        const QSignalBlocker blocker(tick);
        tick->setChecked(ticked);
        tick->setEnabled(s.enabled);
        status->setText(s.text);
        status->setTint(Tint{s.overLimit ? Theme::Role::Loss : Theme::Role::Tertiary, 1});
        current->setValue(qs(diff.current), true);
        draft->setValue(qs(diff.draft), !s.enabled);
    }

    QCheckBox* tick;
    ThemedLabel* status;
    ValueLine* current;
    ValueLine* draft;
};

// Builds the four pages and the footer up front; loading waits for the first showEvent, so a sheet
// that is never shown makes no request.
MetadataPushSheet::MetadataPushSheet(const AppContext& context, std::int64_t appID, std::string storefront,
                                     MetadataDraft draft, QWidget* parent)
    : QDialog(parent), m_context(context), m_appID(appID), m_storefront(std::move(storefront)),
      m_draft(std::move(draft))
{
    setObjectName(QStringLiteral("metadataPush"));
    setUpSheet(this, QStringLiteral("Push to App Store Connect"));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHeader(QStringLiteral("arrow.up.circle"), Theme::Role::Accent,
                                      QStringLiteral("Push to App Store Connect"),
                                      QStringLiteral("Only the fields you tick are written."), this));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    auto* loading = makeLoadingPage(m_pages);
    // Insert each page at its Page value: refresh selects pages by these indices.
    m_pages->insertWidget(kLoadingPage, loading);
    m_pages->insertWidget(kReadyPage, buildReady());
    m_pages->insertWidget(kResultPage, buildResult());
    m_pages->insertWidget(kBlockedPage, buildBlocked());
    column->addWidget(m_pages, 1);
    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->setSpacing(8);
    m_footerNote = new ThemedLabel(kWritesOnly, uiFont(11), Tint{Theme::Role::Tertiary, 1}, this);
    m_footerNote->setObjectName(QStringLiteral("footerNote"));
    m_footerNote->setWordWrap(true);
    footer->addWidget(m_footerNote, 1);
    m_close = new QPushButton(QStringLiteral("Cancel"), this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoDefault(false);
    footer->addWidget(m_close);
    // Starts as "Push 0 fields"; refreshFooter keeps the title in step with the number of ticks.
    m_pushButton = new ProminentButton(pushButtonTitle(0), ProminentButton::Size::Regular, this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    footer->addWidget(m_pushButton);
    m_restoreButton = new QPushButton(QStringLiteral("Restore last push"), this);
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    m_restoreButton->setAutoDefault(false);
    footer->addWidget(m_restoreButton);
    column->addLayout(footer);

    // Cancel and Done are the same button; both reject the dialog.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pushButton, &QPushButton::clicked, this, &MetadataPushSheet::pushTicked);
    connect(m_restoreButton, &QPushButton::clicked, this, &MetadataPushSheet::restore);
    // A key saved while the sheet is blocked may be what it was waiting for: load again.
    if (m_context.events)
        connect(m_context.events, &AppEvents::tessikASCCredentialsChanged, this, [this] {
            // m_loadStarted skips changes that arrive before the first show, when showEvent will
            // load anyway; a load still running is not blocked yet, so it is not started twice.
            if (m_phase == Phase::blocked && m_loadStarted)
                reload();
        });
    refresh();
}

// Stopping the token lets a running runLoad abandon its listing request; runPush gets no token, so
// a push and its log writes carry on after the sheet is gone.
MetadataPushSheet::~MetadataPushSheet()
{
    // Loading ends with the sheet; a push started from it does not.
    m_loadStop.request_stop();
}

QWidget* MetadataPushSheet::buildReady()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(14);

    auto* localeRow = new QHBoxLayout;
    localeRow->setSpacing(8);
    localeRow->addWidget(new ThemedLabel(QStringLiteral("Locale"), uiFont(12, FontWeight::Semibold),
                                         Tint{Theme::Role::Primary, 1}, content));
    m_picker = makePicker(content);
    m_picker->setObjectName(QStringLiteral("locale"));
    m_picker->setAccessibleName(QStringLiteral("Locale"));
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    localeRow->addWidget(m_picker);
    localeRow->addStretch(1);
    auto* flag = new ThemedLabel(qs(Storefronts::named(m_storefront).flag) + QStringLiteral(" draft"), uiFont(11),
                                 Tint{Theme::Role::Tertiary, 1}, content);
    flag->setObjectName(QStringLiteral("draftMarket"));
    localeRow->addWidget(flag);
    column->addLayout(localeRow);
    // Ignores -1 (a cleared picker) and any index past m_listings. Items are added in m_listings
    // order, so the index maps straight onto a listing.
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < m_listings.size())
            selectLocale(m_listings[std::size_t(index)].locale);
    });

    // refreshReady pairs m_rows[i] with the i-th diff, so rows must stay in allCases order.
    for (std::size_t i = 0; i < ASCFieldDiff::allCases.size(); ++i) {
        const Field field = ASCFieldDiff::allCases[i];
        m_rows[i] = new FieldRow(field, content);
        // setTicked may refuse the tick; refresh later resets the box from m_ticked.
        connect(m_rows[i]->tick, &QCheckBox::toggled, this, [this, field](bool on) { setTicked(field, on); });
        column->addWidget(m_rows[i]);
    }

    // Shown by refreshReady only when every field is ticked.
    m_allThree = new FilledBox(Tint{Theme::Role::Caution, 0.08}, std::nullopt, content);
    m_allThree->setObjectName(QStringLiteral("allThreeWarning"));
    auto* allThreeLayout = new QVBoxLayout(m_allThree);
    allThreeLayout->setContentsMargins(10, 10, 10, 10);
    allThreeLayout->addWidget(new SymbolLine(
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("Pushing all three fields together \u2014 if ranks move, you won't know which field did it."),
        11.5, Theme::Role::Caution, m_allThree));
    column->addWidget(m_allThree);

    m_lastPushCard = new FilledBox(Tint{Theme::Role::Primary, 0.04}, std::nullopt, content);
    m_lastPushCard->setObjectName(QStringLiteral("lastPushCard"));
    auto* card = new QVBoxLayout(m_lastPushCard);
    card->setContentsMargins(10, 10, 10, 10);
    card->setSpacing(6);
    auto* cardTop = new QHBoxLayout;
    cardTop->addWidget(new ThemedLabel(QStringLiteral("Last push"), uiFont(12, FontWeight::Semibold),
                                       Tint{Theme::Role::Primary, 1}, m_lastPushCard));
    cardTop->addStretch(1);
    m_lastPushDate = new ThemedLabel(QString(), uiFont(10.5), Tint{Theme::Role::Tertiary, 1}, m_lastPushCard);
    m_lastPushDate->setObjectName(QStringLiteral("lastPushDate"));
    cardTop->addWidget(m_lastPushDate);
    card->addLayout(cardTop);
    m_lastPushLocale = new ThemedLabel(QString(), uiFont(11.5), Tint{Theme::Role::Secondary, 1}, m_lastPushCard);
    m_lastPushLocale->setObjectName(QStringLiteral("lastPushLocale"));
    m_lastPushLocale->setWordWrap(true);
    card->addWidget(m_lastPushLocale);
    m_lastPushLines = new QVBoxLayout;
    m_lastPushLines->setSpacing(6);
    card->addLayout(m_lastPushLines);
    // Same slot as the footer's restore button; this one serves the ready page, and the footer one
    // is visible only on the result page.
    m_cardRestore = new QPushButton(QStringLiteral("Restore last push"), m_lastPushCard);
    m_cardRestore->setObjectName(QStringLiteral("cardRestore"));
    m_cardRestore->setAutoDefault(false);
    connect(m_cardRestore, &QPushButton::clicked, this, &MetadataPushSheet::restore);
    card->addWidget(m_cardRestore, 0, Qt::AlignLeft);
    column->addWidget(m_lastPushCard);

    m_readyError
        = new SymbolLine(QStringLiteral("exclamationmark.triangle.fill"), QString(), 11.5, Theme::Role::Loss, content);
    m_readyError->setObjectName(QStringLiteral("readyError"));
    column->addWidget(m_readyError);
    m_readySettings = makeSettingsButton(content, SettingsButtonEmphasis::Bordered);
    m_readySettings->setObjectName(QStringLiteral("readyOpenSettings"));
    column->addWidget(m_readySettings, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Kept so revealReadyError can scroll the ready page to its error.
    m_readyScroll = scrolling(content, m_pages);
    // A long message wraps onto more lines a few layout passes later, which lengthens the content:
    // follow it down until the user acts again.
    connect(m_readyScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // m_revealError is cleared by selectLocale, setTicked and send, which ends the following.
        if (m_revealError)
            revealReadyError();
    });
    return m_readyScroll;
}

QWidget* MetadataPushSheet::buildResult()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(10);

    m_resultSymbol = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 24, Theme::Role::Win, content);
    m_resultSymbol->setObjectName(QStringLiteral("resultSymbol"));
    column->addWidget(m_resultSymbol, 0, Qt::AlignHCenter);
    m_headline = new ThemedLabel(QString(), uiFont(13, FontWeight::Medium), Tint{Theme::Role::Primary, 1}, content);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setWordWrap(true);
    column->addWidget(m_headline);
    m_explanation = new ThemedLabel(QString(), uiFont(11.5), Tint{Theme::Role::Secondary, 1}, content);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setWordWrap(true);
    m_explanation->setMaximumWidth(340);
    column->addLayout(centred(m_explanation));

    // Holds one box for each mismatched field; refreshResult rebuilds them when the result
    // changes.
    m_mismatches = new QWidget(content);
    m_mismatches->setObjectName(QStringLiteral("mismatches"));
    m_mismatchBoxes = new QVBoxLayout(m_mismatches);
    m_mismatchBoxes->setContentsMargins(20, 0, 20, 0);
    m_mismatchBoxes->setSpacing(6);
    column->addWidget(m_mismatches);

    // Wraps the error line and its settings button in a 20 px side inset; refreshResult hides the
    // whole box when there is no error.
    m_resultErrorBox = new QWidget(content);
    auto* errorInset = new QVBoxLayout(m_resultErrorBox);
    errorInset->setContentsMargins(20, 0, 20, 0);
    m_resultError = new SymbolLine(QStringLiteral("exclamationmark.triangle.fill"), QString(), 11.5, Theme::Role::Loss,
                                   m_resultErrorBox);
    m_resultError->setObjectName(QStringLiteral("resultError"));
    errorInset->addWidget(m_resultError);
    m_resultSettings = makeSettingsButton(m_resultErrorBox, SettingsButtonEmphasis::Bordered);
    m_resultSettings->setObjectName(QStringLiteral("resultOpenSettings"));
    errorInset->addSpacing(4);
    errorInset->addWidget(m_resultSettings, 0, Qt::AlignLeft);
    column->addWidget(m_resultErrorBox);
    column->addStretch(1);
    return scrolling(content, m_pages);
}

QWidget* MetadataPushSheet::buildBlocked()
{
    auto* page = new QWidget(m_pages);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(8);
    // The stretches above and below centre the symbol, message and button vertically.
    column->addStretch(1);
    column->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.circle"), 22, Theme::Role::Tertiary, page), 0,
                      Qt::AlignHCenter);
    m_blockedText = new ThemedLabel(QString(), uiFont(12.5), Tint{Theme::Role::Secondary, 1}, page);
    m_blockedText->setObjectName(QStringLiteral("blockedMessage"));
    m_blockedText->setAlignment(Qt::AlignCenter);
    m_blockedText->setWordWrap(true);
    m_blockedText->setMaximumWidth(340);
    column->addLayout(centred(m_blockedText));
    m_openSettings = makeSettingsButton(page, SettingsButtonEmphasis::Filled);
    column->addSpacing(4);
    column->addWidget(m_openSettings, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Without a key, or with one App Store Connect refused, the way on is the settings window's App
// Store Connect tab: each page that can say so has this button under its message.
QPushButton* MetadataPushSheet::makeSettingsButton(QWidget* parent, SettingsButtonEmphasis emphasis)
{
    // The button's click is passed on as settingsRequested, so whoever opened the sheet decides
    // what to do.
    auto* open = makeOpenASCSettingsButton(m_context.preferences, parent, emphasis);
    connect(open, &QPushButton::clicked, this, &MetadataPushSheet::settingsRequested);
    return open;
}

// --- Rules --------------------------------------------------------------------------------------

MetadataPushSheet::FieldStatus MetadataPushSheet::fieldStatus(const ASCFieldDiff& diff)
{
    // Being over the limit overrides every other status and disables the row. For example, a
    // 35-character draft against a limit of 30 reads "35/30, over the limit". Within the limit,
    // the row is enabled only if the diff is pushable, so "draft is empty" can still be an enabled
    // row.
    const std::size_t limit = MetadataLimits::of(diff.field);
    const std::size_t n = MetadataLimits::length(diff.draft);
    FieldStatus status;
    status.overLimit = n > limit;
    status.enabled = diff.pushable() && !status.overLimit;
    if (status.overLimit)
        status.text = QStringLiteral("%1/%2, over the limit").arg(n).arg(limit);
    else if (!diff.changed())
        status.text = QStringLiteral("unchanged");
    else if (diff.draft.empty())
        status.text = QStringLiteral("draft is empty");
    else
        status.text = QStringLiteral("%1/%2").arg(n).arg(limit);
    return status;
}

QString MetadataPushSheet::pushButtonTitle(std::size_t fields)
{
    // Only exactly one is singular; zero reads "Push 0 fields".
    if (fields == 1)
        return QStringLiteral("Push 1 field");
    return QStringLiteral("Push %1 fields").arg(fields);
}

QString MetadataPushSheet::partialPushText(const std::string& reason, const ASCMetadataPush& push,
                                           const ASCFieldValues& written, const std::string& locale)
{
    // Only the fields the push carried are reported. Each counts as done if the written map holds
    // it, and as not done otherwise.
    const std::pair<Field, bool> sent[] = {{Field::title, push.name.has_value()},
                                           {Field::subtitle, push.subtitle.has_value()},
                                           {Field::keywords, push.keywords.has_value()}};
    QStringList done;
    QStringList notDone;
    for (const auto& [field, wasSent] : sent) {
        if (wasSent)
            (written.count(field) ? done : notDone) << fieldName(field);
    }
    QStringList parts;
    if (!done.isEmpty())
        parts << done.join(QStringLiteral(" and ")) + QStringLiteral(" written to ") + qs(locale);
    if (!notDone.isEmpty())
        parts << notDone.join(QStringLiteral(" and ")) + QStringLiteral(" not written");
    // For example, a reason "Timed out" with one field written and one not gives "Timed out. <a>
    // written to <locale>; <b> not written.". A reason that already ends in a period gets only a
    // space.
    QString text = qs(reason).trimmed();
    if (!text.isEmpty() && !parts.isEmpty())
        text += text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
    // With no fields sent, the trimmed reason comes back alone, with no period added.
    return text + parts.join(QStringLiteral("; ")) + (parts.isEmpty() ? QString() : QStringLiteral("."));
}

std::string MetadataPushSheet::chooseLocale(std::string_view storefront, const std::vector<ASCListing>& listings)
{
    std::vector<std::string> available;
    available.reserve(listings.size());
    for (const ASCListing& listing : listings)
        available.push_back(listing.locale);
    // preferredASCLocale picks from the listings' own locales for the storefront. With no match
    // the first listing wins, and with no listings the result is an empty string.
    if (auto preferred = preferredASCLocale(storefront, available))
        return *preferred;
    return available.empty() ? std::string() : available.front();
}

ASCListing MetadataPushSheet::listingApplying(const ASCPushResult& result, ASCListing listing)
{
    // Prefers the values read back from App Store Connect over those sent; fields missing from the
    // chosen map keep the listing's old values.
    const ASCFieldValues& values = result.stored ? *result.stored : result.intended;
    if (auto it = values.find(Field::title); it != values.end())
        listing.name = it->second;
    if (auto it = values.find(Field::subtitle); it != values.end())
        listing.subtitle = it->second;
    if (auto it = values.find(Field::keywords); it != values.end())
        listing.keywords = it->second;
    return listing;
}

// --- State --------------------------------------------------------------------------------------

const ASCListing* MetadataPushSheet::listingFor(const std::string& locale) const
{
    // Linear scan returning the first listing with the locale, or null; the pointer is valid only
    // until m_listings changes.
    for (const ASCListing& listing : m_listings)
        if (listing.locale == locale)
            return &listing;
    return nullptr;
}

const ASCListing* MetadataPushSheet::listing() const
{
    return listingFor(m_locale);
}

bool MetadataPushSheet::showingResult() const
{
    // A push started from the result page keeps showing that page while it runs.
    return m_result && (m_phase == Phase::pushed || m_phase == Phase::pushing);
}

bool MetadataPushSheet::canRestore() const
{
    // Restore needs a settled phase, a logged last push whose locale still has an editable
    // listing, and at least one value to write back.
    if (m_phase != Phase::ready && m_phase != Phase::pushed)
        return false;
    if (m_restoreBlocked || m_lastPush.empty() || !listingFor(m_lastPush.front().locale))
        return false;
    return !restorePush(m_lastPush).isEmpty();
}

void MetadataPushSheet::setError(std::optional<QString> message, bool keyRejected)
{
    m_error = std::move(message);
    // The key-rejected flag lives only as long as a message does; clearing the error clears it
    // too.
    m_keyRejected = m_error && keyRejected;
}

bool MetadataPushSheet::errorLeadsToSettings() const
{
    // Offers the settings window only for a rejected key or for the exact kConnectFirst text.
    return m_error && (m_keyRejected || *m_error == kConnectFirst);
}

void MetadataPushSheet::setPhase(Phase phase)
{
    // phaseChanged fires only on a real change.
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}

// Choosing the same locale is a no-op and keeps the ticks.
void MetadataPushSheet::selectLocale(const std::string& locale)
{
    if (locale == m_locale)
        return;
    m_revealError = false;
    m_locale = locale;
    // The ticks were made against the other locale's values.
    m_ticked.clear();
    refresh();
}

void MetadataPushSheet::setTicked(Field field, bool ticked)
{
    m_revealError = false;
    // A tick is recorded only for a field whose diff against the current listing is enabled. A
    // refused tick returns before refresh.
    if (ticked) {
        const ASCListing* current = listing();
        if (!current)
            return;
        const auto diffs = metadataDiff(m_draft, *current);
        const auto diff
            = std::find_if(diffs.begin(), diffs.end(), [field](const ASCFieldDiff& d) { return d.field == field; });
        if (diff == diffs.end() || !fieldStatus(*diff).enabled)
            return;
        m_ticked.insert(field);
    } else {
        m_ticked.erase(field);
    }
    refresh();
}

void MetadataPushSheet::pushTicked()
{
    const ASCListing* target = listing();
    // Pushes only from ready, with a listing and at least one tick; ascPush builds the request
    // from the ticked fields and the draft.
    if (!target || m_ticked.empty() || m_phase != Phase::ready)
        return;
    send(ascPush(m_ticked, m_draft), *target);
}

void MetadataPushSheet::restore()
{
    // Ignored while loading, pushing or blocked, and after an unlogged push has set
    // m_restoreBlocked.
    if (m_restoreBlocked || (m_phase != Phase::ready && m_phase != Phase::pushed))
        return;
    if (!m_lastPush.empty()) {
        if (const ASCListing* found = listingFor(m_lastPush.front().locale)) {
            const ASCListing target = *found;
            // Switches the picker to the logged locale first, which clears the ticks, so the page
            // shows where the restore goes.
            selectLocale(target.locale);
            send(restorePush(m_lastPush), target);
            return;
        }
    }
    // Reached when there is no last push or its locale has no editable listing any more.
    setError(kNoListingToRestore);
    refresh();
}

// --- Loading ------------------------------------------------------------------------------------

void MetadataPushSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loads only on the first show; later shows reuse what was loaded.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

// Runs off the GUI thread, so it works only on its copied context. The steps go credentials,
// tracked app, editable listings, then the last push. Each failure before the last push ends the
// load with a blocked text; only a failed last-push read is tolerated.
MetadataPushSheet::LoadOutcome MetadataPushSheet::runLoad(const AppContext& context, std::int64_t appID,
                                                          std::stop_token stop)
{
    LoadOutcome outcome;
    std::optional<ASCCredentials> credentials = readCredentials(context);
    if (!credentials) {
        outcome.blocked = kConnectFirst;
        return outcome;
    }
    std::optional<TrackedApp> app;
    try {
        // A database error is treated the same as a missing app and reports kNoAppStoreID.
        app = context.db.read([&](Database& d) { return fetchOne<TrackedApp>(d, appID); });
    } catch (...) {
    }
    if (!app) {
        outcome.blocked = kNoAppStoreID;
        return outcome;
    }
    try {
        // The stop token lets the destructor cut this request short.
        outcome.listings = makeClient(context, std::move(*credentials)).editableListings(app->appStoreID, stop);
    } catch (...) {
        outcome.blocked = qs(errorDescription(std::current_exception()));
        outcome.keyRejected = isRejectedASCKey(std::current_exception());
        return outcome;
    }
    // Reads succeeded but nothing is editable: blocked, with no settings button, because the text
    // is not kConnectFirst.
    if (outcome.listings.empty()) {
        outcome.blocked = kNoEditableVersion;
        return outcome;
    }
    try {
        outcome.lastPush = context.db.read([&](Database& d) { return lastMetadataPush(d, appID); });
    } catch (...) {
        // No card then; loading goes on.
    }
    return outcome;
}

void MetadataPushSheet::reload()
{
    // Only a finished load blocks, so there is none on its way to race this one.
    setError(std::nullopt);
    // Goes back to the loading page before the new background load starts.
    setPhase(Phase::loading);
    refresh();
    load();
}

void MetadataPushSheet::load()
{
    // The job captures the context, app ID and stop token by value; the callback captures this.
    runInBackground(
        this,
        [context = m_context, appID = m_appID, stop = m_loadStop.get_token()] { return runLoad(context, appID, stop); },
        [this](LoadOutcome outcome) { loaded(std::move(outcome)); });
}

void MetadataPushSheet::loaded(LoadOutcome outcome)
{
    // The blocked text becomes m_error, which the blocked page and errorLeadsToSettings both read.
    if (outcome.blocked) {
        setError(outcome.blocked, outcome.keyRejected);
        setPhase(Phase::blocked);
        refresh();
        return;
    }
    m_listings = std::move(outcome.listings);
    {
        // The blocker keeps clear and addItem from firing currentIndexChanged, which would call
        // selectLocale while the list is half filled.
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        for (const ASCListing& listing : m_listings)
            m_picker->addItem(qs(listing.locale));
    }
    // Set directly instead of through selectLocale; refreshReady then moves the picker to it.
    m_locale = chooseLocale(m_storefront, m_listings);
    m_lastPush = std::move(outcome.lastPush);
    setPhase(Phase::ready);
    refresh();
}

// --- Pushing ------------------------------------------------------------------------------------

MetadataPushSheet::PushOutcome MetadataPushSheet::runPush(const AppContext& context, std::int64_t appID,
                                                          const ASCMetadataPush& push, const ASCListing& target)
{
    PushOutcome outcome;
    // Read again on every push: the key may have been removed or the store locked since loading.
    std::optional<ASCCredentials> credentials = readCredentials(context);
    if (!credentials) {
        outcome.kind = PushOutcome::Kind::noCredentials;
        return outcome;
    }

    // Logs the rows of what reached App Store Connect, all with one time, then reads the app's last
    // push again.
    const auto log = [&](const ASCPushResult& result) {
        try {
            context.db.write([&](Database& d) {
                // One timestamp, taken inside the write, for all rows of the push.
                const TimePoint at = context.clock ? context.clock->now() : std::chrono::system_clock::now();
                for (MetadataPushLog& row : metadataPushLogRows(appID, target, result, at))
                    insert(d, row);
            });
            outcome.logged = true;
        } catch (...) {
            outcome.logged = false;
        }
        try {
            outcome.lastPush = context.db.read([&](Database& d) { return lastMetadataPush(d, appID); });
        } catch (...) {
            outcome.lastPush.clear();
        }
    };

    // The fields written before a failure or a cancellation stay on App Store Connect: log them, so
    // the last push can put their old values back, before the failure is shown.
    const auto endedAfterWriting = [&](const ASCFieldValues& fields, const std::string& reason) {
        // A failed push has no read-back, so stored is empty and listingApplying falls back to the
        // written values.
        ASCPushResult written{fields, std::nullopt};
        log(written);
        outcome.kind = PushOutcome::Kind::failed;
        outcome.result = std::move(written);
        outcome.message = partialPushText(reason, push, fields, target.locale);
    };

    try {
        ASCPushResult result = makeClient(context, std::move(*credentials)).push(push, target);
        log(result);
        outcome.kind = PushOutcome::Kind::pushed;
        outcome.result = std::move(result);
    } catch (const ASCPartialPushError& error) {
        // The message prefers the wrapped cause's description; key rejection is judged on the
        // caught partial error.
        endedAfterWriting(error.written(), errorDescription(error.cause() ? error.cause() : std::current_exception()));
        outcome.keyRejected = isRejectedASCKey(std::current_exception());
    } catch (const ASCPartialPushCancellation& cancellation) {
        // A cancellation's own text is no sentence for the user; what was written still needs saying.
        endedAfterWriting(cancellation.written(), kPushCancelled);
    } catch (...) {
        // Any other error leaves result empty, so pushed() changes neither the listings nor the
        // last push.
        outcome.kind = PushOutcome::Kind::failed;
        outcome.message = qs(errorDescription(std::current_exception()));
        outcome.keyRejected = isRejectedASCKey(std::current_exception());
    }
    return outcome;
}

void MetadataPushSheet::send(const ASCMetadataPush& push, const ASCListing& target)
{
    // Taken before the phase becomes pushing: a push started from the result page falls back to it
    // on failure, and any other push falls back to ready.
    const Phase fallback = showingResult() ? Phase::pushed : Phase::ready;
    m_revealError = false;
    setError(std::nullopt);
    setPhase(Phase::pushing);
    refresh();
    // The push and its log rows finish even when the sheet is gone by then; only the update of the
    // sheet needs it.
    runInBackground(
        this, [context = m_context, appID = m_appID, push, target] { return runPush(context, appID, push, target); },
        [this, target, fallback](PushOutcome outcome) { pushed(std::move(outcome), target, fallback); });
}

void MetadataPushSheet::apply(const ASCPushResult& result, const ASCListing& target)
{
    // Updates the pushed locale's listing even when the picker has moved to another one.
    for (ASCListing& listing : m_listings) {
        if (listing.locale == target.locale) {
            listing = listingApplying(result, target);
            break;
        }
    }
    // A tick whose field now matches App Store Connect has nothing left to send.
    if (const ASCListing* current = listing()) {
        for (const ASCFieldDiff& diff : metadataDiff(m_draft, *current))
            if (!fieldStatus(diff).enabled)
                m_ticked.erase(diff.field);
    }
}

void MetadataPushSheet::pushed(PushOutcome outcome, const ASCListing& target, Phase fallback)
{
    bool revealError = false;
    switch (outcome.kind) {
    case PushOutcome::Kind::noCredentials:
        setError(kConnectFirst);
        // Nothing was sent, so the sheet returns to where the push started, showing kConnectFirst
        // and the settings button.
        setPhase(fallback);
        revealError = true;
        break;
    case PushOutcome::Kind::failed:
        // A partial write is applied like a success, so rows and the last-push card show what App
        // Store Connect now holds.
        if (outcome.result) {
            apply(*outcome.result, target);
            m_lastPush = std::move(outcome.lastPush);
            if (!outcome.logged)
                m_restoreBlocked = true;
        }
        setError(std::move(outcome.message), outcome.keyRejected);
        setPhase(fallback);
        revealError = true;
        break;
    case PushOutcome::Kind::pushed:
        apply(*outcome.result, target);
        m_lastPush = std::move(outcome.lastPush);
        if (!outcome.logged) {
            m_restoreBlocked = true;
            // Shown on the result page's error line, since the phase becomes pushed.
            setError(kNotLogged);
        }
        m_result = std::move(outcome.result);
        // The picker may have moved on while the push ran; the result names where it went.
        m_resultLocale = target.locale;
        setPhase(Phase::pushed);
        break;
    }
    refresh();
    // The error line sits under the rows and the card: bring it into view once laid out.
    m_revealError = revealError && m_phase == Phase::ready;
    if (m_revealError)
        revealReadyError();
}

// --- Drawing ------------------------------------------------------------------------------------

void MetadataPushSheet::revealReadyError()
{
    // The zero timer waits until pending layout has run. The check inside skips the scroll if a
    // user action cleared m_revealError meanwhile. It scrolls to the settings button when shown,
    // otherwise to the error line, with a 14 px margin.
    QTimer::singleShot(0, m_readyScroll, [this] {
        if (m_revealError)
            m_readyScroll->ensureWidgetVisible(
                m_readySettings->isHidden() ? static_cast<QWidget*>(m_readyError) : m_readySettings, 0, 14);
    });
}

void MetadataPushSheet::refresh()
{
    switch (m_phase) {
    case Phase::loading:
        m_pages->setCurrentIndex(kLoadingPage);
        break;
    case Phase::ready:
        m_pages->setCurrentIndex(kReadyPage);
        break;
    case Phase::pushing:
        // A push started from the result page stays on it; one started from ready stays on ready.
        m_pages->setCurrentIndex(showingResult() ? kResultPage : kReadyPage);
        break;
    case Phase::pushed:
        m_pages->setCurrentIndex(kResultPage);
        break;
    case Phase::blocked:
        m_pages->setCurrentIndex(kBlockedPage);
        // Falls back to "Nothing to push." when blocked with no error.
        m_blockedText->setText(m_error.value_or(QStringLiteral("Nothing to push.")));
        break;
    }
    const bool settingsWayOn = m_phase == Phase::blocked && errorLeadsToSettings();
    m_openSettings->setVisible(settingsWayOn);
    // Blocked, it is the sheet's one filled button and its only way on: Return presses it.
    m_openSettings->setDefault(settingsWayOn);
    // All three parts are redrawn in every phase, including those on hidden pages.
    refreshReady();
    refreshResult();
    refreshFooter();
}

void MetadataPushSheet::refreshReady()
{
    {
        const QSignalBlocker blocker(m_picker);
        const auto at = std::find_if(m_listings.begin(), m_listings.end(),
                                     [this](const ASCListing& l) { return l.locale == m_locale; });
        // Under the blocker, so moving the picker does not call selectLocale; -1 when m_locale
        // matches no listing, for example an empty locale.
        m_picker->setCurrentIndex(at == m_listings.end() ? -1 : int(at - m_listings.begin()));
    }
    const ASCListing* current = listing();
    if (current) {
        const auto diffs = metadataDiff(m_draft, *current);
        // Relies on metadataDiff returning one diff per field in allCases order, matching m_rows.
        for (std::size_t i = 0; i < diffs.size(); ++i)
            m_rows[i]->show(diffs[i], m_ticked.count(diffs[i].field) > 0);
    }
    for (FieldRow* row : m_rows)
        row->setVisible(current != nullptr);
    // For example, three ticks out of three fields shows the warning, and two out of three hides
    // it.
    m_allThree->setVisible(m_ticked.size() == ASCFieldDiff::allCases.size());
    rebuildLastPushCard();
    m_readyError->setText(m_error.value_or(QString()));
    m_readyError->setVisible(m_error.has_value());
    m_readySettings->setVisible(errorLeadsToSettings());
}

void MetadataPushSheet::rebuildLastPushCard()
{
    // Visibility and the restore button are updated on every call; the rows are rebuilt only when
    // m_lastPush differs from the copy in m_cardRows.
    m_lastPushCard->setVisible(!m_lastPush.empty());
    m_cardRestore->setEnabled(canRestore());
    if (m_lastPush == m_cardRows)
        return;
    m_cardRows = m_lastPush;
    clearLayout(m_lastPushLines);
    if (m_lastPush.empty())
        return;
    const MetadataPushLog& first = m_lastPush.front();
    // Date and locale come from the first row; the card treats every row as one push.
    m_lastPushDate->setText(abbreviatedDateTime(first.pushedAt));
    m_lastPushLocale->setText(qs(first.locale) + QStringLiteral(". Restore writes the previous values back."));
    for (const MetadataPushLog& row : m_lastPush) {
        // A key this version does not know is shown as it is stored.
        const auto field = ASCFieldDiff::fieldFromLogKey(row.field);
        auto* line
            = new ValueLine(field ? fieldName(*field) : qs(row.field), qs(row.previousValue), true, m_lastPushCard);
        line->setObjectName(QStringLiteral("lastPushRow"));
        m_lastPushLines->addWidget(line);
    }
}

void MetadataPushSheet::refreshResult()
{
    // With no result the page has nothing to show below the headline.
    if (!m_result) {
        m_mismatches->setVisible(false);
        m_resultErrorBox->setVisible(false);
        return;
    }
    m_resultError->setText(m_error.value_or(QString()));
    m_resultErrorBox->setVisible(m_error.has_value());
    m_resultSettings->setVisible(errorLeadsToSettings());
    // The error line is updated on every call; the headline and mismatch boxes are rebuilt only
    // for a new result or locale.
    if (m_shownResult == m_result && m_shownLocale == m_resultLocale)
        return;
    m_shownResult = m_result;
    m_shownLocale = m_resultLocale;
    const ASCPushResult& result = *m_result;
    const QString locale = qs(m_resultLocale);
    clearLayout(m_mismatchBoxes);
    // Three cases: read back and matching; read back but different; written but not read back.
    if (result.verified()) {
        m_resultSymbol->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_resultSymbol->setColor(Theme::Role::Win);
        m_headline->setText(QStringLiteral("Written to ") + locale + QStringLiteral(" and read back."));
        m_explanation->setText(QStringLiteral(
            "App Store Connect reports the same values Tessik sent. They ship with your next submission."));
    } else if (result.stored) {
        m_resultSymbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_resultSymbol->setColor(Theme::Role::Caution);
        m_headline->setText(QStringLiteral("App Store Connect kept something different."));
        m_explanation->setText(
            QStringLiteral("The edit landed, but Apple normalised or rejected part of it. What it holds now:"));
        // One box per mismatched field, comparing what was sent with what was kept; a value
        // missing from either map shows empty.
        for (const Field field : result.mismatched()) {
            auto* box = new FilledBox(Tint{Theme::Role::Caution, 0.08}, std::nullopt, m_mismatches);
            box->setObjectName(QStringLiteral("mismatch"));
            auto* lines = new QVBoxLayout(box);
            lines->setContentsMargins(10, 10, 10, 10);
            lines->setSpacing(4);
            lines->addWidget(new ThemedLabel(fieldName(field), uiFont(12, FontWeight::Semibold),
                                             Tint{Theme::Role::Primary, 1}, box));
            const auto sent = result.intended.find(field);
            const auto kept = result.stored->find(field);
            lines->addWidget(new ValueLine(QStringLiteral("Tessik sent"),
                                           sent == result.intended.end() ? QString() : qs(sent->second), true, box));
            lines->addWidget(new ValueLine(QStringLiteral("App Store Connect"),
                                           kept == result.stored->end() ? QString() : qs(kept->second), false, box));
            m_mismatchBoxes->addWidget(box);
        }
    } else {
        m_resultSymbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_resultSymbol->setColor(Theme::Role::Caution);
        m_headline->setText(QStringLiteral("Written to ") + locale + QStringLiteral(", but not confirmed."));
        m_explanation->setText(QStringLiteral("App Store Connect accepted the edit and then wouldn't read back. Check "
                                              "the listing there before you submit."));
    }
    // The mismatch area is shown only when at least one box was added.
    m_mismatches->setVisible(m_mismatchBoxes->count() > 0);
}

void MetadataPushSheet::refreshFooter()
{
    const bool result = showingResult();
    // The note follows the shown result; "Nothing else was sent" covers both unconfirmed and
    // mismatched results.
    if (result)
        m_footerNote->setText(m_result->verified() ? QStringLiteral("Confirmed against App Store Connect.")
                                                   : QStringLiteral("Nothing else was sent."));
    else
        m_footerNote->setText(kWritesOnly);
    m_close->setText(result ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    // Visible only on the result page, and enabled by the same rules as the card's restore button.
    m_restoreButton->setVisible(result);
    m_restoreButton->setEnabled(canRestore());
    // Hidden on the result page and when blocked; disabled with no ticks or while a push runs,
    // which blocks a second push.
    m_pushButton->setVisible(!result && m_phase != Phase::blocked);
    m_pushButton->setText(pushButtonTitle(m_ticked.size()));
    m_pushButton->setEnabled(!m_ticked.empty() && m_phase != Phase::pushing);
}

} // namespace ostrel::app
