#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/store/MetadataDraft.h"
#include "OstrelKit/store/MetadataPushLog.h"
#include "OstrelKit/store/Query.h"
#include "tests/OstrelApp/metadata/FakeAppStoreConnect.h"
#include "tests/OstrelApp/support/TestAppContext.h"
#include "tests/support/JWTTestSupport.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::app::test {

// A clock that moves one second on at every reading, so two pushes never share a time.
class SteppingClock final : public Clock {
public:
    TimePoint now() const override
    {
        return TimePoint{std::chrono::hours(24 * 365 * 55)} + std::chrono::seconds(m_ticks++);
    }

private:
    mutable std::atomic<int> m_ticks{0};
};

// An own app, a fake App Store Connect and one context whose secret store persists across sheets.
struct MetadataFixture {
    TestAppContext app;
    FakeAppStoreConnect connect;
    AppContext context = app.context();
    std::int64_t appID = 0;

    MetadataFixture()
    {
        context.http = [http = connect.http] { return std::static_pointer_cast<HttpClient>(http); };
        context.endpoints.appStoreConnect = Url("https://asc.test");
        context.clock = std::make_shared<SteppingClock>();
        appID = *app.addApp("Sunset Photo", true, FakeAppStoreConnect::kAppStoreID).id;
    }

    ~MetadataFixture()
    {
        // Saves and pushes run on the pool and may outlive their sheet; they end before the
        // database and the fakes go.
        QThreadPool::globalInstance()->waitForDone();
    }

    void saveKey()
    {
        context.secrets->saveASCCredentials({"69a6de7f-1111-47e3-e053-5b8c7c11a4d1", "2X9R4HXF34",
                                             ostrel::test::readTestData("searchads/test-p256-private.pem")});
    }

    std::optional<MetadataDraft> storedDraft(const std::string& storefront = "us")
    {
        return app.db.read([&](Database& d) { return MetadataDraft::fetchOne(d, appID, storefront); });
    }

    std::vector<MetadataPushLog> logRows()
    {
        return app.db.read([&](Database& d) { return Query<MetadataPushLog>().order("id").fetchAll(d); });
    }

    void addKeyword(const std::string& text, const std::string& storefront,
                    std::optional<int> popularity = std::nullopt, std::optional<int> relevance = std::nullopt,
                    std::optional<int> difficulty = std::nullopt)
    {
        app.db.write([&](Database& d) {
            Keyword keyword;
            keyword.appID = appID;
            keyword.text = text;
            keyword.storefront = storefront;
            keyword.popularity = popularity;
            keyword.relevance = relevance;
            keyword.difficulty = difficulty;
            insert(d, keyword);
        });
    }
};

} // namespace ostrel::app::test
