/*
 * Builds the Keyword Gap dialog and fills it in two background steps. reload reads the Apple Ads
 * and competitor lists, its completion starts loadCommunity, and that completion calls
 * finishReload. Each completion runs back on the sheet and writes m_gap, m_terms, m_community and
 * m_error, which refresh turns into the Add All button, the error texts and the current page of
 * the stacked content. Every reload takes a new generation number, so overlapping reloads cannot
 * put an older answer over a newer one. A click on a row or on Add All goes through
 * insertKeywords, a background write that ends in another reload.
 */
#include "OstrelApp/sheets/GapSheet.h"

#include "OstrelApp/design/DialogWindow.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/GapList.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <set>
#include <tuple>

namespace ostrel::app {

namespace {

// Indexes into m_content, in the order the constructor adds its three pages.
enum Page { SpinnerPage, EmptyPage, ListPage };

// Community keywords are requested, filtered and tracked in this storefront only.
const std::string kCommunityStorefront = "us";

// Texts match as keywords do across the app: in lower case and by canonical equivalence.
std::string trackedKey(std::string_view text, std::string_view storefront)
{
    // For example, text "Photo Editor" with storefront "us" gives "photo editor|us"; the bar keeps
    // text and storefront apart in the set of tracked keys.
    return nfc(lowercased(text)) + "|" + std::string(storefront);
}

} // namespace

// One answer of the first background step; when error is set, the read failed and both lists are
// empty.
struct GapSheet::Lists {
    std::vector<GapKeyword> gap;
    std::vector<SearchTermSuggestion> terms;
    std::optional<QString> error;
};

struct GapSheet::CommunityAnswer {
    // Absent: leave the list as it is (switch off, app gone, tracked keys unreadable).
    std::optional<std::vector<CommunityKeyword>> keywords;
};

GapSheet::GapSheet(const AppContext& context, std::int64_t appID, QWidget* parent)
    : QDialog(parent), m_context(context), m_appID(appID)
{
    setObjectName(QStringLiteral("gapSheet"));
    setUpSheet(this, QStringLiteral("Keyword Gap"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SheetHeader(QStringLiteral("square.stack.3d.up"), Theme::Role::Opportunity,
                                      QStringLiteral("Keyword Gap"),
                                      QStringLiteral("Competitor keywords you don't track yet."), this));

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // A fixed content height keeps the sheet the same size whichever page the stack shows, since
    // setFixedSize below reads the height only once.
    m_content->setFixedHeight(kContentHeight);
    m_content->addWidget(makeLoadingPage(m_content));

    m_empty = new EmptyState(QStringLiteral("checkmark.circle"), 24, Theme::Role::Win, 6, m_content);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_empty->addLine(QStringLiteral("No gap. You track everything your competitors rank for."), uiFont(12),
                     Theme::Role::Secondary);
    m_empty->addLine(QStringLiteral("Run Discover Keywords on a competitor to widen the net."), uiFont(11),
                     Theme::Role::Tertiary);
    m_content->addWidget(m_empty);

    auto* listPage = new QWidget(m_content);
    listPage->setObjectName(QStringLiteral("listPage"));
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // Community rows can show while the other two lists failed to load; the reason sits above them.
    m_listError = new ErrorText(std::nullopt, listPage);
    m_listError->setObjectName(QStringLiteral("listLoadError"));
    m_listError->setContentsMargins(22, 8, 22, 0);
    listLayout->addWidget(m_listError);
    m_list = new GapListView(listPage);
    m_list->setObjectName(QStringLiteral("gapList"));
    listLayout->addWidget(m_list, 1);
    m_content->addWidget(listPage);
    // The view reports a row number, and adoptRow maps it back to its source list.
    connect(m_list, &GapListView::addClicked, this, &GapSheet::adoptRow);
    column->addWidget(m_content);

    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    m_addAll = new PlainButton(QString(), uiFont(12, FontWeight::Medium), this);
    m_addAll->setObjectName(QStringLiteral("addAll"));
    // Hidden until refresh finds competitor rows to add.
    m_addAll->hide();
    connect(m_addAll, &QAbstractButton::clicked, this, &GapSheet::adoptAll);
    footer->addWidget(m_addAll, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    // Escape closes the sheet as Done does; Return is nobody's.
    footer->addWidget(makeDoneButton(this, false, this));
    column->addLayout(footer);

    // The height comes from the finished layout, so this must stay after every widget is added.
    setFixedSize(kWidth, sizeHint().height());
}

GapSheet::~GapSheet()
{
    // A community request still on its way is of no use any more.
    m_stop.request_stop();
}

GapSheet* GapSheet::present(QWidget* parent, const AppContext& context, std::int64_t appID)
{
    auto* sheet = new GapSheet(context, appID, parent);
    // The dialog frees itself after any close, so the returned pointer is only good until then.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->open();
    return sheet;
}

void GapSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first show starts the load; later shows, after the sheet was hidden, keep what is on
    // screen.
    if (m_started)
        return;
    m_started = true;
    reload();
}

void GapSheet::reload()
{
    // Taken on the calling thread before the work starts, so a later reload always holds a larger
    // number.
    const std::uint64_t generation = ++m_generation;
    runInBackground(
        this,
        [db = m_context.db, clock = m_context.clock, appID = m_appID]() mutable {
            Lists lists;
            try {
                db.read([&](Database& d) {
                    lists.gap = keywordGap(d, appID);
                    lists.terms = searchTermSuggestions(d, appID, clock->now(), kTermLimit);
                });
            } catch (const std::exception& failure) {
                // Any failure drops both lists, even one that was read before the throw, and keeps
                // only the message.
                lists = Lists{{}, {}, loadErrorText(failure.what())};
            }
            return lists;
        },
        [this, generation](Lists lists) {
            // Only an answer newer than the one shown replaces the lists; for example, if reload 3
            // finishes before reload 2, answer 2 is dropped here.
            if (generation > m_listsGeneration) {
                m_listsGeneration = generation;
                m_gap = std::move(lists.gap);
                m_terms = std::move(lists.terms);
                m_error = std::move(lists.error);
                refresh();
            }
            // Runs whether or not this answer was taken, so each reload still ends in finishReload
            // and its reloaded signal.
            loadCommunity(generation);
        });
}

void GapSheet::loadCommunity(std::uint64_t generation)
{
    // On unless a false is stored: an absent value, or one of another kind, counts as on.
    if (!m_context.preferences->boolValue(preference_key::communityEnabled, true)) {
        // With sharing off, the community list keeps what it last held and the reload ends here.
        finishReload();
        return;
    }
    std::optional<PulseClient> client;
    // The client is built on the sheet's side and moved into the worker; with no http factory it
    // stays empty.
    if (m_context.http)
        client = makePulseClient(m_context.http(), m_context.endpoints);
    runInBackground(
        this,
        [db = m_context.db, appID = m_appID, client = std::move(client), stop = m_stop.get_token()]() mutable {
            std::optional<std::pair<std::int64_t, std::set<std::string>>> app;
            try {
                app = db.read([&](Database& d) -> std::optional<std::pair<std::int64_t, std::set<std::string>>> {
                    // A tracked app that no longer exists gives nullopt, which leaves the
                    // community list unchanged.
                    const auto tracked = fetchOne<TrackedApp>(d, appID);
                    if (!tracked)
                        return std::nullopt;
                    std::set<std::string> keys;
                    // Every keyword the app tracks, in any storefront, becomes a key, so the
                    // filter below matches regardless of case.
                    for (const auto& [text, storefront] : d.fetchAll<std::tuple<std::string, std::string>>(
                             "SELECT text, storefront FROM keyword WHERE appID = ?", appID))
                        keys.insert(trackedKey(text, storefront));
                    return std::pair{tracked->appStoreID, std::move(keys)};
                });
            } catch (const std::exception&) {
                // An unreadable database also leaves the list as it is, unlike a failed request
                // below, which empties it.
                return CommunityAnswer{};
            }
            if (!app)
                return CommunityAnswer{};
            // Without a configured community service there is nothing to ask.
            if (!client)
                return CommunityAnswer{std::vector<CommunityKeyword>{}};
            std::vector<CommunityKeyword> keywords;
            try {
                // Asks by the tracked app's appStoreID, not by the local appID.
                for (CommunityKeyword& keyword : client->keywords(app->first, kCommunityStorefront, stop)) {
                    // Drops a community keyword already tracked in the US; for example, "Photo
                    // Editor" is dropped when "photo editor" is tracked.
                    if (!app->second.count(trackedKey(keyword.keyword, kCommunityStorefront)))
                        keywords.push_back(std::move(keyword));
                }
            } catch (const std::exception&) {
                // The community is a bonus: a failed or unreadable answer shows no section, and no message.
                keywords.clear();
            }
            return CommunityAnswer{std::move(keywords)};
        },
        [this, generation](CommunityAnswer answer) {
            // Same rule as for the lists, but with its own generation, so a community answer and a
            // lists answer from different reloads are judged apart.
            if (answer.keywords && generation > m_communityGeneration) {
                m_communityGeneration = generation;
                m_community = std::move(*answer.keywords);
            }
            // Called for dropped answers too, so reloaded is emitted once per loadCommunity call.
            finishReload();
        });
}

void GapSheet::finishReload()
{
    // Once set it stays set, so later reloads keep showing the old rows instead of the spinner
    // while they read.
    m_loaded = true;
    refresh();
    emit reloaded();
}

void GapSheet::refresh()
{
    // Counts only competitor rows, the ones adoptAll adds; for example, "Add All (1,234)" in an
    // English locale.
    m_addAll->setText(QStringLiteral("Add All (%1)").arg(QLocale().toString(qulonglong(m_gap.size()))));
    m_addAll->setVisible(!m_gap.empty());
    // The text's width changed, so the footer layout must size the button again.
    m_addAll->updateGeometry();
    // Both error views get the message; which one is seen depends on whether the empty page or the
    // list page is current.
    m_empty->setError(m_error);
    m_listError->setMessage(m_error);
    // The first lists answer arrives while m_loaded is still false, so the spinner stays until the
    // community step finishes.
    if (!m_loaded) {
        m_content->setCurrentIndex(SpinnerPage);
        return;
    }
    m_list->replaceLists(m_terms, m_gap, m_community);
    // The list page shows when any source has rows, so community rows can appear with the load
    // error above them.
    m_content->setCurrentIndex(m_gap.empty() && m_terms.empty() && m_community.empty() ? EmptyPage : ListPage);
}

void GapSheet::adoptRow(int row)
{
    const GapListModel* model = m_list->gapModel();
    // Each branch checks the index against its own list before using it, so an index outside that
    // list adds nothing.
    const auto source = std::size_t(model->sourceIndex(row));
    switch (model->kind(row)) {
    case GapListModel::Kind::SearchTerm:
        if (source < m_terms.size())
            adopt(m_terms[source]);
        break;
    case GapListModel::Kind::Competitor:
        if (source < m_gap.size())
            adopt(m_gap[source]);
        break;
    case GapListModel::Kind::Community:
        if (source < m_community.size())
            adopt(m_community[source]);
        break;
    case GapListModel::Kind::Header:
        break;
    }
}

void GapSheet::adopt(const SearchTermSuggestion& term)
{
    insertKeywords({{lowercased(term.text), term.storefront}});
}

void GapSheet::adopt(const GapKeyword& item)
{
    // keywordGap compares texts with their case, so a competitor's keyword is tracked as it is.
    insertKeywords({{item.text, item.storefront}});
}

void GapSheet::adopt(const CommunityKeyword& item)
{
    // Tracked in the storefront the community list was filtered by, so the next reload leaves this
    // row out.
    insertKeywords({{lowercased(item.keyword), kCommunityStorefront}});
}

void GapSheet::adoptAll()
{
    std::vector<std::pair<std::string, std::string>> keywords;
    keywords.reserve(m_gap.size());
    // Texts are kept as they are, as in the single competitor adopt.
    for (const GapKeyword& item : m_gap)
        keywords.emplace_back(item.text, item.storefront);
    insertKeywords(std::move(keywords));
}

void GapSheet::insertKeywords(std::vector<std::pair<std::string, std::string>> keywords)
{
    // The write goes on when the sheet closes meanwhile; only the reload after it needs the sheet.
    runInBackground(
        this,
        [db = m_context.db, appID = m_appID, keywords = std::move(keywords)]() mutable {
            try {
                db.write([&](Database& d) {
                    for (const auto& [text, storefront] : keywords) {
                        Keyword keyword{.appID = appID, .text = text, .storefront = storefront};
                        try {
                            // A DatabaseError that leaves the transaction open counts as a
                            // duplicate, and the loop goes on to the next keyword.
                            insert(d, keyword);
                        } catch (const DatabaseError&) {
                            // Already tracked: skip it. A failure that cost the transaction ends the write.
                            if (!d.isInTransaction())
                                throw;
                        }
                    }
                });
            } catch (const std::exception&) {
                // Nothing was written; the reload shows the lists as they are.
            }
        },
        [this] { reload(); });
}

} // namespace ostrel::app
