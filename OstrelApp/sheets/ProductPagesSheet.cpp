/*
 * Shows one tracked app's custom-product-page advice and keyword assignments. The body is a stack
 * of three faces: a spinner, a prompt to connect App Store Connect, and a scrolling column with
 * three sections. load runs on each non-spontaneous show and reads in two background stages,
 * checking credentials and the store id first, then the lists. sync fetches the pages from App
 * Store Connect, writes them and reads the lists again, and assign stores a keyword's page and
 * does the same. Their results pass through applyLists into the three row models. render then maps
 * the shared flags (m_loaded, m_hasCredentials, m_syncing, m_error, m_keyRejected) onto the
 * visible face and the footer.
 */
#include "OstrelApp/sheets/ProductPagesSheet.h"

#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Menu.h"
#include "OstrelApp/design/OverlayScrollBar.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/ProductPageRows.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/analysis/CustomProductPages.h"
#include "OstrelKit/collect/ProductPageSync.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/connect/ASCError.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace ostrel::app {

namespace {

// These are the stack indices; the constructor inserts the faces in this same order.
enum Face { Loading, Prompt, Content };

// Rethrows to sort by type: an ASCError gives its text, any other std::exception its what(), and
// anything else a fixed message.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ASCError& error) {
        // The status hint, never the answer's body.
        return QString::fromStdString(error.text());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

// Plain text, so page names and messages containing markup characters show literally.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

// A titled part of the column: the title in its tint, an optional note, then the boxed rows.
class ProductPagesSheet::Section : public QWidget {
public:
    // The note starts visible; only the assignments section later toggles its note. Colours are
    // set again on every scheme change.
    Section(const QString& objectName, const QString& title, Theme::Role tint, const QString& note,
            ProductPageRowModel* model, QWidget* parent)
        : QWidget(parent), m_tint(tint)
    {
        setObjectName(objectName);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        m_title = plainLabel(title, uiFont(12, FontWeight::Semibold), this);
        column->addWidget(m_title);
        m_note = plainLabel(note, uiFont(11), this);
        m_note->setObjectName(objectName + QStringLiteral("Note"));
        m_note->setWordWrap(true);
        column->addWidget(m_note);
        list = new ProductPageRowList(model, this);
        list->setObjectName(objectName + QStringLiteral("List"));
        column->addWidget(list);
        applyColors();
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

    void setNoteShown(bool shown) { m_note->setVisible(shown); }

    // Public so the sheet can connect to the assignments list's pageMenuRequested.
    ProductPageRowList* list;

private:
    void applyColors()
    {
        const Theme& theme = Theme::instance();
        setTextColor(m_title, theme.color(m_tint));
        setTextColor(m_note, theme.color(Theme::Role::Tertiary));
    }

    Theme::Role m_tint;
    QLabel* m_title;
    QLabel* m_note;
};

// "Sync pages" with its symbol; while a sync runs, a small spinner in its place and disabled. It
// keeps its width either way so the footer does not shift.
class ProductPagesSheet::SyncButton : public QPushButton {
public:
    // While syncing, the text is cleared and the icon dropped, so the width is fixed from the
    // full-size hint to keep the footer still.
    explicit SyncButton(QWidget* parent) : QPushButton(QStringLiteral("Sync pages"), parent)
    {
        setObjectName(QStringLiteral("syncPages"));
        setAutoDefault(false);
        setProperty("symbol", QStringLiteral("arrow.triangle.2.circlepath"));
        setIconSize(QSize(13, 13));
        auto* center = new QHBoxLayout(this);
        center->setContentsMargins(0, 0, 0, 0);
        m_spinner = new Spinner(Spinner::Size::Small, this);
        m_spinner->setObjectName(QStringLiteral("syncSpinner"));
        m_spinner->hide();
        center->addWidget(m_spinner, 0, Qt::AlignCenter);
        applyColors();
        // Runs after applyColors, so the icon is counted in the fixed width.
        setFixedWidth(sizeHint().width());
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

    // applyColors must follow the spinner's visibility change, since it chooses the icon from it.
    void setSyncing(bool syncing)
    {
        setEnabled(!syncing);
        setText(syncing ? QString() : QStringLiteral("Sync pages"));
        m_spinner->setVisible(syncing);
        applyColors();
    }

private:
    void applyColors()
    {
        // isVisibleTo tests the button's own state, which also holds before the sheet is on
        // screen.
        if (m_spinner->isVisibleTo(this))
            setIcon(QIcon());
        else
            setIcon(Symbol::icon(QStringLiteral("arrow.triangle.2.circlepath"),
                                 Theme::instance().color(Theme::Role::Primary), 13));
    }

    Spinner* m_spinner;
};

// An app without an id reads with id 0.
ProductPagesSheet::ProductPagesSheet(const AppContext& context, const TrackedApp& app, QWidget* parent)
    : QDialog(parent), m_context(context), m_appID(app.id.value_or(0))
{
    setObjectName(QStringLiteral("productPagesSheet"));
    setUpSheet(this, QStringLiteral("Product Pages"));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHeader(QStringLiteral("rectangle.on.rectangle.badge.gearshape"),
                                      Theme::Role::Opportunity, QStringLiteral("Product Pages"),
                                      QStringLiteral("Which keywords deserve a custom product page."), this));

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("productPagesBody"));
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(Spinner::Size::Regular, loading);
    spinner->setObjectName(QStringLiteral("productPagesSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->insertWidget(Loading, loading);
    m_body->insertWidget(Prompt, buildConnectPrompt());
    m_body->insertWidget(Content, buildContent());
    column->addWidget(m_body, 1);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    m_footerColumn = new QVBoxLayout(footer);
    m_footerColumn->setContentsMargins(20, 12, 20, 12);
    m_footerColumn->setSpacing(8);
    m_footerRow = new QHBoxLayout;
    m_footerRow->setSpacing(8);
    m_footerColumn->addLayout(m_footerRow);
    QHBoxLayout* footerRow = m_footerRow;
    m_note = plainLabel(QStringLiteral("Assignments mirror App Store Connect: set them there, record them here."),
                        uiFont(11), footer);
    m_note->setObjectName(QStringLiteral("footerNote"));
    m_note->setWordWrap(true);
    footerRow->addWidget(m_note, 1);
    // No message at first; render sets it.
    m_errorText = new ErrorText(std::nullopt, footer);
    m_errorText->setObjectName(QStringLiteral("syncError"));
    // At most two lines; the whole message stays in the tooltip.
    if (auto* message = m_errorText->findChild<QLabel*>(QStringLiteral("errorMessage")))
        message->setMaximumHeight(2 * message->fontMetrics().lineSpacing());
    footerRow->addWidget(m_errorText, 1);
    // Keeps the buttons at the trailing edge while the message has a line of its own.
    footerRow->addStretch();
    m_syncButton = new SyncButton(footer);
    connect(m_syncButton, &QPushButton::clicked, this, &ProductPagesSheet::sync);
    footerRow->addWidget(m_syncButton);
    // Beside "Sync pages" while App Store Connect refuses the key. A refusal is not always a wrong
    // key (a clock far off makes the service refuse the token), so the sync stays: once the cause
    // is mended, whether in the settings window or not, the next press tries again.
    m_openSettings = makeOpenASCSettingsButton(m_context.preferences, footer, SettingsButtonEmphasis::Bordered);
    m_openSettings->setObjectName(QStringLiteral("footerOpenSettings"));
    connect(m_openSettings, &QPushButton::clicked, this, &ProductPagesSheet::settingsRequested);
    footerRow->addWidget(m_openSettings);
    auto* done = new QPushButton(QStringLiteral("Done"), footer);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footerRow->addWidget(done);
    column->addWidget(footer);

    // m_loaded is still false here, so the spinner face shows until load has an answer.
    render();
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &ProductPagesSheet::applyColors);
    // A key saved in the settings window while the sheet is open: read again, so the prompt gives
    // way to the pages without closing and reopening. A refusal was of the key stored before; the
    // new one is yet to be tried, so "Sync pages" comes back.
    if (m_context.events)
        connect(m_context.events, &AppEvents::tessikASCCredentialsChanged, this, [this] {
            // Only a refusal is cleared; any other error message stays.
            if (m_keyRejected) {
                m_error.reset();
                m_keyRejected = false;
                render();
            }
            // A hidden sheet reads again on its next show instead.
            if (isVisible())
                load();
        });
}

QWidget* ProductPagesSheet::buildConnectPrompt()
{
    auto* prompt = new QWidget(m_body);
    prompt->setObjectName(QStringLiteral("connectPrompt"));
    auto* column = new QVBoxLayout(prompt);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new SymbolLabel(QStringLiteral("app.badge"), 26, Theme::Role::Accent, prompt), 0,
                      Qt::AlignHCenter);
    m_promptTitle = plainLabel(QStringLiteral("Connect App Store Connect"), uiFont(14, FontWeight::Semibold), prompt);
    column->addWidget(m_promptTitle, 0, Qt::AlignHCenter);
    m_promptText = plainLabel(QStringLiteral("Add an App Store Connect API key in Settings \u203A App Store Connect\n"
                                             "to sync this app's custom product pages."),
                              uiFont(12), prompt);
    m_promptText->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_promptText, 0, Qt::AlignHCenter);
    auto* open = makeOpenASCSettingsButton(m_context.preferences, prompt);
    connect(open, &QPushButton::clicked, this, &ProductPagesSheet::settingsRequested);
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return prompt;
}

QWidget* ProductPagesSheet::buildContent()
{
    auto* scroll = makeScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("productPagesContent"));
    // Over the column's right margin: the sections keep their width whether it scrolls or not.
    new OverlayScrollBar(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(16);

    // Parented to the sheet, so the models live as long as it does. Each Section's list reads its
    // own model.
    m_opportunityModel = new ProductPageRowModel(ProductPageRowModel::Kind::Opportunity, this);
    m_wastedModel = new ProductPageRowModel(ProductPageRowModel::Kind::Wasted, this);
    m_assignmentModel = new ProductPageRowModel(ProductPageRowModel::Kind::Assignment, this);
    // All three sections start visible; applyLists hides the advice sections when they are empty.
    m_opportunities
        = new Section(QStringLiteral("opportunities"), QStringLiteral("CPP opportunities"), Theme::Role::Opportunity,
                      QStringLiteral("Popular keywords where you rank top 10 with no custom page; searchers "
                                     "see your default page today."),
                      m_opportunityModel, content);
    m_wasted
        = new Section(QStringLiteral("wastedAssignments"), QStringLiteral("Wasted assignments"), Theme::Role::Caution,
                      QStringLiteral("Assigned keywords where you rank below the top 50; organic searchers "
                                     "essentially never see these pages."),
                      m_wastedModel, content);
    m_assignments
        = new Section(QStringLiteral("assignments"), QStringLiteral("Keyword assignments"), Theme::Role::Secondary,
                      QStringLiteral("No custom product pages synced yet. Create them in App Store Connect, "
                                     "then Sync."),
                      m_assignmentModel, content);
    connect(m_assignments->list, &ProductPageRowList::pageMenuRequested, this,
            [this](std::int64_t keywordID, const QPoint& at) {
                // Built fresh from the current m_pages on each request and deleted once it hides.
                Menu* menu = makePageMenu(keywordID, this);
                connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
                menu->popup(at);
            });
    column->addWidget(m_opportunities);
    column->addWidget(m_wasted);
    column->addWidget(m_assignments);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

void ProductPagesSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window coming back from minimised is no new opening.
    if (!event->spontaneous())
        load();
}

TimePoint ProductPagesSheet::now() const
{
    // The context's clock when one is set, else system time.
    return m_context.clock ? m_context.clock->now() : std::chrono::system_clock::now();
}

// Static, so it can run off the UI thread. The two reads are independent: failing to read the
// pages still leaves the rows.
ProductPagesSheet::Lists ProductPagesSheet::readLists(const AppDatabase& db, std::int64_t appID, TimePoint now)
{
    // Two reads; a failed one leaves its list empty and says nothing.
    Lists lists;
    try {
        lists.pages = db.read([&](Database& d) { return productPages(d, appID); });
    } catch (const std::exception&) {
    }
    try {
        lists.rows = db.read([&](Database& d) { return advisorRows(d, appID, VerdictConfig::defaults(), now); });
    } catch (const std::exception&) {
    }
    return lists;
}

void ProductPagesSheet::load()
{
    struct Start {
        bool hasCredentials = false;
        std::int64_t appStoreID = 0;
    };
    // Every load bumps the generation, and answers from earlier loads are dropped at both stages.
    // Clearing m_loaded brings back the spinner.
    const std::uint64_t generation = ++m_loadGeneration;
    m_loaded = false;
    render();
    runInBackground(
        this,
        [secrets = m_context.secrets, db = m_context.db, appID = m_appID] {
            Start start;
            // Unreadable credentials (none, a locked store, a damaged record) read as not connected.
            try {
                // Without a secrets store this reads as not connected.
                start.hasCredentials = secrets && secrets->loadASCCredentials().has_value();
            } catch (...) {
            }
            try {
                // The store id stays 0 when the app can't be read.
                if (const auto app = db.read([&](Database& d) { return fetchOne<TrackedApp>(d, appID); }))
                    start.appStoreID = app->appStoreID;
            } catch (...) {
            }
            return start;
        },
        [this, generation](Start start) {
            if (generation != m_loadGeneration)
                return;
            // m_loaded is still false, so this render keeps the spinner but already updates the
            // footer's sync button.
            m_hasCredentials = start.hasCredentials;
            m_appStoreID = start.appStoreID;
            render();
            // now() runs here on the UI thread, when the capture is made.
            runInBackground(
                this, [db = m_context.db, appID = m_appID, now = now()] { return readLists(db, appID, now); },
                [this, generation](Lists lists) {
                    if (generation != m_loadGeneration)
                        return;
                    applyLists(std::move(lists));
                    // Marked loaded only after the lists arrive, so the prompt or content never
                    // shows half-filled.
                    m_loaded = true;
                    render();
                });
        });
}

void ProductPagesSheet::sync()
{
    // Presses during a running sync are ignored, as are presses when the context lacks secrets or
    // http.
    if (m_syncing || !m_context.secrets || !m_context.http)
        return;
    // Shown again should the keyring have no credentials to sync with.
    std::optional<QString> shownError = std::exchange(m_error, std::nullopt);
    const bool shownRejected = std::exchange(m_keyRejected, false);
    // This render disables the button, shows its spinner and removes the old error.
    m_syncing = true;
    render();

    struct Outcome {
        bool hasCredentials = true;
        std::optional<QString> error;
        bool keyRejected = false;
        Lists lists;
    };
    // Everything the work needs is copied in: it runs to its end and writes even when the sheet
    // is gone by then; only showing the outcome needs the sheet. The keyring is read there too,
    // since it may hold the call while it asks for its password.
    runInBackground(
        this,
        [secrets = m_context.secrets, http = m_context.http(), root = m_context.endpoints.appStoreConnect,
         clock = m_context.clock, db = m_context.db, appID = m_appID, appStoreID = m_appStoreID] {
            // The same clock rule as now(), built from captured copies.
            const auto now = [clock] { return clock ? clock->now() : std::chrono::system_clock::now(); };
            Outcome outcome;
            std::optional<ASCCredentials> credentials;
            try {
                credentials = secrets->loadASCCredentials();
            } catch (...) {
            }
            // Removed or unreadable since the sheet loaded: nothing to sync with, nothing changes.
            if (!credentials) {
                outcome.hasCredentials = false;
                return outcome;
            }
            try {
                // Uses the store id from the last load's answer.
                const ASCClient client(*credentials, http, root, now);
                const CPPPageList fetched = client.customProductPages(appStoreID);
                db.write([&](Database& d) { syncProductPages(d, appID, fetched); });
            } catch (...) {
                // The lists are left out, so the sheet keeps what it showed.
                outcome.error = describe(std::current_exception());
                outcome.keyRejected = isRejectedASCKey(std::current_exception());
                return outcome;
            }
            // Read back only after a write that succeeded.
            outcome.lists = readLists(db, appID, now());
            return outcome;
        },
        [this, shownError = std::move(shownError), shownRejected](Outcome outcome) {
            // The credentials vanished, so the error and refusal taken away at the press come back
            // unchanged.
            if (!outcome.hasCredentials) {
                m_error = shownError;
                m_keyRejected = shownRejected;
            } else if (outcome.error) {
                m_error = std::move(outcome.error);
                m_keyRejected = outcome.keyRejected;
            } else {
                // Success: the error taken away at the press stays cleared.
                applyLists(std::move(outcome.lists));
            }
            // Cleared on all three outcomes.
            m_syncing = false;
            render();
        });
}

// An empty pageID stores the default page. There is no generation check: the reload replaces the
// lists whenever it arrives.
void ProductPagesSheet::assign(std::int64_t keywordID, std::optional<std::string> pageID)
{
    runInBackground(
        this,
        [db = m_context.db, clock = m_context.clock, appID = m_appID, keywordID, pageID = std::move(pageID)] {
            try {
                db.write([&](Database& d) {
                    // A keyword that no longer exists writes nothing.
                    if (auto keyword = fetchOne<Keyword>(d, keywordID)) {
                        keyword->cppPageID = pageID;
                        ostrel::update(d, *keyword);
                    }
                });
            } catch (const std::exception&) {
                // The reload shows what is stored.
            }
            // Reads even after a failed write, so the rows match the database.
            return readLists(db, appID, clock ? clock->now() : std::chrono::system_clock::now());
        },
        [this](Lists lists) {
            applyLists(std::move(lists));
            render();
        });
}

Menu* ProductPagesSheet::makePageMenu(std::int64_t keywordID, QWidget* parent)
{
    auto* menu = new Menu(parent);
    menu->setObjectName(QStringLiteral("pageMenu"));
    // "Default page" always comes first and clears the assignment.
    connect(menu->addAction(QStringLiteral("Default page")), &QAction::triggered, this,
            [this, keywordID] { assign(keywordID, std::nullopt); });
    for (const CPPPage& page : m_pages) {
        // Menus read "&" as a shortcut marker; the name shows as it is.
        QString title = QString::fromStdString(page.name);
        // "Fish & Chips" becomes "Fish && Chips", which the menu shows as "Fish & Chips".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The page id is captured by value, so the action stays valid after m_pages is replaced.
        connect(menu->addAction(title), &QAction::triggered, this,
                [this, keywordID, id = page.id] { assign(keywordID, id); });
    }
    return menu;
}

void ProductPagesSheet::applyLists(Lists lists)
{
    m_pages = std::move(lists.pages);
    m_rows = std::move(lists.rows);
    // Both advice lists are derived from all rows; the assignment model gets every row. Each model
    // receives the same pages, so labels and menu enabling agree across lists.
    const auto opportunities = cppOpportunities(m_rows, kMinPopularity);
    const auto wasted = wastedCPPAssignments(m_rows);
    m_opportunityModel->setRows(opportunities, m_pages);
    m_wastedModel->setRows(wasted, m_pages);
    m_assignmentModel->setRows(m_rows, m_pages);
    m_opportunities->setVisible(!opportunities.empty());
    m_wasted->setVisible(!wasted.empty());
    // The assignments note, which says no pages are synced, shows only then.
    m_assignments->setNoteShown(m_pages.empty());
}

void ProductPagesSheet::render()
{
    // The spinner shows until loaded, then the content with credentials, else the prompt.
    if (!m_loaded)
        m_body->setCurrentIndex(Loading);
    else
        m_body->setCurrentIndex(m_hasCredentials ? Content : Prompt);
    m_errorText->setMessage(m_error);
    // The label is capped at two lines, so the tooltip carries the whole message.
    m_errorText->setToolTip(m_error.value_or(QString()));
    // The note and the error share the footer's leading spot; the note hides while there is an
    // error.
    m_note->setVisible(!m_error);
    // setSyncing runs on every render, even while the button is hidden.
    m_syncButton->setVisible(m_hasCredentials);
    m_syncButton->setSyncing(m_syncing);
    // The settings button shows only when a stored key was refused.
    m_openSettings->setVisible(m_hasCredentials && m_keyRejected);
    // Beside three buttons the message has no room for its two lines: it takes a line of its own
    // above them.
    const bool ownLine = m_error && m_hasCredentials && m_keyRejected;
    // The error widget is moved only when its placement must change; an index of 0 or more means
    // it sits in the column. Back in the row it goes to index 1, after the note, with the same
    // stretch as in the constructor.
    if (ownLine != (m_footerColumn->indexOf(m_errorText) >= 0)) {
        if (ownLine) {
            m_footerRow->removeWidget(m_errorText);
            m_footerColumn->insertWidget(0, m_errorText);
        } else {
            m_footerColumn->removeWidget(m_errorText);
            m_footerRow->insertWidget(1, m_errorText, 1);
        }
    }
}

void ProductPagesSheet::applyColors()
{
    const Theme& theme = Theme::instance();
    // These labels are coloured here; the sections and the sync button colour their own.
    setTextColor(m_promptTitle, theme.color(Theme::Role::Primary));
    setTextColor(m_promptText, theme.color(Theme::Role::Secondary));
    setTextColor(m_note, theme.color(Theme::Role::Tertiary));
}

} // namespace ostrel::app
