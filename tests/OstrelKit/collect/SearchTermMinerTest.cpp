/*
 * Tests SearchTermMiner against a FakeHttpClient and an in-memory AppDatabase. The fixture sends
 * every fake request to a handler registered per campaign, finding the campaign ID in the URL
 * path, so each test calls onCampaign for its campaigns before miner(...).collect. Concurrency and
 * cancellation tests attach onRequest hooks that report to a Flights object, which records start
 * order and current and peak concurrency, and can hold requests until the test releases them or
 * their stop token fires. Assertions check the returned count, the stored searchTermDay rows, the
 * number of requests and which error ends a pass.
 */
#include "OstrelKit/collect/SearchTermMiner.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/searchads/ASAClient.h"
#include "OstrelKit/store/DatabaseError.h"
#include "tests/OstrelKit/collect/ASATestSupport.h"
#include "tests/support/FakeHttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;
using ostrel::json::Json;
using ostrel::test::FakeHttpClient;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

using Reply = FakeHttpClient::Reply;
using Request = FakeHttpClient::Request;

// A null term or country leaves that key out of metadata, so tests can feed rows whose metadata is
// missing a field.
Json termRow(const char* term, const char* country, Json total)
{
    Json metadata = Json::object();
    if (term)
        metadata["searchTermText"] = term;
    if (country)
        metadata["countryOrRegion"] = country;
    return {{"metadata", metadata}, {"total", std::move(total)}};
}

// The amount stays a string, so a non-numeric value such as "n/a" can be sent as well as a number.
Json spend(const char* amount)
{
    return {{"amount", amount}, {"currency", "USD"}};
}

// Nests the rows under data.reportingDataResponse.row and serialises the whole report to text.
std::string report(const Json& rows)
{
    return Json{{"data", {{"reportingDataResponse", {{"row", rows}}}}}}.dump();
}

// Only the body is set; status and the other fields keep Reply's defaults, which the tests treat
// as a successful reply.
Reply ok(std::string body)
{
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

// One row with one tap: what every campaign of the concurrency tests reports.
std::string oneTerm(std::int64_t campaignID)
{
    return report(Json::array({termRow(("term " + std::to_string(campaignID)).c_str(), "US", {{"taps", 1}})}));
}

// Takes the path segment before the last slash: for "/reports/campaigns/12/searchterms", end
// points at the slash before "searchterms", start is one past the slash before "12", and stoll
// reads 12.
std::int64_t campaignOf(const Request& request)
{
    // …/reports/campaigns/<id>/searchterms
    const std::string path = request.url.path();
    const auto end = path.rfind('/');
    const auto start = path.rfind('/', end - 1) + 1;
    return std::stoll(path.substr(start, end - start));
}

// Which campaigns' requests are running, with a way to hold them until a test lets them go.
class Flights {
public:
    // Records the campaign in start order, raises the peak if the count of running requests grew,
    // and wakes any waitUntilStarted caller.
    void enter(std::int64_t campaignID)
    {
        std::lock_guard lock(m_mutex);
        m_started.push_back(campaignID);
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
        m_changed.notify_all();
    }
    void leave()
    {
        std::lock_guard lock(m_mutex);
        --m_inFlight;
        m_changed.notify_all();
    }
    // enter(), wait for release(campaignID) or releaseAll(), leave().
    void hold(std::int64_t campaignID)
    {
        enter(campaignID);
        {
            std::unique_lock lock(m_mutex);
            // Passes once release(campaignID) has named this campaign or releaseAll() has been
            // called; a release that came earlier still counts, because m_released is never
            // cleared.
            m_changed.wait(lock, [&] { return m_all || m_released.contains(campaignID); });
        }
        leave();
    }
    // enter(), wait for a stop request on `stop` (or releaseAll(), so that a failing test cannot
    // hang), leave(). Returns whether the stop came.
    bool holdUntilStopped(std::int64_t campaignID, const std::stop_token& stop)
    {
        enter(campaignID);
        {
            std::unique_lock lock(m_mutex);
            // The stop_token overload of wait also wakes and returns when a stop is requested,
            // with no notify needed from this class.
            m_changed.wait(lock, stop, [&] { return m_all; });
        }
        leave();
        // A return of false means releaseAll(), not the stop, ended the wait.
        return stop.stop_requested();
    }
    void release(std::int64_t campaignID)
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(campaignID);
        m_changed.notify_all();
    }
    // m_all is never reset, so every hold and wait that begins later also passes at once.
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_all = true;
        m_changed.notify_all();
    }
    // Waits until the campaigns started; false when that did not happen within a generous bound (a
    // guard against a hang, never a pause the test relies on) or releaseAll() came first.
    bool waitUntilStarted(std::size_t count)
    {
        // Counts campaigns that have started even if they have already left, so a finished request
        // still satisfies the wait.
        return waitUntil([&] { return m_started.size() >= count; });
    }
    bool waitUntilStarted(const std::set<std::int64_t>& campaignIDs)
    {
        return waitUntil([&] {
            return std::all_of(campaignIDs.begin(), campaignIDs.end(), [&](std::int64_t id) {
                return std::find(m_started.begin(), m_started.end(), id) != m_started.end();
            });
        });
    }
    std::vector<std::int64_t> started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int inFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_inFlight;
    }
    int maxInFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_maxInFlight;
    }

private:
    template<typename Predicate>
    bool waitUntil(Predicate done)
    {
        std::unique_lock lock(m_mutex);
        // The predicate also ends the wait on releaseAll(); done() is evaluated again afterwards
        // so that a timeout, or releaseAll() before the goal was reached, returns false.
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_all || done(); });
        return done();
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    // condition_variable_any is needed for the wait overload that takes a stop_token.
    std::condition_variable_any m_changed;
    // Start order, never cleared; duplicates would be kept.
    std::vector<std::int64_t> m_started;
    std::set<std::int64_t> m_released;
    bool m_all = false;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

template<typename T>
bool endsSoon(const std::future<T>& future)
{
    // A guard against a hang, never a pause the test relies on.
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

class SearchTermMinerTest : public ::testing::Test {
protected:
    // Declaration order matters: app is built from database, and client from http, so each must be
    // declared after what it uses.
    AppDatabase database = AppDatabase::inMemory();
    std::int64_t app = addApp(database, 100);
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // The token function ignores its stop token and always yields the same string; 7 is the same
    // value expected as orgID on stored rows.
    std::shared_ptr<ASAClient> client = std::make_shared<ASAClient>(
        [](std::stop_token) { return std::string("token"); }, 7, http, ServiceEndpoints{}.searchAds);

    SearchTermMinerTest()
    {
        // The handler is copied out under the lock and called after the lock is released, so
        // concurrent requests do not serialise on it. at() throws for a campaign with no handler.
        http->setHandler([this](const Request& request) {
            const std::int64_t campaignID = campaignOf(request);
            std::function<Reply(const Request&)> handler;
            {
                std::lock_guard lock(m_mutex);
                handler = m_handlers.at(campaignID);
            }
            return handler(request);
        });
    }

    // A later call replaces the earlier handler, which lets a test change a campaign's report
    // between two passes.
    void onCampaign(std::int64_t campaignID, std::function<Reply(const Request&)> handler)
    {
        std::lock_guard lock(m_mutex);
        m_handlers[campaignID] = std::move(handler);
    }
    // Each request to this campaign receives a copy of the same body.
    void onCampaign(std::int64_t campaignID, std::string body)
    {
        onCampaign(campaignID, [body](const Request&) { return ok(body); });
    }

    // A null secrets store is the default; tests pass one to check the organisation guard.
    SearchTermMiner miner(std::vector<std::int64_t> campaignIDs, std::shared_ptr<SecretStore> secrets = nullptr)
    {
        return SearchTermMiner({database, client, std::move(campaignIDs), 7, std::move(secrets)});
    }

    // Ordering by campaign, text, storefront and day makes ElementsAre comparisons deterministic.
    std::vector<SearchTermDay> stored()
    {
        return database.read([](Database& db) {
            return db.fetchAll<SearchTermDay>("SELECT * FROM searchTermDay ORDER BY campaignID, text, storefront, day");
        });
    }

    // A temporary trigger aborts inserts for this one campaign only, so storing its rows raises a
    // database error while others store normally; the ID in the trigger name lets several such
    // triggers exist side by side.
    void refuseStoringCampaign(std::int64_t campaignID)
    {
        database.write([&](Database& db) {
            db.execute("CREATE TEMP TRIGGER refuseCampaign" + std::to_string(campaignID)
                       + " BEFORE INSERT ON searchTermDay WHEN NEW.campaignID = " + std::to_string(campaignID)
                       + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        });
    }

private:
    std::mutex m_mutex;
    std::map<std::int64_t, std::function<Reply(const Request&)>> m_handlers;
};

SearchTermDay row(std::int64_t appID, std::int64_t campaignID, std::string text, std::string storefront,
                  std::string day, std::int64_t taps, std::int64_t installs, std::string spendText)
{
    return {.id = std::nullopt, .appID = appID, .campaignID = campaignID, .text = std::move(text),
            .storefront = std::move(storefront), .day = std::move(day), .taps = taps, .installs = installs,
            .spend = std::move(spendText), .orgID = 7};
}

// Stored IDs are assigned by the database, so expected rows are compared with IDs cleared.
std::vector<SearchTermDay> withoutIDs(std::vector<SearchTermDay> rows)
{
    for (auto& r : rows)
        r.id = std::nullopt;
    return rows;
}

// Of the nine rows only three have a non-empty term, a total and more than zero taps. Terms and
// storefronts are lowercased, a missing country becomes "us", spend "3.50" is stored as "3.5" and
// the unparsable "n/a" as "0".
TEST_F(SearchTermMinerTest, OneDayStoresTheTotalsOfRowsWithATermAndTaps)
{
    onCampaign(1, report(Json::array({
                      termRow("Best Photo App", "GB", {{"taps", 3}}),
                      termRow("Photo Editor", nullptr, {{"taps", 2}, {"installs", 1}, {"localSpend", spend("3.50")}}),
                      termRow("odd spend", "de", {{"taps", 1}, {"localSpend", spend("n/a")}}),
                      termRow("no taps", "US", {{"installs", 4}}),
                      termRow("zero taps", "US", {{"taps", 0}, {"installs", 1}}),
                      termRow("", "US", {{"taps", 5}}),
                      termRow(nullptr, "US", {{"taps", 5}}),
                      Json{{"metadata", {{"searchTermText", "no total"}}}},
                      Json{{"total", {{"taps", 5}}}},
                  })));

    EXPECT_EQ(miner({1}).collect(app, "2024-05-10"), 3);

    EXPECT_THAT(withoutIDs(stored()),
                ElementsAre(row(app, 1, "best photo app", "gb", "2024-05-10", 3, 0, "0"),
                            row(app, 1, "odd spend", "de", "2024-05-10", 1, 0, "0"),
                            row(app, 1, "photo editor", "us", "2024-05-10", 2, 1, "3.5")));
    ASSERT_EQ(http->requestCount(), 1u);
    // The single request names the mined day as its startTime.
    EXPECT_EQ(Json::parse(*http->requests()[0].body)["startTime"], "2024-05-10");
}

// With a range, figures come from each daily point: the 2024-05-10 point with 2 taps is stored
// with spend "1.2", the zero-tap point and the row without a term are dropped, giving 1.
TEST_F(SearchTermMinerTest, ARangeStoresEachDailyPointWithTaps)
{
    Json withPoints = termRow("Photo Editor", "DE", {{"taps", 2}});
    withPoints["granularity"] = Json::parse(R"([
        {"date": "2024-05-10", "taps": 2, "installs": 1, "localSpend": {"amount": "1.20", "currency": "EUR"}},
        {"date": "2024-05-11", "taps": 0, "installs": 0}])");
    Json withoutTerm = Json{{"granularity", Json::parse(R"([{"date": "2024-05-10", "taps": 9}])")}};
    onCampaign(1, report(Json::array({withPoints, withoutTerm})));

    EXPECT_EQ(miner({1}).collect(app, "2024-05-10", "2024-05-11"), 1);

    EXPECT_THAT(withoutIDs(stored()), ElementsAre(row(app, 1, "photo editor", "de", "2024-05-10", 2, 1, "1.2")));
}

// "Yoga"/"US" and "yoga"/"us" fold to the same key, so one row remains, keeping its first ID and
// holding the later 6 taps, while the returned count includes both rows (2).
TEST_F(SearchTermMinerTest, MiningADayAgainReplacesItsFiguresAndTheLaterOfTwoEqualRowsWins)
{
    onCampaign(1, report(Json::array({termRow("yoga", "US", {{"taps", 1}})})));
    miner({1}).collect(app, "2024-05-10");
    const auto firstID = stored().at(0).id;

    // The term reached through two keywords: one row, holding the later figures; both count.
    onCampaign(1, report(Json::array({termRow("Yoga", "US", {{"taps", 4}}), termRow("yoga", "us", {{"taps", 6}})})));
    EXPECT_EQ(miner({1}).collect(app, "2024-05-10"), 2);

    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, firstID);
    EXPECT_EQ(rows[0].taps, 6);
}

// Campaign 2's 500 is not thrown: 2 + 3 = 5 rows come from campaigns 1 and 3, and all three
// reports are still requested.
TEST_F(SearchTermMinerTest, AFailedReportCostsOnlyItsCampaign)
{
    onCampaign(1, report(Json::array({termRow("a", "US", {{"taps", 1}}), termRow("b", "US", {{"taps", 1}})})));
    onCampaign(2, [](const Request&) {
        Reply reply;
        reply.status = 500;
        return reply;
    });
    onCampaign(3, report(Json::array({termRow("c", "US", {{"taps", 1}}), termRow("d", "US", {{"taps", 1}}),
                                      termRow("e", "US", {{"taps", 1}})})));

    EXPECT_EQ(miner({1, 2, 3}).collect(app, "2024-05-10"), 5);
    EXPECT_EQ(stored().size(), 5u);
    EXPECT_EQ(http->requestCount(), 3u);
}

TEST_F(SearchTermMinerTest, NoCampaignsRequestNothing)
{
    EXPECT_EQ(miner({}).collect(app, "2024-05-10", "2024-05-11"), 0);
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST_F(SearchTermMinerTest, StoresUnderTheStoredOrganisation)
{
    onCampaign(1, oneTerm(1));
    EXPECT_EQ(miner({1}, storeOfOrganisation(7)).collect(app, "2024-05-10"), 1);
    EXPECT_EQ(stored().at(0).orgID, 7);
}

class SearchTermGuardTest : public SearchTermMinerTest, public ::testing::WithParamInterface<StoredCredentials> {};

// Each stored-credential state in the parameter list ends the pass with 0 and nothing stored, and
// no exception.
TEST_P(SearchTermGuardTest, StoresNothingAndRaisesNothingUnlessTheStoredCredentialsNameTheOrganisation)
{
    for (std::int64_t id : {1, 2, 3})
        onCampaign(id, oneTerm(id));

    EXPECT_EQ(miner({1, 2, 3}, storeHolding(GetParam())).collect(app, "2024-05-10"), 0);

    EXPECT_EQ(http->requestCount(), 3u); // every report is still asked for
    EXPECT_TRUE(stored().empty());
}

INSTANTIATE_TEST_SUITE_P(Stored, SearchTermGuardTest,
                         ::testing::Values(StoredCredentials::none, StoredCredentials::unreadable,
                                           StoredCredentials::otherOrganisation, StoredCredentials::failingStore));

TEST_F(SearchTermMinerTest, MinesAtMostFourCampaignsAtOnceTakingThemInListOrder)
{
    Flights flights;
    for (std::int64_t id = 1; id <= 6; ++id)
        onCampaign(id, [&flights, id](const Request&) {
            Reply reply = ok(oneTerm(id));
            reply.onRequest = [&flights, id] { flights.hold(id); };
            return reply;
        });

    // result is declared before the guard, so the guard is destroyed first and releases every held
    // request before the std::async future's destructor waits for the pass.
    auto result = std::async(std::launch::async, [&] { return miner({1, 2, 3, 4, 5, 6}).collect(app, "2024-05-10"); });
    // Lets every held request go however the test ends, so that the pass can be awaited.
    const std::shared_ptr<void> releaseOnExit(nullptr, [&](void*) { flights.releaseAll(); });

    ASSERT_TRUE(flights.waitUntilStarted(4));
    // Four workers, all held: nothing else can start.
    EXPECT_THAT(flights.started(), UnorderedElementsAre(1, 2, 3, 4));
    EXPECT_EQ(flights.inFlight(), 4);

    // Freeing one worker lets exactly one more campaign start, and it must be 5, the next in list
    // order; the peak stays at 4.
    flights.release(2);
    ASSERT_TRUE(flights.waitUntilStarted(5));
    EXPECT_EQ(flights.started().at(4), 5);
    EXPECT_EQ(flights.maxInFlight(), 4);

    flights.releaseAll();
    ASSERT_TRUE(endsSoon(result));
    EXPECT_EQ(result.get(), 6);
    EXPECT_EQ(flights.maxInFlight(), 4);
    EXPECT_THAT(flights.started(), UnorderedElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(SearchTermMinerTest, AStoringErrorCancelsAndAwaitsTheOtherCampaignsBeforeItIsThrown)
{
    Flights flights;
    std::atomic<int> cancelledWhileInFlight = 0;
    onCampaign(1, [&](const Request&) {
        Reply reply = ok(oneTerm(1));
        reply.onRequest = [&] { flights.enter(1); flights.leave(); };
        return reply;
    });
    // Campaign 2's rows cannot be stored; its reply comes once every other worker is busy.
    refuseStoringCampaign(2);
    // Campaign 2 replies only once 1, 3 and 4 have started, so when its store fails, 3 and 4 are
    // certainly still held; hence at least two requests see the stop.
    onCampaign(2, [&](const Request&) {
        Reply reply = ok(oneTerm(2));
        reply.onRequest = [&] { flights.waitUntilStarted({1, 3, 4}); };
        return reply;
    });
    for (std::int64_t id : {3, 4, 5, 6})
        onCampaign(id, [&, id](const Request& request) {
            Reply reply;
            reply.error = std::make_exception_ptr(CancellationError());
            reply.onRequest = [&, id, stop = request.stop] {
                if (flights.holdUntilStopped(id, stop))
                    ++cancelledWhileInFlight;
            };
            return reply;
        });

    auto result = std::async(std::launch::async, [&] { return miner({1, 2, 3, 4, 5, 6}).collect(app, "2024-05-10"); });

    // endsSoon runs before releaseAll so that only a hang can make it false; releaseAll then frees
    // held requests so that the future can finish either way.
    const bool ended = endsSoon(result);
    flights.releaseAll();
    ASSERT_TRUE(ended);
    EXPECT_THROW(result.get(), DatabaseError);
    // Thrown only after the running campaigns were stopped and had finished.
    EXPECT_EQ(flights.inFlight(), 0);
    EXPECT_GE(cancelledWhileInFlight.load(), 2);
    // What campaign 1 stored before stays.
    EXPECT_THAT(withoutIDs(stored()), ElementsAre(row(app, 1, "term 1", "us", "2024-05-10", 1, 0, "0")));
}

TEST_F(SearchTermMinerTest, AStopBeforeTheStartRequestsNothing)
{
    onCampaign(1, oneTerm(1));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(miner({1, 2}).collect(app, "2024-05-10", "2024-05-11", stop.get_token()), CancellationError);
    EXPECT_EQ(http->requestCount(), 0u);
}

// Campaign 1 stops the pass once 2, 3 and 4 are running; those are held until their request's stop
// token fires and still reply with rows, so the test relies on each request's token reporting the
// pass's stop.
TEST_F(SearchTermMinerTest, ADisplacedPassStopsBeforeItsNextCampaign)
{
    std::stop_source pass;
    Flights flights;
    onCampaign(1, [&](const Request&) {
        Reply reply = ok(oneTerm(1));
        reply.onRequest = [&] {
            flights.enter(1);
            flights.waitUntilStarted({2, 3, 4});
            pass.request_stop();
            flights.leave();
        };
        return reply;
    });
    for (std::int64_t id : {2, 3, 4})
        onCampaign(id, [&, id](const Request& request) {
            // The fake replies even after the stop, as a request that had already finished would.
            Reply reply = ok(oneTerm(id));
            reply.onRequest = [&, id, stop = request.stop] { flights.holdUntilStopped(id, stop); };
            return reply;
        });
    onCampaign(5, oneTerm(5));

    auto result = std::async(std::launch::async,
                             [&] { return miner({1, 2, 3, 4, 5}).collect(app, "2024-05-10", pass.get_token()); });

    const bool ended = endsSoon(result);
    flights.releaseAll();
    ASSERT_TRUE(ended);
    EXPECT_THROW(result.get(), CancellationError);

    EXPECT_THAT(flights.started(), UnorderedElementsAre(1, 2, 3, 4));
    EXPECT_EQ(http->requestCount(), 4u); // campaign 5 was never asked for
}

// A step that fails while the pass is being displaced ends it with the cancellation; the same
// failure without a stop does not.
struct FailedStepCase {
    const char* name;
    // When false, the report request fails with 503 instead.
    bool storingFails; // else the report request fails
    bool stopped;
};

void PrintTo(const FailedStepCase& c, std::ostream* out) { *out << c.name; }

class FailedStepTest : public SearchTermMinerTest, public ::testing::WithParamInterface<FailedStepCase> {};

// With a stop, both failures surface as CancellationError; without one, a failed request yields 0
// and a refused store throws DatabaseError. In every case nothing is stored.
TEST_P(FailedStepTest, ThrowsTheCancellationInPlaceOfTheStepsError)
{
    std::stop_source pass;
    const bool stopped = GetParam().stopped;
    if (GetParam().storingFails)
        refuseStoringCampaign(1);
    onCampaign(1, [&](const Request&) {
        Reply reply = ok(oneTerm(1));
        if (!GetParam().storingFails)
            reply.status = 503;
        // The stop is requested while campaign 1's request is in flight, before its reply is
        // handled.
        reply.onRequest = [&] {
            if (stopped)
                pass.request_stop();
        };
        return reply;
    });
    auto collect = [&] { return miner({1}).collect(app, "2024-05-10", pass.get_token()); };

    if (stopped)
        EXPECT_THROW(collect(), CancellationError);
    else if (GetParam().storingFails)
        EXPECT_THROW(collect(), DatabaseError);
    else
        EXPECT_EQ(collect(), 0);
    EXPECT_TRUE(stored().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedStepTest,
                         ::testing::Values(FailedStepCase{"FailedRequestWhileStopped", false, true},
                                           FailedStepCase{"FailedStoreWhileStopped", true, true},
                                           FailedStepCase{"FailedRequest", false, false},
                                           FailedStepCase{"FailedStore", true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
