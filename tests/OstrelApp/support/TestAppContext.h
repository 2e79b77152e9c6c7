#pragma once

#include "OstrelApp/design/ImageLoader.h"
#include "OstrelApp/shell/AppContext.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/appstore/SearchResult.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/OstrelApp/support/FakeEngine.h"
#include "tests/OstrelApp/support/Pictures.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::app::test {

// Answers every load at once with a picture coloured after its URL, and records the URLs.
class PictureLoader : public ImageLoader {
public:
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> done) override
    {
        urls.push_back(url);
        done(placeholderPicture(url.path(), 64));
    }

    std::vector<QUrl> urls;
};

// Everything a view needs, made of fakes: a migrated database in memory, a recording engine,
// preferences in a throwaway file, a picture loader and a scripted transport. No network.
struct TestAppContext {
    ostrel::test::TempDir dir;
    AppDatabase db = AppDatabase::inMemory();
    FakeEngine engine;
    Preferences preferences{QString::fromStdString((dir / "Tessik.conf").string())};
    AppEvents events;
    PictureLoader images;
    std::shared_ptr<ostrel::test::FakeHttpClient> http = std::make_shared<ostrel::test::FakeHttpClient>();

    AppContext context()
    {
        return AppContext{db,
                          &engine,
                          &preferences,
                          &events,
                          &images,
                          std::make_shared<InMemorySecretStore>(),
                          std::make_shared<FakeClock>(TimePoint{std::chrono::hours(24 * 365 * 55)}),
                          ServiceEndpoints{},
                          [http = http] { return std::static_pointer_cast<HttpClient>(http); },
                          [](const QUrl&) {}};
    }

    // Without icon and bundle id. An overload rather than defaulted optionals: GCC 12 at -O3 takes
    // the destruction of those temporaries for a read of an uninitialised string
    // (-Wmaybe-uninitialized, a false positive).
    TrackedApp addApp(const std::string& name, bool isMine, std::int64_t appStoreID)
    {
        TrackedApp app{.appStoreID = appStoreID, .name = name, .isMine = isMine};
        db.write([&](Database& d) { insert(d, app); });
        return app;
    }

    TrackedApp addApp(const std::string& name, bool isMine, std::int64_t appStoreID, std::optional<std::string> iconURL,
                      std::optional<std::string> bundleID = std::nullopt)
    {
        TrackedApp app{std::nullopt, appStoreID, name, isMine, std::move(iconURL), std::move(bundleID)};
        db.write([&](Database& d) { insert(d, app); });
        return app;
    }

    void addKeywords(std::int64_t appID, std::initializer_list<const char*> texts, const std::string& storefront = "us")
    {
        db.write([&](Database& d) {
            for (const char* text : texts) {
                Keyword keyword;
                keyword.appID = appID;
                keyword.text = text;
                keyword.storefront = storefront;
                insert(d, keyword);
            }
        });
    }

    std::int64_t count(const char* table)
    {
        return db.read([&](Database& d) {
            return d.fetchOne<std::int64_t>(std::string("SELECT COUNT(*) FROM ") + table).value_or(0);
        });
    }
};

// A scripted reply.
inline ostrel::test::FakeHttpClient::Reply httpReply(std::string body, int status = 200)
{
    ostrel::test::FakeHttpClient::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The JSON the App Store answers with, for the scripted transport.
inline std::string appStoreReply(const std::vector<SearchResult>& results)
{
    std::string json = "{\"resultCount\":" + std::to_string(results.size()) + ",\"results\":[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const SearchResult& r = results[i];
        if (i > 0)
            json += ",";
        json += "{\"trackId\":" + std::to_string(r.trackId) + ",\"trackName\":\"" + r.trackName + "\"";
        if (r.artworkUrl512)
            json += ",\"artworkUrl512\":\"" + *r.artworkUrl512 + "\"";
        if (r.artworkUrl100)
            json += ",\"artworkUrl100\":\"" + *r.artworkUrl100 + "\"";
        if (r.bundleId)
            json += ",\"bundleId\":\"" + *r.bundleId + "\"";
        json += "}";
    }
    return json + "]}";
}

} // namespace ostrel::app::test
