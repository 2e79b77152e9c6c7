// The review pass on a large profile: 50 apps with keywords in 30 storefronts each, 1,500 feeds,
// read once, then passes without news. Each iteration is one such pass over a file on disk, with
// the feeds served from memory and no pause between requests, so what is timed is the collector's
// own work and its statements; the requests a pass makes are counted.
//
// Two mixes of feed lengths: the usual one, spread from none to past the ten pages a read goes down
// to, where about one feed in fifty ends at a multiple of the page; and one where a fifth of the
// feeds do, each of which costs a quiet pass the page after its last one.

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/collect/ReviewCollector.h"
#include "OstrelKit/reviews/ReviewsSource.h"
#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseQueue.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "bench/support/BenchDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

const TimePoint kNow = makeUTC(2025, 1, 1, 12);
constexpr int kApps = 50;
constexpr int kStorefronts = 30;
constexpr std::size_t kPage = 50;

// Every feed's reviews, newest first, a minute apart, the newest an hour before kNow; served by
// page as the service does, a page past the last one without entries.
class MemoryFeeds final : public ReviewsSource {
public:
    explicit MemoryFeeds(std::map<std::pair<std::int64_t, std::string>, std::size_t> lengths)
        : m_lengths(std::move(lengths))
    {
    }

    ReviewPage reviews(std::int64_t appStoreID, std::string_view storefront, int page, PagedReadBudget&,
                       std::stop_token) const override
    {
        ++m_requests;
        const std::size_t length = m_lengths.at({appStoreID, std::string(storefront)});
        ReviewPage sent;
        sent.updated = kNow;
        for (std::size_t i = (static_cast<std::size_t>(page) - 1) * kPage; i < std::min(length, page * kPage); ++i)
            sent.reviews.push_back({.reviewID = std::to_string(appStoreID) + "-" + std::to_string(length - i),
                                    .author = "Sam",
                                    .title = "Title",
                                    .body = "A review of a sentence or two, as most are.",
                                    .rating = static_cast<std::int64_t>(1 + i % 5),
                                    .version = "2.1",
                                    .updated = kNow - 1h - std::chrono::minutes(i)});
        sent.entries = sent.reviews.size();
        return sent;
    }

    std::size_t requests() const { return m_requests; }

private:
    std::map<std::pair<std::int64_t, std::string>, std::size_t> m_lengths;
    mutable std::atomic<std::size_t> m_requests = 0;
};

struct Profile {
    AppDatabase database;
    std::shared_ptr<MemoryFeeds> feeds;
    std::size_t atMultiples = 0; // feeds of 1 to 9 full pages exactly
};

// A fresh file of 50 apps × 30 storefronts, every feed read once.
Profile collected(bool fifthAtMultiples)
{
    static bench::ScratchFolder folder("reviews");
    AppDatabase database(DatabaseQueue::open(folder.path() / (fifthAtMultiples ? "fifth.sqlite" : "usual.sqlite")));
    std::map<std::pair<std::int64_t, std::string>, std::size_t> lengths;
    std::size_t atMultiples = 0;
    database.write([&](Database& db) {
        int feed = 0;
        for (int a = 0; a < kApps; ++a) {
            TrackedApp app{.appStoreID = 1000 + a, .name = "App " + std::to_string(a), .isMine = a < 5};
            insert(db, app);
            for (int s = 0; s < kStorefronts; ++s, ++feed) {
                const std::string storefront{static_cast<char>('a' + s / 26), static_cast<char>('a' + s % 26)};
                Keyword keyword{.appID = *app.id, .text = "notes", .storefront = storefront};
                insert(db, keyword);
                std::size_t length = static_cast<std::size_t>(feed * 7919 % 640);
                if (fifthAtMultiples && feed % 5 == 0)
                    length = kPage * static_cast<std::size_t>(1 + feed / 5 % 9);
                if (length > 0 && length % kPage == 0 && length < 10 * kPage)
                    ++atMultiples;
                lengths[{app.appStoreID, storefront}] = length;
            }
        }
    });
    auto feeds = std::make_shared<MemoryFeeds>(std::move(lengths));
    ReviewCollector(database, feeds, 0s, kPage).collect(kNow);
    return {database, feeds, atMultiples};
}

void quietPass(benchmark::State& state, bool fifthAtMultiples)
{
    static std::map<bool, Profile> profiles;
    if (!profiles.contains(fifthAtMultiples))
        profiles.emplace(fifthAtMultiples, collected(fifthAtMultiples));
    const Profile& profile = profiles.at(fifthAtMultiples);
    const ReviewCollector collector(profile.database, profile.feeds, 0s, kPage);
    std::size_t requests = 0;
    int pass = 0;
    for (auto _ : state) {
        const std::size_t before = profile.feeds->requests();
        benchmark::DoNotOptimize(collector.collect(kNow + std::chrono::hours(++pass)));
        requests = profile.feeds->requests() - before;
    }
    state.counters["feeds"] = kApps * kStorefronts;
    state.counters["feedsAtMultiples"] = static_cast<double>(profile.atMultiples);
    state.counters["requests"] = static_cast<double>(requests);
}

BENCHMARK_CAPTURE(quietPass, usualMix, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(quietPass, fifthAtMultiples, true)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
