// Renders the metadata editor and the push sheet in their states, light and dark, into the build
// folder's gallery/ for people to look at. Nothing here compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/metadata/MetadataField.h"
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/metadata/MetadataStyle.h"
#include "tests/OstrelApp/metadata/MetadataFixture.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::MetadataFixture;
using PushField = ASCFieldDiff::Field;
using Phase = MetadataPushSheet::Phase;

namespace {

// Keeps the database busy until released, so a sheet stays in its loading state.
class HeldDatabase {
public:
    // Takes the database handle by value and copies it into the thread. The constructor returns
    // only once that thread is inside its write, so anything built afterwards finds the database
    // taken.
    explicit HeldDatabase(AppDatabase db)
    {
        // holding tells the constructor that the writer thread has entered db.write. m_release,
        // set by the destructor, lets the thread leave.
        std::promise<void> holding;
        auto held = holding.get_future();
        // The lambda owns the promise and the release future, and it is mutable because set_value
        // and wait run on captured members.
        m_thread = std::thread([db, holding = std::move(holding), release = m_release.get_future()]() mutable {
            // The thread blocks in release.wait() inside the write, so every other read or write
            // on this database queues behind it for as long as the holder lives.
            db.write([&](Database&) {
                holding.set_value();
                release.wait();
            });
        });
        // Without this wait the sheet could be built and finish loading before the thread took the
        // database, and the loading state would never be captured.
        held.wait();
    }
    ~HeldDatabase()
    {
        // Releasing must come before join, because joining first would wait forever on a thread
        // blocked in release.wait().
        m_release.set_value();
        m_thread.join();
    }

private:
    // Constructed before the constructor body runs, where its future is taken exactly once for the
    // thread.
    std::promise<void> m_release;
    std::thread m_thread;
};

// Six "us" keywords with their three scores partly filled: "sky replace" has only the first and
// "golden hour" has none, so the editor also renders rows with missing scores.
void seedKeywords(MetadataFixture& fx)
{
    fx.addKeyword("photo editor", "us", 5, 4, 3);
    fx.addKeyword("collage maker", "us", 4, 3, 5);
    fx.addKeyword("vintage film filter", "us", 3, 4, 2);
    fx.addKeyword("sky replace", "us", 2);
    fx.addKeyword("retouch", "us", 3, 5, 4);
    fx.addKeyword("golden hour", "us");
}

// The field name must match a MetadataField child's object name. The entry's text is replaced
// whole, as if typed.
void type(MetadataEditorSheet& sheet, const char* field, const QString& text)
{
    sheet.findChild<MetadataField*>(QLatin1String(field))->entry()->setPlainText(text);
}

// One editor picture. seed fills the fixture before the sheet is built, act edits the loaded
// sheet, and loading keeps the database held so the sheet is photographed before it loads.
struct EditorShot {
    const char* name;
    const char* storefront;
    std::function<void(MetadataFixture&)> seed;
    std::function<void(MetadataEditorSheet&)> act;
    bool loading = false;
};

// Rebuilt for each scheme. The "de" shot seeds nothing, so the sheet shows a storefront with no
// keywords.
std::vector<EditorShot> editorShots()
{
    return {
        {"editor-loading", "us", seedKeywords, [](MetadataEditorSheet&) {}, true},
        {"editor-empty-market", "de", [](MetadataFixture&) {}, [](MetadataEditorSheet&) {}},
        {"editor-within", "us", seedKeywords,
         [](MetadataEditorSheet& sheet) {
             // Texts that stay within each field's limit, for the within-limits picture.
             type(sheet, "title", QStringLiteral("Sunset: Photo Editor"));
             type(sheet, "subtitle", QStringLiteral("Film filters & sky replace"));
             type(sheet, "keywordField", QStringLiteral("collage,retouch,vintage,golden"));
         }},
        {"editor-over", "us", seedKeywords,
         [](MetadataEditorSheet& sheet) {
             // A title and a keyword list long enough to pass their limits. The emoji puts a
             // character outside the Basic Multilingual Plane into the title.
             type(sheet, "title", QStringLiteral("Sunset Photo Editor \U0001F305 Film & Sky Pro"));
             type(sheet, "subtitle", QStringLiteral("Edit photos in seconds"));
             type(sheet, "keywordField",
                  QStringLiteral("photo, editor,collage,maker,retouch,vintage,film,filter,sky,replace,golden,hour,"
                                 "portrait,selfie,beauty,grain,light,crop"));
         }},
        {"editor-suggestion", "us", seedKeywords,
         [](MetadataEditorSheet& sheet) {
             type(sheet, "title", QStringLiteral("Sunset Photo"));
             type(sheet, "subtitle", QStringLiteral("Edit in seconds"));
             type(sheet, "keywordField", QStringLiteral("filter,camera"));
             // Called after the typing, so the picture shows the suggestion with these texts in
             // place.
             sheet.showSuggestion();
         }},
    };
}

// One push-sheet picture. seed arranges the fakes and the database, draft is what the sheet offers
// to push, and ticks are set once the sheet has left loading.
struct PushShot {
    const char* name;
    std::function<void(MetadataFixture&)> seed;
    MetadataDraft draft;
    std::set<PushField> ticks;
    // After the ticks: push, and wait for this phase (absent: no push).
    std::optional<Phase> pushUntil;
    // holdLoad holds the database so the sheet stays in loading. holdPush holds the fake's writes
    // so the sheet stays in pushing.
    bool holdLoad = false;
    bool holdPush = false;
};

// Saves a key and gives the fake two listings so the sheet can load. For a "us" draft the sheet
// picks en-US, as the locale-choice tests show.
void standardListing(MetadataFixture& fx)
{
    fx.saveKey();
    fx.connect.addLocale("de-DE", {"Sonnenuntergang", "Fotos in Sekunden", "foto,filter"});
    fx.connect.addLocale("en-US", {"Sunset", "Edit photos", "photo,edit,collage"});
}

// Logs a two-field push to en-US thirty hours before the stepping clock's first reading, so the
// sheet has a last push to show.
void earlierPush(MetadataFixture& fx)
{
    fx.app.db.write([&](Database& d) {
        const TimePoint at = TimePoint{std::chrono::hours(24 * 365 * 55)} - std::chrono::hours(30);
        for (auto [field, previous] : {std::pair{"title", "Sunset Editor"}, std::pair{"keywords", "photo,edit"}}) {
            // The id is left empty for the insert, and "x" is the logged new value of both rows.
            MetadataPushLog row{std::nullopt, fx.appID, "en-US", field, previous, "x", at};
            insert(d, row);
        }
    });
}

// The drafts take the app id from one throwaway fixture and are then used in each shot's own
// fixture, which relies on every fixture giving its one app the same id.
std::vector<PushShot> pushShots(std::int64_t appID)
{
    const MetadataDraft draft{appID, "us", "Sunset Photo", "Edit in seconds", "photo,filter,collage,retouch"};
    // A 104-character keyword field, over the 100 limit that the push tests' 101/100 case shows,
    // with an empty subtitle, for a ready picture with an over-limit row.
    const MetadataDraft over{appID, "us", "Sunset Photo", "", QString(104, QLatin1Char('k')).toStdString()};
    return {
        {"push-loading", standardListing, draft, {}, std::nullopt, true},
        {"push-ready",
         [](MetadataFixture& fx) {
             // The earlier push makes the ready picture show the last-push card beside the
             // over-limit row.
             standardListing(fx);
             earlierPush(fx);
         },
         over, {PushField::title}, std::nullopt},
        {"push-all-three", standardListing, draft, {PushField::title, PushField::subtitle, PushField::keywords},
         std::nullopt},
        {"push-pushing", standardListing, draft, {PushField::title, PushField::keywords}, Phase::pushing, false, true},
        {"push-verified", standardListing, draft, {PushField::title, PushField::keywords}, Phase::pushed},
        {"push-different",
         [](MetadataFixture& fx) {
             standardListing(fx);
             // The fake keeps a shorter keyword value than the one sent, so the read-back differs
             // and the result shows what was kept.
             fx.connect.keep([](const std::string& field, const std::string& sent) {
                 return field == "keywords" ? std::string("photo,filter,collage") : sent;
             });
         },
         draft, {PushField::title, PushField::keywords}, Phase::pushed},
        {"push-not-confirmed",
         [](MetadataFixture& fx) {
             standardListing(fx);
             // Writes succeed but reading them back fails, which gives the not-confirmed result.
             fx.connect.failReadBack(true);
         },
         draft, {PushField::subtitle}, Phase::pushed},
        {"push-failed",
         [](MetadataFixture& fx) {
             standardListing(fx);
             earlierPush(fx);
             // The title write is answered 409, so the push returns to ready with the refusal. The
             // earlier push keeps the last-push card on screen.
             fx.connect.failWrites("appInfoLocalizations", 409);
         },
         draft, {PushField::title}, Phase::ready},
        {"push-not-logged",
         [](MetadataFixture& fx) {
             standardListing(fx);
             fx.app.db.write([](Database& d) {
                 // A temporary trigger aborts every insert into the push log, so the push goes
                 // through but cannot be logged.
                 d.executeScript("CREATE TEMP TRIGGER refuseLog BEFORE INSERT ON metadataPushLog "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
             });
         },
         draft, {PushField::title}, Phase::pushed},
        {"push-blocked", [](MetadataFixture&) {}, draft, {}, std::nullopt},
        {"push-blocked-key-refused",
         [](MetadataFixture& fx) {
             standardListing(fx);
             // Listing reads are answered 401, so loading ends blocked with the rejected-key
             // message.
             fx.connect.failListings(401);
         },
         draft, {}, std::nullopt},
        {"push-key-refused",
         [](MetadataFixture& fx) {
             standardListing(fx);
             earlierPush(fx);
             // As push-failed, but with 401, so the ready view shows the rejected-key error.
             fx.connect.failWrites("appInfoLocalizations", 401);
         },
         draft, {PushField::title}, Phase::ready},
    };
}

// A push that wrote the keyword field and then was refused the title.
PushShot partialPushShot(std::int64_t appID)
{
    // The same 409 as push-failed, but with the keyword field also ticked. The keyword field is
    // written first, and the title refusal then yields the partial text.
    const auto seed = [](MetadataFixture& fx) {
        standardListing(fx);
        fx.connect.failWrites("appInfoLocalizations", 409);
    };
    const MetadataDraft draft{appID, "us", "Sunset Photo", "Edit in seconds", "photo,filter,collage,retouch"};
    return {"push-partial", seed, draft, {PushField::title, PushField::keywords}, Phase::ready};
}

} // namespace

class MetadataGalleryTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after the test function, once every picture has been saved.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void rendersTheEditorAndThePushSheet()
    {
        const QDir out = ostrel::app::test::galleryDirectory();
        QVERIFY(out.mkpath(QStringLiteral(".")));
        // Runs the event loop five times, then saves the picture as "metadata-" plus the shot's
        // name, tagged with the scheme.
        const auto save = [&](QWidget& widget, const char* name, const char* scheme) {
            // Text that wraps settles over a few layout passes.
            for (int pass = 0; pass < 5; ++pass)
                QApplication::processEvents();
            ostrel::app::test::saveGalleryPicture(&widget, out, QStringLiteral("metadata-") + QLatin1String(name),
                                                  QLatin1String(scheme));
        };

        for (const char* scheme : {"light", "dark"}) {
            // The appearance source is a lambda that returns the scheme name, so the Theme renders
            // every following shot in that scheme.
            Theme::instance().setAppearanceSource([v = QString::fromLatin1(scheme)] { return v; });

            for (const EditorShot& shot : editorShots()) {
                // A fresh fixture per shot, so no database, fake or secret carries over. Its
                // destructor waits for the thread pool before the next shot.
                MetadataFixture fx;
                shot.seed(fx);
                std::unique_ptr<HeldDatabase> held;
                if (shot.loading)
                    held = std::make_unique<HeldDatabase>(fx.app.db);
                MetadataEditorSheet sheet(fx.context, fx.appID, shot.storefront);
                sheet.show();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                // Loading shots skip this wait, since the held database keeps the sheet from
                // loading.
                if (!shot.loading)
                    QVERIFY(QTest::qWaitFor([&] { return sheet.isLoaded(); }));
                shot.act(sheet);
                save(sheet, shot.name, scheme);
                // The release comes while the sheet still exists, so its queued load can run. Then
                // the sheet goes, and then the fixture, which waits for the pool.
                held.reset();
            }

            // Used only for its app id, to build the drafts.
            MetadataFixture ids;
            std::vector<PushShot> shots = pushShots(ids.appID);
            // The partial shot is appended last, so it follows the other push pictures.
            shots.push_back(partialPushShot(ids.appID));
            for (const PushShot& shot : shots) {
                MetadataFixture fx;
                shot.seed(fx);
                std::unique_ptr<HeldDatabase> held;
                if (shot.holdLoad)
                    held = std::make_unique<HeldDatabase>(fx.app.db);
                std::promise<void> release;
                // The fake's writes wait on this shared future until release.set_value below.
                if (shot.holdPush)
                    fx.connect.holdWrites(release.get_future().share());
                MetadataPushSheet sheet(fx.context, fx.appID, shot.draft.storefront, shot.draft);
                sheet.show();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                // Held-load shots skip this wait, because the sheet cannot leave loading while the
                // database is held.
                if (!shot.holdLoad)
                    QVERIFY(QTest::qWaitFor([&] { return sheet.phase() != Phase::loading; }));
                for (PushField field : shot.ticks)
                    sheet.setTicked(field, true);
                if (shot.pushUntil) {
                    sheet.pushTicked();
                    const Phase until = *shot.pushUntil;
                    // Past the listing reads: the push itself has been answered.
                    QVERIFY(QTest::qWaitFor([&] {
                        // The load's listing reads take four requests (the push tests count
                        // listings plus the write as five), so more than four means the push has
                        // been answered. For pushing, the phase alone is enough, since the writes
                        // are held.
                        const bool answered = fx.connect.http->requestCount() > 4;
                        return sheet.phase() == until && (until == Phase::pushing || answered);
                    }));
                    // For a ready outcome the error is awaited too, so the picture shows the
                    // refusal under the rows.
                    if (until == Phase::ready)
                        QVERIFY(QTest::qWaitFor([&] { return sheet.error().has_value(); }));
                }
                save(sheet, shot.name, scheme);
                // Releasing the held writes before the sheet and fixture go lets them finish, so
                // the fixture's wait on the pool can end.
                if (shot.holdPush)
                    release.set_value();
                held.reset();
            }
        }
        // Resets the appearance source to an empty function after both schemes.
        Theme::instance().setAppearanceSource({});
    }
};

int main(int argc, char* argv[])
{
    // The setup lambda sets the default locale to en_US, so locale-formatted text in every picture
    // reads the same on any machine.
    return ostrel::app::test::runGallery<MetadataGalleryTest>(
        argc, argv, [] { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); });
}

#include "MetadataGalleryTest.moc"
