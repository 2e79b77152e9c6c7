/*
 * Shared helpers for the connect tests: a converter from fractional Unix seconds to a time point,
 * fixed credentials and key files read from test data, a clock that advances on every reading, and
 * a fake service. The fake answers requests from a table keyed by method and path. FakeConnect
 * installs its handler on a FakeHttpClient, hands out clients bound to that transport, and
 * afterwards reports which requests arrived, in order.
 */
#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/secrets/ASCCredentials.h"

#include "tests/support/FakeHttpClient.h"
#include "tests/support/JWTTestSupport.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel::test {

inline TimePoint at(double secondsSince1970)
{
    using namespace std::chrono;
    // duration_cast truncates toward zero, so any fraction finer than the clock's tick is dropped
    // rather than rounded.
    return TimePoint(duration_cast<system_clock::duration>(duration<double>(secondsSince1970)));
}

inline ASCCredentials testCredentials()
{
    return {"69a6de7f-1111-47e3-e053-5b8c7c11a4d1", "2X9R4HXF34", readTestData("searchads/test-p256-private.pem")};
}

inline std::string testPublicKey()
{
    return readTestData("searchads/test-p256-public.pem");
}

// A clock that moves one second further at every reading, so every token differs.
inline ASCClient::Clock steppingClock(double startSeconds = 1700000000)
{
    // The counter sits behind a shared pointer, so every copy of the returned clock advances the
    // same count: the first reading is startSeconds, the next startSeconds + 1, and so on.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    return [ticks, startSeconds] { return at(startSeconds + ticks->fetch_add(1)); };
}

// Replies of a fake App Store Connect by "METHOD /path" (query ignored). Requests nobody scripted
// fail with 404, as the service would.
class FakeConnect {
public:
    FakeConnect() : http(std::make_shared<FakeHttpClient>())
    {
        // The handler captures this, so the fake must outlive every client and request that uses
        // http. The lock is taken because requests may arrive on other threads while routes are
        // still being added.
        http->setHandler([this](const FakeHttpClient::Request& request) {
            std::lock_guard lock(m_mutex);
            const auto it = m_routes.find(request.method + " " + request.url.path());
            if (it == m_routes.end())
                return FakeHttpClient::Reply{404, "{}", {}, nullptr, nullptr};
            return it->second;
        });
    }

    // A later call with the same key replaces the earlier reply.
    void on(const std::string& methodAndPath, std::string body, int status = 200)
    {
        std::lock_guard lock(m_mutex);
        m_routes[methodAndPath] = FakeHttpClient::Reply{status, std::move(body), {}, nullptr, nullptr};
    }
    void on(const std::string& methodAndPath, FakeHttpClient::Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_routes[methodAndPath] = std::move(reply);
    }

    ASCClient client() const
    {
        // Each client gets its own stepping clock, which starts again at 1700000000.
        return ASCClient(testCredentials(), http, Url("https://asc.test"), steppingClock());
    }

    // "METHOD /path" of every request, in order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const auto& request : http->requests())
            out.push_back(request.method + " " + request.url.path());
        return out;
    }

    std::shared_ptr<FakeHttpClient> http;

private:
    std::mutex m_mutex;
    std::map<std::string, FakeHttpClient::Reply> m_routes;
};

} // namespace ostrel::test
