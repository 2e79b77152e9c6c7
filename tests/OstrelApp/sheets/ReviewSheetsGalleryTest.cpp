// Renders the reviews and product pages sheets on a seeded database, in their main states and in
// the light and the dark scheme, into the build folder's gallery/ for people to look at. Nothing
// here compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/sheets/ProductPageRows.h"
#include "OstrelApp/sheets/ProductPagesSheet.h"
#include "OstrelApp/sheets/ReviewsSheet.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/CPPPage.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/Review.h"
#include "tests/OstrelApp/support/Gallery.h"
#include "tests/OstrelApp/support/TestAppContext.h"
#include "tests/support/JWTTestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <future>
#include <string>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

namespace {

// Fixed instant for the fake clock; reviews and snapshots are aged back from it, so the pictures
// show the same relative dates on every run.
const TimePoint kNow{std::chrono::hours(24 * 365 * 55)};

// Two tracked apps so each sheet has a filled and an empty case: sleep gets the reviews and
// keywords without pages, quiet gets the pages and most keywords but no reviews.
struct Seeded {
    TestAppContext app;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    TrackedApp sleep = app.addApp("Sleep Sounds", true, 1002);
    TrackedApp quiet = app.addApp("Quiet Hours", true, 1003);

    // Drains the pool so background reads and syncs end before the database goes.
    ~Seeded() { QThreadPool::globalInstance()->waitForDone(); }

    AppContext context()
    {
        AppContext c = app.context();
        c.secrets = secrets;
        c.clock = std::make_shared<FakeClock>(kNow);
        return c;
    }

    // Saves test credentials built on the test P-256 key; it is called only after the connect
    // prompt picture, so that picture still shows the prompt.
    void connectASC()
    {
        secrets->saveASCCredentials({"issuer", "KEYID", ostrel::test::readTestData("searchads/test-p256-private.pem")});
    }

    // Inserts one review for the sleep app, updated age before kNow and fetched at kNow; version
    // may be absent.
    void review(const char* id, int rating, std::chrono::seconds age, const char* storefront, const char* title,
                const char* body, const char* author, std::optional<std::string> version)
    {
        Review r;
        r.appID = *sleep.id;
        r.storefront = storefront;
        r.reviewID = id;
        r.author = author;
        r.rating = rating;
        r.title = title;
        r.body = body;
        r.version = std::move(version);
        r.updatedAt = kNow - age;
        r.fetchedAt = kNow;
        app.db.write([&](Database& d) { insert(d, r); });
    }

    // Ratings from 1 to 5, ages from hours to weeks, several storefronts including zz, a missing
    // version and one long body, so the list shows varied rows and needs scrolling.
    void seedReviews()
    {
        using std::chrono::hours;
        review("1", 5, hours(3), "us", "Finally I sleep through the night",
               "The rain sounds are perfect and the timer fades out gently. I've tried a dozen apps and this is the "
               "only one that doesn't cut out when the screen locks.",
               "nightowl_88", "3.4.1");
        review("2", 2, hours(30), "de", "Zu viele Werbeeinblendungen",
               "Die Klänge sind schön, aber nach jedem zweiten Start kommt ein Vollbild-Angebot.", "Max M.", "3.4.1");
        review("3", 4, hours(24 * 5), "gb", "Lovely, one request",
               "Could you add a brown noise option? Pink noise is a bit too bright for me.", "Anonymous", std::nullopt);
        review("4", 1, hours(24 * 9), "fr", "Ne fonctionne plus depuis la mise à jour",
               "Depuis la dernière version, l'application se ferme dès que je lance un mix. J'ai réinstallé, "
               "redémarré le téléphone, rien n'y fait. C'était ma préférée, dommage. Merci de corriger vite, je "
               "paie l'abonnement annuel et je ne peux plus m'en servir du tout. Le support ne répond pas non plus "
               "à mes messages depuis une semaine. Vraiment décevant pour une application payante de cette qualité "
               "habituellement irréprochable. J'espère une correction rapide, sinon je demanderai un "
               "remboursement et je passerai à une autre application de sons pour dormir.",
               "Claire", "3.4.0");
        review("5", 3, hours(24 * 40), "zz", "OK", "Does what it says.", "sam", "3.2");
    }

    // Always inserts a snapshot two hours before kNow and passes rank as it is, so an absent rank
    // stores a check with no rank.
    std::int64_t keyword(const std::string& text, std::optional<int> rank, std::optional<int> popularity,
                         std::optional<std::string> page = std::nullopt, const std::string& storefront = "us",
                         std::optional<std::int64_t> appID = std::nullopt)
    {
        return app.db.write([&](Database& d) {
            Keyword k;
            // Keywords belong to quiet unless an app id is given; the sleep keywords below pass
            // it.
            k.appID = appID.value_or(*quiet.id);
            k.text = text;
            k.storefront = storefront;
            k.popularity = popularity;
            k.cppPageID = std::move(page);
            insert(d, k);
            // The snapshot uses k.id, which insert has just filled.
            RankSnapshot s{std::nullopt, *k.id, k.appID, rank, kNow - std::chrono::hours(2)};
            insert(d, s);
            return *k.id;
        });
    }

    // Two pages for quiet, then keywords chosen to fill each section: well-ranked popular ones,
    // assigned ones ranked poorly or not at all, a long text and markets other than us.
    void seedPages()
    {
        app.db.write([&](Database& d) {
            upsert(d, CPPPage{"p1", *quiet.id, "Focus & Study", true, std::nullopt});
            upsert(d, CPPPage{"p2", *quiet.id, "Sleep", true, std::nullopt});
        });
        // white noise, study music, brown noise and schlafgeräusche rank 10 or better with
        // popularity 3 or more and no page.
        keyword("white noise", 4, 5);
        keyword("study music", 9, 4);
        keyword("brown noise for sleep and deep focus sessions", 2, 3, std::nullopt, "gb");
        // Assigned at rank 72, like lofi assigned with no rank, this lands among the wasted
        // assignments.
        keyword("rain sounds", 72, 3, "p2");
        keyword("lofi", std::nullopt, 2, "p1");
        keyword("focus timer", 14, 4, "p1");
        keyword("pomodoro", 31, std::nullopt);
        keyword("schlafgeräusche", 6, 3, std::nullopt, "de");
        // The other app has keywords but no pages yet.
        keyword("rain sounds", 12, 4, std::nullopt, "us", *sleep.id);
        keyword("sleep timer", 3, 2, std::nullopt, "us", *sleep.id);
        keyword("white noise", 40, std::nullopt, std::nullopt, "gb", *sleep.id);
    }
};

class ReviewSheetsGalleryTest : public QObject {
    Q_OBJECT
public:
    // Output folder set at build time; initTestCase creates it.
    QDir out{QStringLiteral(OSTREL_GALLERY_DIR)};

    void save(QWidget* widget, const QString& name, const QString& scheme)
    {
        ostrel::app::test::saveGalleryPicture(widget, out, name, scheme);
    }

    // Shows the sheet, waits until it is exposed and loaded, then saves it; a failing check here
    // returns from this helper only, and the caller goes on.
    template<class Sheet>
    void shoot(Sheet& sheet, const QString& name, const QString& scheme)
    {
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_VERIFY(sheet.isLoaded());
        save(&sheet, name, scheme);
    }

private slots:
    // Runs after each test function, as Qt calls cleanup.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    // A folder that cannot be made fails the whole run before any picture.
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void rendersTheSheets()
    {
        // Each scheme gets a fresh Seeded database, so nothing is seeded twice.
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // Makes the theme report the loop's scheme while these sheets are built.
            Theme::instance().setAppearanceSource([scheme] { return scheme; });

            Seeded seeded;
            seeded.seedReviews();
            {
                ReviewsSheet sheet(seeded.context(), seeded.sleep);
                shoot(sheet, QStringLiteral("sheets-reviews"), scheme);
                auto* list = sheet.findChild<QAbstractScrollArea*>(QStringLiteral("reviewList"));
                // Scrolls to the bottom for a second picture of the same sheet.
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
                save(&sheet, QStringLiteral("sheets-reviews-scrolled"), scheme);
            }
            {
                // quiet has no reviews, giving the empty state.
                ReviewsSheet sheet(seeded.context(), seeded.quiet);
                shoot(sheet, QStringLiteral("sheets-reviews-empty"), scheme);
            }

            // Pages and keywords are stored before any product pages sheet opens.
            seeded.seedPages();
            {
                // No credentials are saved yet, so this sheet shows the connect prompt.
                ProductPagesSheet sheet(seeded.context(), seeded.quiet);
                shoot(sheet, QStringLiteral("sheets-productpages-connect"), scheme);
            }
            seeded.connectASC();
            {
                // sleep has keywords but no pages, giving the no-pages state.
                ProductPagesSheet sheet(seeded.context(), seeded.sleep);
                shoot(sheet, QStringLiteral("sheets-productpages-nopages"), scheme);
            }
            {
                ProductPagesSheet sheet(seeded.context(), seeded.quiet);
                shoot(sheet, QStringLiteral("sheets-productpages"), scheme);
                // A keyword's page menu.
                auto* list = sheet.findChild<ProductPageRowList*>(QStringLiteral("assignmentsList"));
                // Presses row 1's page label, which opens the popup menu pictured next.
                QTest::mouseClick(list, Qt::LeftButton, {}, list->pageMenuRect(1).center());
                QWidget* menu = QApplication::activePopupWidget();
                QVERIFY(menu);
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                save(menu, QStringLiteral("sheets-productpages-menu"), scheme);
                menu->hide();
                // Mid-sync: the button spins until the reply comes.
                std::promise<void> reply;
                // Reply body without type fields, held back inside the request until the promise
                // is set.
                FakeHttpClient::Reply held = httpReply(R"({"data":[{"id":"p1","attributes":{"name":"Focus & Study"}},)"
                                                       R"({"id":"p2","attributes":{"name":"Sleep"}}]})");
                // Blocks the request thread until reply is set, keeping the sheet syncing while it
                // is pictured.
                held.onRequest = [done = reply.get_future().share()] { done.wait(); };
                seeded.app.http->enqueue(held);
                sheet.sync();
                save(&sheet, QStringLiteral("sheets-productpages-syncing"), scheme);
                // Releasing the reply lets the sync finish before the next one starts.
                reply.set_value();
                QTRY_VERIFY(!sheet.isSyncing());
                // An empty body with status 401 gives the error state for the last picture.
                seeded.app.http->enqueue(httpReply("{}", 401));
                sheet.sync();
                QTRY_VERIFY(!sheet.isSyncing());
                save(&sheet, QStringLiteral("sheets-productpages-error"), scheme);
            }
        }
        // Restores the default appearance source so nothing after this loop stays forced to the
        // dark scheme.
        Theme::instance().setAppearanceSource({});
    }
};

} // namespace

OSTREL_GALLERY_MAIN(ReviewSheetsGalleryTest)

#include "ReviewSheetsGalleryTest.moc"
