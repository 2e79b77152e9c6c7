/*
 * Checks the keyword-gap sheet, which lists what the own app does not track yet: ad search terms,
 * keywords competitors rank for, and keywords a community service saw the app ranking for.
 * GapFixture seeds a database and a fake HTTP client. openSheet waits for the sheet's first
 * reloaded signal, and the helpers read back what GapListModel shows row by row. Adopting a row,
 * one at a time or through Add All, writes a keyword and triggers another reload, so tests count
 * reloaded signals before reading the keyword table. Failure cases break a table or fail the
 * community request, then check which page and message the sheet shows.
 */
#include "OstrelApp/sheets/GapSheet.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/GapList.h"
#include "tests/OstrelApp/sheets/SheetsFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;
using ostrel::test::FakeHttpClient;

namespace {

using Kind = GapListModel::Kind;

// Builds a community reply that lists the keywords in order, with ranks counting up from 4, so the
// third keyword gets rank 6. Each entry carries the same lastSeen text. Keywords are pasted in as
// they are, so they must not contain quotes or backslashes.
std::string communityReply(std::initializer_list<const char*> keywords)
{
    std::string json = "{\"keywords\":[";
    int rank = 4;
    for (const char* keyword : keywords) {
        // A comma goes before every entry but the first, which is detected by the text still
        // ending at the opening bracket; an empty list yields an empty keywords array.
        if (json.back() != '[')
            json += ",";
        json += "{\"keyword\":\"" + std::string(keyword) + "\",\"rank\":" + std::to_string(rank++)
            + ",\"lastSeen\":\"2 days ago\"}";
    }
    return json + "]}";
}

// An own app with one tracked keyword, two competitors, Apple Ads terms and a community service
// that answers with `community` (or fails with `status`).
struct GapFixture : SheetsFixture {
    // Members initialise in declaration order, so all three apps exist before the constructor body
    // seeds keywords against their ids.
    TrackedApp mine = addApp("Snapfix", true, 500);
    TrackedApp acme = addApp("Acme", false, 600);
    TrackedApp pixelry = addApp("Pixelry", false, 700);

    GapFixture()
    {
        // The own app tracks "photo editor", which is why that term is missing from both the
        // search-term and the competitor sections below.
        keyword(*mine.id, "photo editor");
        // "collage maker" is ranked by both competitors, at #7 and #3; the merge test expects one
        // row that names the better #3.
        rank(keyword(*acme.id, "collage maker"), *acme.id, 7, now() - hours(2));
        // A gb keyword with no rank check, expected to show as 200+ and after the ranked rows.
        keyword(*acme.id, "Filters", "gb");
        keyword(*acme.id, "photo editor");
        rank(keyword(*pixelry.id, "collage maker"), *pixelry.id, 3, now() - hours(2));
        rank(keyword(*pixelry.id, "retro cam"), *pixelry.id, 12, now() - hours(2));
        // Search terms as the miner stores them (lower case), one of them tracked already.
        searchTerm(*mine.id, "photo filter", 40, 12, "1234.5");
        // As the row above shows, the arguments after the text are taps, installs and spend: 40
        // taps, 12 installs and 1234.5 become "12 installs · 40 taps · $1,234.50 spend".
        searchTerm(*mine.id, "selfie", 3, 1, "2");
        // Matches the tracked keyword, so the sheet must leave this term out.
        searchTerm(*mine.id, "photo editor", 9, 2, "3");
    }

    // Every later request, whatever its URL, gets this same body and status; the lambda copies
    // both, so the handler does not depend on the caller's arguments.
    void answerCommunity(std::string body, int status = 200)
    {
        http->setHandler([body, status](const FakeHttpClient::Request&) { return httpReply(body, status); });
    }

    // The plain context has no community endpoint, and with none set no request goes out (see
    // nothingToShowGivesTheEmptyState); setting one here turns the community section on.
    AppContext gapContext()
    {
        AppContext c = context();
        c.endpoints.community = Url("https://community.example");
        return c;
    }

    std::unique_ptr<GapSheet> openSheet()
    {
        auto sheet = std::make_unique<GapSheet>(gapContext(), *mine.id);
        // The spy is made before show(), so a reload that starts from showing is not missed.
        QSignalSpy loaded(sheet.get(), &GapSheet::reloaded);
        sheet->show();
        // wait() only reports signals that arrive while it waits, so the isEmpty check also
        // accepts a reload caught earlier. A missing reload only warns, and the test's own checks
        // then fail.
        if (!loaded.wait(5000) && loaded.isEmpty())
            qWarning("the gap sheet did not load");
        return sheet;
    }

    // Returns the app's keywords with their storefronts in insertion order, so tests can check
    // both the stored casing and the order in which adoptions wrote them.
    std::vector<std::tuple<std::string, std::string>> keywordsOf(std::int64_t appID)
    {
        return db.read([&](Database& d) {
            return d.fetchAll<std::tuple<std::string, std::string>>(
                "SELECT text, storefront FROM keyword WHERE appID = ? ORDER BY id", appID);
        });
    }
};

// One model row flattened to the values the tests compare; the defaulted equality lets QCOMPARE
// check whole vectors of them.
struct ShownRow {
    Kind kind;
    QString text;
    QString detail;
    QString storefront;
    int extraTop;
    bool operator==(const ShownRow&) const = default;
};

// Reads every row, headers included, through the model's display role and its custom roles.
std::vector<ShownRow> shownRows(const GapListModel& model)
{
    std::vector<ShownRow> rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        rows.push_back({model.kind(i), index.data().toString(), index.data(GapListModel::DetailRole).toString(),
                        index.data(GapListModel::StorefrontRole).toString(),
                        index.data(GapListModel::ExtraTopRole).toInt()});
    }
    return rows;
}

// Joins the display text of non-header rows with commas; a model with only headers, or with no
// rows, gives an empty string.
QString rowTexts(const GapListModel& model)
{
    QStringList texts;
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.kind(i) != Kind::Header)
            texts << model.index(i).data().toString();
    return texts.join(u',');
}

// Returns the first non-header row whose text matches exactly, case included, or -1 when none
// does.
int rowOf(const GapListModel& model, const QString& text)
{
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.kind(i) != Kind::Header && model.index(i).data().toString() == text)
            return i;
    return -1;
}

QAbstractButton* addAllButton(GapSheet& sheet)
{
    return sheet.findChild<QAbstractButton*>(QStringLiteral("addAll"));
}

// The stacked widget switches between pages such as "listPage" and "emptyState"; tests read the
// current page's object name to tell which one shows.
QWidget* currentPage(GapSheet& sheet)
{
    return sheet.findChild<QStackedWidget*>(QStringLiteral("content"))->currentWidget();
}

} // namespace

class GapSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Fixes locale and time zone so that grouped numbers, currency and time text in the expected
    // strings match.
    void initTestCase() { useUSEnglishInUTC(); }

    void mergesTheThreeSourcesInTheirOrder()
    {
        GapFixture app;
        // The community ranks come out as 4, 5, 6 and 7. Both spellings of "photo editor" are
        // dropped against the tracked keyword whatever their case, which leaves Retouch at #6 and
        // blur at #7.
        app.answerCommunity(communityReply({"photo editor", "Photo Editor", "Retouch", "blur"}));
        auto sheet = app.openSheet();

        // The middle dot separates the parts of each detail line.
        const QString dot = QStringLiteral(" \u00B7 ");
        // Sections come in the order search terms, competitors, community. The first header gets
        // no extra room above it and each later one gets 8. Competitor rows are expected best rank
        // first, with the unranked gb keyword last, and community rows carry no storefront.
        const std::vector<ShownRow> expected{
            {Kind::Header, "FROM YOUR APPLE ADS: QUERIES THAT TRIGGERED YOUR ADS", "", "", 0},
            {Kind::SearchTerm, "photo filter", "12 installs" + dot + "40 taps" + dot + "$1,234.50 spend", "US", 0},
            {Kind::SearchTerm, "selfie", "1 installs" + dot + "3 taps" + dot + "$2.00 spend", "US", 0},
            {Kind::Header, "FROM COMPETITORS", "", "", 8},
            {Kind::Competitor, "collage maker", "Pixelry ranks #3", "US", 0},
            {Kind::Competitor, "retro cam", "Pixelry ranks #12", "US", 0},
            {Kind::Competitor, "Filters", "Acme ranks 200+", "GB", 0},
            {Kind::Header, "FROM THE TESSIK COMMUNITY: KEYWORDS THIS APP WAS SEEN RANKING FOR", "", "", 8},
            // "photo editor" and "Photo Editor" are tracked already: the app tracks "photo editor".
            {Kind::Community, "Retouch", "seen ranking #6" + dot + "2 days ago", "", 0},
            {Kind::Community, "blur", "seen ranking #7" + dot + "2 days ago", "", 0},
        };
        const GapListModel& model = *sheet->list()->gapModel();
        QCOMPARE(shownRows(model), expected);
        // Rows 1, 4 and 8 are the first row of each section in the list above; search-term rows
        // get their own add tooltip.
        QCOMPARE(model.index(1).data(GapListModel::AddToolTipRole).toString(),
                 QStringLiteral("Track this search term as a keyword"));
        QCOMPARE(model.index(4).data(GapListModel::AddToolTipRole).toString(), QStringLiteral("Track this keyword"));
        QCOMPARE(model.index(8).data(GapListModel::AddToolTipRole).toString(), QStringLiteral("Track this keyword"));
        // Add All counts only the three competitor rows, not the search-term or community rows.
        QCOMPARE(addAllButton(*sheet)->text(), QStringLiteral("Add All (3)"));
        QVERIFY(addAllButton(*sheet)->isVisible());
        QVERIFY(!sheet->loadError());

        // Exactly one community request goes out, for the own app's number and the us storefront.
        const auto requests = app.http->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].url.path(), std::string("/v1/apps/500/keywords"));
        QCOMPARE(requests[0].url.queryItems(), (QueryItems{{"storefront", "us"}}));
    }

    void sectionHeaders_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("gap");
        QTest::addColumn<bool>("community");
        QTest::addColumn<QList<int>>("headers"); // extra room above each header, in order
        // A lone competitor section gets no header at all, while a lone community section still
        // gets one. Whichever header comes first gets 0 extra room and later ones get 8.
        QTest::addRow("competitors only: no header") << false << true << false << QList<int>{};
        QTest::addRow("community only: no room above") << false << false << true << QList<int>{0};
        QTest::addRow("apple ads and competitors") << true << true << false << QList<int>{0, 8};
        QTest::addRow("competitors and community") << false << true << true << QList<int>{8};
    }

    void sectionHeaders()
    {
        QFETCH(bool, terms);
        QFETCH(bool, gap);
        QFETCH(bool, community);
        QFETCH(QList<int>, headers);
        GapListModel model;
        // The model is filled directly, with no sheet or database, so only the header layout is
        // exercised.
        model.setLists(terms ? std::vector<SearchTermSuggestion>{{"a", "us", 1, 1, Decimal()}}
                             : std::vector<SearchTermSuggestion>{},
                       gap ? std::vector<GapKeyword>{{"b", "us", "Acme", 1}, {"c", "us", "Acme", 2}}
                           : std::vector<GapKeyword>{},
                       community ? std::vector<CommunityKeyword>{{"d", 1, "today"}} : std::vector<CommunityKeyword>{});
        QList<int> shown;
        for (const ShownRow& row : shownRows(model))
            if (row.kind == Kind::Header)
                shown << row.extraTop;
        QCOMPARE(shown, headers);
    }

    void competitorRankAndGroupedFigures()
    {
        // A missing rank reads as 200+. Figures above 999 get thousands separators, and spend
        // shows as dollars with two decimals, so 0.5 becomes $0.50.
        QCOMPARE(GapListModel::competitorDetail({"x", "us", "Acme", 7}), QStringLiteral("Acme ranks #7"));
        QCOMPARE(GapListModel::competitorDetail({"x", "us", "Acme", std::nullopt}), QStringLiteral("Acme ranks 200+"));
        QCOMPARE(GapListModel::termDetail({"x", "us", 12345, 1234, *Decimal::parse("0.5")}),
                 QStringLiteral("1,234 installs \u00B7 12,345 taps \u00B7 $0.50 spend"));
        // The rank gets a separator too, while the last-seen text passes through unchanged.
        QCOMPARE(GapListModel::communityDetail({"x", 1500, "2024-12-01T10:00:00Z"}),
                 QStringLiteral("seen ranking #1,500 \u00B7 2024-12-01T10:00:00Z"));
    }

    void adoptingTracksOneLowerCasedKeywordAndTheRowGoes()
    {
        GapFixture app;
        // Only Retouch and blur come from the community, at ranks 4 and 5.
        app.answerCommunity(communityReply({"Retouch", "blur"}));
        auto sheet = app.openSheet();
        const GapListModel& model = *sheet->list()->gapModel();
        // Counting starts after the first load, so each adoption below must add exactly one
        // reload.
        QSignalSpy reloaded(sheet.get(), &GapSheet::reloaded);

        // A click on the row's plus.
        const QRect plus = sheet->list()->addButtonRect(rowOf(model, "photo filter"));
        QVERIFY(!plus.isEmpty());
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, plus.center());
        // QTRY_COMPARE spins the event loop until the write and the reload have finished.
        QTRY_COMPARE(reloaded.size(), 1);
        // community().at(0) is Retouch, because the reply lists it first.
        sheet->adopt(sheet->community().at(0));
        QTRY_COMPARE(reloaded.size(), 2);
        sheet->adopt(sheet->gap().back()); // "Filters" in gb
        QTRY_COMPARE(reloaded.size(), 3);
        // A suggestion that is not in the list is still written, lowered to "night mode" and kept
        // with its gb storefront.
        sheet->adopt(SearchTermSuggestion{"Night Mode", "gb", 2, 1, Decimal()});
        QTRY_COMPARE(reloaded.size(), 4);

        using Row = std::tuple<std::string, std::string>;
        // Search-term and community keywords are stored lower-cased, while the competitor keyword
        // keeps "Filters" as it is. The community keyword is stored with the us storefront.
        QCOMPARE(app.keywordsOf(*app.mine.id),
                 (std::vector<Row>{{"photo editor", "us"},
                                   {"photo filter", "us"},
                                   {"retouch", "us"},
                                   {"Filters", "gb"},
                                   {"night mode", "gb"}}));
        // Adopted rows leave the list, and Add All drops from 3 to 2 because Filters is gone.
        QCOMPARE(rowTexts(model), QStringLiteral("selfie,collage maker,retro cam,blur"));
        QCOMPARE(addAllButton(*sheet)->text(), QStringLiteral("Add All (2)"));

        // A second click on a row already adopted adds nothing and still reloads.
        sheet->adopt(CommunityKeyword{"Retouch", 4, "2 days ago"});
        QTRY_COMPARE(reloaded.size(), 5);
        QCOMPARE(app.keywordsOf(*app.mine.id).size(), std::size_t(5));
    }

    void addAllTracksEveryCompetitorRowSkippingOnesTrackedMeanwhile()
    {
        GapFixture app;
        app.answerCommunity(communityReply({"Retouch"}));
        auto sheet = app.openSheet();
        // This keyword is tracked after the sheet has loaded, so the sheet still lists retro cam,
        // and Add All must skip it when writing rather than add a duplicate.
        app.keyword(*app.mine.id, "retro cam");
        QSignalSpy reloaded(sheet.get(), &GapSheet::reloaded);

        QTest::mouseClick(addAllButton(*sheet), Qt::LeftButton);
        QTRY_COMPARE(reloaded.size(), 1);

        using Row = std::tuple<std::string, std::string>;
        // retro cam comes before the adopted rows because the test wrote it first; Add All wrote
        // only collage maker and Filters, in list order.
        QCOMPARE(app.keywordsOf(*app.mine.id),
                 (std::vector<Row>{
                     {"photo editor", "us"}, {"retro cam", "us"}, {"collage maker", "us"}, {"Filters", "gb"}}));
        // With the competitor section empty, the Add All button hides.
        QVERIFY(sheet->gap().empty());
        QVERIFY(addAllButton(*sheet)->isHidden());
        // Apple Ads and community rows are adopted one at a time only.
        QCOMPARE(rowTexts(*sheet->list()->gapModel()), QStringLiteral("photo filter,selfie,Retouch"));
    }

    void communityFollowsTheSwitch_data()
    {
        QTest::addColumn<QString>("stored"); // "" for nothing stored
        QTest::addColumn<bool>("asked");
        QTest::addRow("absent") << "" << true;
        QTest::addRow("on") << "true" << true;
        QTest::addRow("off") << "false" << false;
        // A stored value that is not a bool counts as on, like an absent one; only an explicit
        // false turns the community request off.
        QTest::addRow("not a bool") << "yes please" << true;
    }

    void communityFollowsTheSwitch()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asked);
        GapFixture app;
        // true and false are stored as bools; any other non-empty text is stored as a string under
        // the same key.
        if (stored == "true" || stored == "false")
            app.preferences.setBool(preference_key::communityEnabled, stored == "true");
        else if (!stored.isEmpty())
            app.preferences.setString(preference_key::communityEnabled, stored.toStdString());
        app.answerCommunity(communityReply({"Retouch"}));
        auto sheet = app.openSheet();
        // Off means no HTTP request at all, not just hidden rows.
        QCOMPARE(app.http->requestCount(), std::size_t(asked ? 1 : 0));
        QCOMPARE(sheet->community().size(), std::size_t(asked ? 1 : 0));
        QCOMPARE(rowOf(*sheet->list()->gapModel(), "Retouch") >= 0, asked);
    }

    void aFailedCommunityRequestShowsTheOtherSectionsAndNoMessage()
    {
        GapFixture app;
        // A server error on the community call alone sets no load error and keeps the error text
        // hidden.
        app.answerCommunity("{\"error\":\"down\"}", 500);
        auto sheet = app.openSheet();
        QVERIFY(sheet->community().empty());
        // The search-term and competitor sections still show in full.
        QCOMPARE(rowTexts(*sheet->list()->gapModel()),
                 QStringLiteral("photo filter,selfie,collage maker,retro cam,Filters"));
        QVERIFY(!sheet->loadError());
        QVERIFY(sheet->findChild<ErrorText*>(QStringLiteral("listLoadError"))->isHidden());
    }

    void nothingToShowGivesTheEmptyState()
    {
        // A plain fixture: the own app has no keywords, search terms or competitors, and the
        // context has no community endpoint.
        SheetsFixture app;
        const TrackedApp mine = app.addApp("Snapfix", true, 500);
        GapSheet sheet(app.context(), *mine.id);
        QSignalSpy loaded(&sheet, &GapSheet::reloaded);
        sheet.show();
        QVERIFY(loaded.wait());
        QCOMPARE(currentPage(sheet)->objectName(), QStringLiteral("emptyState"));
        // The empty-state page shows its title and then its hint, and nothing else.
        QCOMPARE(shownTexts(currentPage(sheet)),
                 (QStringList{"No gap. You track everything your competitors rank for.",
                              "Run Discover Keywords on a competitor to widen the net."}));
        QVERIFY(addAllButton(sheet)->isHidden());
        // Without a configured community service nothing is asked.
        QCOMPARE(app.http->requestCount(), std::size_t(0));
    }

    // Alone, the reason is all the sheet says: "No gap" would pass the failure off as good news.
    void aFailedReadShowsOnlyTheReasonOrItAboveCommunityRows_data()
    {
        QTest::addColumn<bool>("communityRows");
        QTest::addRow("nothing else to show") << false;
        QTest::addRow("community rows") << true;
    }

    void aFailedReadShowsOnlyTheReasonOrItAboveCommunityRows()
    {
        QFETCH(bool, communityRows);
        GapFixture app;
        // Breaking the search-term table fails the database read. The checks below show that the
        // competitor rows are lost as well, so one failed read empties both local sections.
        app.breakTable("searchTermDay");
        // An empty reply leaves the community section empty too, so the sheet has nothing but the
        // error to show.
        app.answerCommunity(communityRows ? communityReply({"Retouch"}) : communityReply({}));
        auto sheet = app.openSheet();

        QVERIFY(sheet->gap().empty() && sheet->terms().empty());
        QVERIFY(sheet->loadError());
        QVERIFY(sheet->loadError()->startsWith(QStringLiteral("Couldn't load: ")));
        QVERIFY(sheet->loadError()->contains(QStringLiteral("searchTermDay")));
        auto* shown = currentPage(*sheet)->findChild<ErrorText*>();
        // With community rows, the list page stays up with the error above them; without them, the
        // empty-state page shows the error in place of its usual text.
        QCOMPARE(currentPage(*sheet)->objectName(),
                 communityRows ? QStringLiteral("listPage") : QStringLiteral("emptyState"));
        QVERIFY(shown && shown->isVisible());
        // The shown widget carries the same message the sheet reports.
        QCOMPARE(shown->message(), sheet->loadError());
        QCOMPARE(rowTexts(*sheet->list()->gapModel()), communityRows ? QStringLiteral("Retouch") : QString());
        if (!communityRows)
            QCOMPARE(shownTexts(currentPage(*sheet)), QStringList{*sheet->loadError()});
    }

    void writesFinishAfterTheSheetCloses()
    {
        GapFixture app;
        app.answerCommunity(communityReply({}));
        // The parent owns the presented sheet.
        QWidget parent;
        // present() returns a guarded pointer, which turns null once closing deletes the sheet.
        QPointer<GapSheet> sheet = GapSheet::present(&parent, app.gapContext(), *app.mine.id);
        QTRY_VERIFY(sheet->isLoaded());
        // Starts writes for the three competitor rows and returns without waiting for them.
        sheet->adoptAll();
        QTest::keyClick(sheet, Qt::Key_Escape); // closes like Done
        // Escape closes and deletes the sheet before the writes are checked.
        QTRY_VERIFY(!sheet);
        // The three competitor keywords still land after the sheet is gone, joining the tracked
        // photo editor for a total of 4.
        QTRY_COMPARE(app.keywordsOf(*app.mine.id).size(), std::size_t(4));
    }
};

QTEST_MAIN(GapSheetTest)
#include "GapSheetTest.moc"
