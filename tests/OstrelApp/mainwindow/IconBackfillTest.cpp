/*
 * Checks backfillIcons against a fake HTTP client whose reply is chosen by the store id each
 * lookup asks for. It verifies which tracked apps get looked up, the path and country of each
 * lookup, and which stored fields are written back. A second test checks that a stop token ends
 * the run between apps. Each test builds its own TestAppContext, so the database and the client's
 * request log start empty.
 */
#include "OstrelApp/mainwindow/IconBackfill.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QTest>

#include <map>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::httpReply;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;

namespace {

// Returns the value of the first "id" query item, or an empty string when there is none. Both the
// fake handler and the assertions key on this value.
std::string lookedUpID(const FakeHttpClient::Request& request)
{
    for (const auto& [key, value] : request.url.queryItems())
        if (key == "id")
            return value;
    return {};
}

// Builds a lookup result with the given store id, artwork URLs and bundle; either artwork can be
// left out to test which one fills the icon.
SearchResult found(std::int64_t id, std::optional<std::string> art512, std::optional<std::string> art100,
                   std::string bundle)
{
    SearchResult r;
    r.trackId = id;
    r.trackName = "Found";
    r.artworkUrl512 = std::move(art512);
    r.artworkUrl100 = std::move(art100);
    r.bundleId = std::move(bundle);
    return r;
}

} // namespace

class IconBackfillTest : public QObject {
    Q_OBJECT
private slots:
    // Only apps missing something are looked up, in the US store; only empty fields are filled,
    // and an app the lookup cannot complete keeps what it has.
    void fillsOnlyEmptyFieldsOfIncompleteApps()
    {
        TestAppContext app;
        const TrackedApp complete = app.addApp("Complete", true, 100, "https://example.com/c.png", "com.ex.c");
        const TrackedApp noBundle = app.addApp("No bundle", true, 101, "https://example.com/keep.png");
        const TrackedApp nothing = app.addApp("Nothing", false, 102);
        const TrackedApp failing = app.addApp("Failing", false, 103);
        const TrackedApp unknown = app.addApp("Not in the US", false, 104);

        // Replies are keyed by looked-up id. map::at throws std::out_of_range for an id not
        // listed, so a lookup for app 100, which already has an icon and a bundle, would fail the
        // test.
        const std::map<std::string, FakeHttpClient::Reply> replies = {
            {"101", httpReply(appStoreReply({found(101, "https://example.com/new.png", std::nullopt, "com.ex.nb")}))},
            {"102", httpReply(appStoreReply({found(102, std::nullopt, "https://example.com/100.png", "com.ex.n")}))},
            {"103", httpReply("oops", 500)},
            {"104", httpReply(appStoreReply({}))},
        };
        app.http->setHandler([&](const FakeHttpClient::Request& request) { return replies.at(lookedUpID(request)); });

        backfillIcons(app.db, ITunesClient(app.http, ServiceEndpoints{}.appStore));

        std::vector<std::string> asked;
        for (const auto& request : app.http->requests()) {
            asked.push_back(lookedUpID(request));
            QCOMPARE(request.url.path(), std::string("/lookup"));
            // The country has to be the second query item, after the id.
            QCOMPARE(request.url.queryItems().at(1), (std::pair<std::string, std::string>("country", "us")));
        }
        // Lookups go out in the order the apps were added, and the complete app 100 is skipped.
        QCOMPARE(asked, (std::vector<std::string>{"101", "102", "103", "104"}));

        const auto stored = [&](const TrackedApp& a) {
            return *app.db.read([&](Database& d) { return fetchOne<TrackedApp>(d, *a.id); });
        };
        QCOMPARE(stored(complete), complete);
        // The reply offers new.png, but noBundle keeps the icon it already had; only its empty
        // bundle is taken from the reply.
        QCOMPARE(stored(noBundle).iconURL, std::optional<std::string>("https://example.com/keep.png"));
        QCOMPARE(stored(noBundle).bundleID, std::optional<std::string>("com.ex.nb"));
        // This reply has no 512-pixel artwork, so the 100-pixel URL fills the empty icon.
        QCOMPARE(stored(nothing).iconURL, std::optional<std::string>("https://example.com/100.png"));
        QCOMPARE(stored(nothing).bundleID, std::optional<std::string>("com.ex.n"));
        // A 500 reply and an empty result list both leave the row exactly as it was added.
        QCOMPARE(stored(failing), failing);
        QCOMPARE(stored(unknown), unknown);
    }

    void aStopRequestEndsBeforeTheNextApp()
    {
        TestAppContext app;
        app.addApp("One", true, 1);
        app.addApp("Two", true, 2);
        std::stop_source stop;
        app.http->setHandler([&](const FakeHttpClient::Request&) {
            // The stop is requested while the first lookup is being answered, so the check before
            // the second app ends the run: one request in total.
            stop.request_stop();
            return httpReply(appStoreReply({}));
        });
        backfillIcons(app.db, ITunesClient(app.http, ServiceEndpoints{}.appStore), stop.get_token());
        QCOMPARE(app.http->requestCount(), 1u);
    }
};

QTEST_MAIN(IconBackfillTest)
#include "IconBackfillTest.moc"
