/*
 * Builds and caches SQLite benchmark databases filled with deterministic data. buildCachedFile
 * seeds into a per-process temporary file through seed, which writes apps, keywords, rank
 * snapshots and popularity rows and then calls seedSearchAds for the daily ads, search term and
 * revenue rows; the finished file is then renamed to a name built from the version and shape.
 * Every value comes from hashOf or arithmetic over loop indices, so a shape seeds the same content
 * on each build. BenchDatabase::path memoises the file per shape under a mutex, open keeps one
 * AppDatabase per file, and copyTo gives writing benchmarks their own copy.
 */
#include "bench/support/BenchDatabase.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseQueue.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#ifndef OSTREL_BENCH_CACHE_DIR
#error "OSTREL_BENCH_CACHE_DIR names the folder that keeps the seeded database"
#endif

namespace ostrel::bench {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 72,000 s is 20 hours between two checks of the same keyword.
constexpr auto kCheckInterval = 72000s;
constexpr int kApps = 1 + BenchDatabase::kCompetitors;
constexpr std::array<const char*, 20> kWords{"photo",  "Video",  "notes", "timer", "budget", "habit",  "sleep",
                                              "Recipe", "travel", "maps",  "scan",  "music",  "yoga",   "Weather",
                                              "chess",  "vpn",    "fonts", "diary", "Widget", "tracker"};

// Scrambles all 64 bits with three xor-shift steps and two multiplies, so neighbouring inputs give
// unrelated outputs.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Nests mix over the three inputs with different multipliers, so swapping arguments or changing
// any one of them gives a different hash; callers pass a small constant as `a` to keep separate
// streams apart.
std::uint64_t hashOf(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    return mix(a * 1'000'003 + mix(b * 10'007 + mix(c)));
}

std::string ownText(int index)
{
    // The index picks the word by index % 20 and the number by index / 20, so distinct indices
    // give distinct texts; ownText(23) is "timer 001".
    return fmt::format("{} {:03}", kWords[static_cast<std::size_t>(index) % kWords.size()], index / 20);
}

std::string poolText(int index)
{
    // Same split as ownText but unpadded, and with "app", so pool texts never equal own texts;
    // poolText(45) is "habit app 2".
    return fmt::format("{} app {}", kWords[static_cast<std::size_t>(index) % kWords.size()], index / 20);
}

void removeDatabaseFiles(const fs::path& path)
{
    // The base file plus SQLite's -wal and -shm side files; missing files are not an error.
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path.string() + suffix, ignored);
}

std::string money(std::uint64_t h)
{
    // Units from h % 5 and cents from h / 5 % 100, so amounts stay below 5.00; money(1234) is
    // "4.46".
    return fmt::format("{}.{:02}", h % 5, h / 5 % 100);
}

// Search Ads rows as daily collection appends them: day by day, organisation by organisation.
void seedSearchAds(Database& db, const BenchShape& shape)
{
    // An existing account row for that ID is left as is instead of failing the insert.
    db.execute("INSERT OR IGNORE INTO asaAccount (orgID) VALUES (?)", BenchDatabase::kOtherOrgID);
    Statement metric = db.prepare(
        "INSERT INTO keywordMetricDay (orgID, appID, campaignID, keywordText, storefront, day, spend, taps, installs, "
        "matchType, activeAd, suggestedBidMax) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement term = db.prepare("INSERT INTO searchTermDay (orgID, appID, campaignID, text, storefront, day, taps, "
                                "installs, spend) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement revenue = db.prepare("INSERT INTO revenueDay (appID, day, revenue, payingUsers) VALUES (?, ?, ?, ?)");
    // Each statement is reset after running so its next bindAll starts from a fresh execution.
    const auto run = [](Statement& statement) {
        statement.execute();
        statement.reset();
    };
    for (int d = 1; d <= BenchDatabase::kAdsDays; ++d) {
        const std::string day = utcDaysAgo(d, BenchDatabase::kNow);
        for (int o = 0; o < 2; ++o) {
            const std::int64_t orgID = o == 0 ? BenchDatabase::kOrgID : BenchDatabase::kOtherOrgID;
            // Campaign IDs are 1001–1005 in the first organisation and 2001–2005 in the second.
            const std::int64_t firstCampaign = 1001 + 1000 * o;
            // Each own keyword with ads in an exact and a broad campaign. Own keyword k is text k / 2
            // in "us" (even k) or "gb" (odd k).
            for (int k = 0; k < shape.adsKeywords; ++k) {
                for (int m = 0; m < 2; ++m) {
                    // Salts 11–14 give each organisation and match type its own value stream for
                    // the same keyword and day.
                    const std::uint64_t h = hashOf(static_cast<std::uint64_t>(11 + o * 2 + m), static_cast<std::uint64_t>(k),
                                                   static_cast<std::uint64_t>(d));
                    const int taps = static_cast<int>(h % 20);
                    const int installs = k % 17 == 0 ? 0 : taps / 3; // some keywords never convert
                    const bool exact = m == 0;
                    // Exact and broad rows fall in adjacent campaigns: for k = 4, exact goes to
                    // 1005 and broad to 1001. A bid suggestion is only set on exact rows with k %
                    // 3 != 0, and every tenth keyword has no active ad.
                    metric.bindAll(orgID, BenchDatabase::kOwnAppID, firstCampaign + (k + m) % BenchDatabase::kCampaigns,
                                   ownText(k / 2), k % 2 ? "gb" : "us", day, money(h / 20), taps, installs,
                                   exact ? "EXACT" : "BROAD", k % 10 != 9,
                                   exact && k % 3 ? std::optional<std::string>(money(h / 7)) : std::nullopt);
                    run(metric);
                }
            }
            // Keywords of the campaigns that the user does not track.
            for (int u = 0; u < shape.untrackedAdsKeywords; ++u) {
                const std::uint64_t h = hashOf(static_cast<std::uint64_t>(17 + o), static_cast<std::uint64_t>(u),
                                               static_cast<std::uint64_t>(d));
                const int taps = static_cast<int>(h % 10);
                metric.bindAll(orgID, BenchDatabase::kOwnAppID, firstCampaign + u % BenchDatabase::kCampaigns,
                               fmt::format("{} extra {}", kWords[static_cast<std::size_t>(u) % kWords.size()], u / 20),
                               u % 2 ? "gb" : "us", day, money(h / 10), taps, taps / 4, "BROAD", true, nullptr);
                run(metric);
            }
            for (int c = 0; c < BenchDatabase::kCampaigns; ++c) {
                // One rollup row per campaign, marked by the "__campaign__" text and "*"
                // storefront, with no match type.
                metric.bindAll(orgID, BenchDatabase::kOwnAppID, firstCampaign + c, "__campaign__", "*", day,
                               fmt::format("{}.{:02}", 900 + c * 30 + d % 7, d % 100), 2000 + c, 600 + c, nullptr, false,
                               nullptr);
                run(metric);
            }
            // Search terms: the own keywords without ads rows, and terms nobody tracks.
            for (int t = 0; t < BenchDatabase::kSearchTermsPerDay; ++t) {
                const std::uint64_t h = hashOf(static_cast<std::uint64_t>(23 + o), static_cast<std::uint64_t>(t),
                                               static_cast<std::uint64_t>(d));
                // Search terms continue the own-keyword numbering after the ads keywords. For
                // kBusy, k runs from 1,800 upward, so terms t < 200 take the texts of own keywords
                // 1,800–1,999 and the other 300 are untracked.
                const int k = shape.adsKeywords + t;
                const bool tracked = k < 2 * shape.keywordTexts;
                const std::string text =
                    tracked ? ownText(k / 2)
                            : fmt::format("{} term {}", kWords[static_cast<std::size_t>(t) % kWords.size()], t);
                term.bindAll(orgID, BenchDatabase::kOwnAppID, firstCampaign + t % BenchDatabase::kCampaigns,
                             lowercased(text), (tracked ? k : t) % 2 ? "gb" : "us", day, 1 + static_cast<int>(h % 9),
                             static_cast<int>(h % 4), money(h / 9));
                run(term);
            }
        }
        // Revenue is written once per day, after both organisations, because it is keyed by app
        // and day only.
        revenue.bindAll(BenchDatabase::kOwnAppID, day, fmt::format("{}.{:02}", 1500 + d % 400, d * 7 % 100), 30 + d % 11);
        run(revenue);
    }
}

void seed(Database& db, const BenchShape& shape)
{
    // The Search Ads tables' keys take rows in another order than they arrive; a big cache keeps
    // seeding quick.
    db.executeScript("PRAGMA cache_size = -524288");
    for (int a = 0; a < kApps; ++a)
        db.execute("INSERT INTO trackedApp (id, appStoreID, name, isMine) VALUES (?, ?, ?, ?)",
                   BenchDatabase::kOwnAppID + a, 900'000'000 + a, a == 0 ? std::string("Own App") : fmt::format("Competitor {}", a),
                   a == 0);

    // Keywords in insertion order; their position picks their check times and ranks.
    std::vector<std::int64_t> keywords;
    Statement keyword = db.prepare("INSERT INTO keyword (appID, text, storefront, difficulty, popularity, relevance) "
                                   "VALUES (?, ?, ?, ?, ?, ?)");
    auto addKeyword = [&](std::int64_t appID, const std::string& text, const char* storefront) {
        // The hash salt is the keyword's position, so it also sets difficulty 1–10, popularity
        // 1–5, and relevance 1–5, which is left null when h / 50 % 4 is 0 (about a quarter of
        // keywords).
        const std::uint64_t h = hashOf(static_cast<std::uint64_t>(appID), keywords.size(), 0);
        keyword.bindAll(appID, text, storefront, static_cast<int>(h % 10) + 1, static_cast<int>(h / 10 % 5) + 1,
                        h / 50 % 4 ? std::optional<int>(static_cast<int>(h / 200 % 5) + 1) : std::nullopt);
        keyword.execute();
        keyword.reset();
        keywords.push_back(db.lastInsertRowID());
    };
    // Own keywords come first, with text t at positions 2t ("us") and 2t + 1 ("gb"). Ads row k
    // therefore matches keyword position k, and the popularity loop below only covers own
    // keywords.
    for (int t = 0; t < shape.keywordTexts; ++t)
        for (const char* storefront : {"us", "gb"})
            addKeyword(BenchDatabase::kOwnAppID, ownText(t), storefront);
    for (int c = 0; c < BenchDatabase::kCompetitors; ++c) {
        for (int j = 0; j < BenchDatabase::kCompetitorKeywordTexts; ++j) {
            // About half the texts the own app tracks too; the rest from a pool of 60 shared ones.
            const std::string text
                = j < 12 ? ownText((c * 97 + j * 13) % shape.keywordTexts) : poolText((c * 7 + j - 12) % 60);
            for (const char* storefront : {"us", "gb"})
                addKeyword(BenchDatabase::kFirstCompetitorID + c, text, storefront);
        }
    }

    // Snapshots in time order, as collection writes them; the lookup index is built once afterwards,
    // which is what makes seeding quick.
    const std::string indexSQL =
        db.fetchOne<std::string>("SELECT sql FROM sqlite_master WHERE name = 'rankSnapshot_lookup'").value();
    db.execute("DROP INDEX rankSnapshot_lookup");
    Statement snapshot = db.prepare("INSERT INTO rankSnapshot (keywordID, appID, rank, fetchedAt) VALUES (?, ?, ?, ?)");
    for (int check = 0; check < shape.checks; ++check) {
        for (std::size_t k = 0; k < keywords.size(); ++k) {
            // The keywords' last checks are spread over the 40 hours before now.
            const auto offset = std::chrono::seconds(static_cast<std::int64_t>(k * 7919 % 1000) * 144);
            // The last check (check = checks − 1) lands at kNow − offset, and each earlier one is
            // 72,000 s before it. For kBusy, check 0 is 199 intervals, about 166 days, further
            // back.
            const TimePoint at = BenchDatabase::kNow - offset - (shape.checks - 1 - check) * kCheckInterval;
            const std::string fetchedAt = formatDatabaseDateTime(at);
            // Every keyword gets a snapshot for all eleven apps, not only the app that tracks it.
            for (int a = 0; a < kApps; ++a) {
                // A rank holds for four checks, then steps; about one in eight is off the results.
                const int value = static_cast<int>(hashOf(k, static_cast<std::uint64_t>(a), check / 4) % 230) + 1;
                snapshot.bind(1, keywords[k]);
                snapshot.bind(2, BenchDatabase::kOwnAppID + a);
                if (value <= 200)
                    snapshot.bind(3, value);
                else
                    snapshot.bind(3, nullptr);
                snapshot.bind(4, fetchedAt);
                snapshot.execute();
                snapshot.reset();
            }
        }
    }
    db.executeScript(indexSQL);

    selectASAOrg(db, BenchDatabase::kOrgID);
    Statement popularity = db.prepare("INSERT INTO keywordPopularity (orgID, keywordID, popularity) VALUES (?, ?, ?)");
    for (int k = 0; k < 2 * shape.keywordTexts; ++k) {
        popularity.bindAll(BenchDatabase::kOrgID, keywords[static_cast<std::size_t>(k)],
                           static_cast<int>(hashOf(7, static_cast<std::uint64_t>(k), 0) % 5) + 1);
        popularity.execute();
        popularity.reset();
    }

    seedSearchAds(db, shape);
}

std::string fileName(const BenchShape& shape)
{
    // kBusy gives "bench-v3-2000kw-200checks-1800ads-1955untracked.sqlite"; the keyword count is 2
    // × keywordTexts.
    return fmt::format("bench-v{}-{}kw-{}checks-{}ads-{}untracked.sqlite", BenchDatabase::kVersion,
                       2 * shape.keywordTexts, shape.checks, shape.adsKeywords, shape.untrackedAdsKeywords);
}

fs::path buildCachedFile(const BenchShape& shape)
{
    const fs::path folder = OSTREL_BENCH_CACHE_DIR;
    const fs::path path = folder / fileName(shape);
    if (fs::exists(path))
        return path;

    fs::create_directories(folder);
    // Files of other versions are of no further use; other shapes of this one are kept.
    const std::string current = fmt::format("bench-v{}-", BenchDatabase::kVersion);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only names starting with "bench-v" are touched, so seeding files and other contents of
        // the folder stay.
        if (name.starts_with("bench-v") && !name.starts_with(current))
            fs::remove(entry.path());
    }

    // The process ID keeps simultaneous seeding processes from writing the same file. The final
    // name only appears after the rename, once the file is complete.
    const fs::path seeding = folder / fmt::format("seeding-{}.sqlite", ::getpid());
    removeDatabaseFiles(seeding);
    std::fprintf(stderr, "Seeding the benchmark database %s (once) …\n", path.c_str());
    const auto started = std::chrono::steady_clock::now();
    {
        AppDatabase database(DatabaseQueue::open(seeding));
        database.write([&](Database& db) { seed(db, shape); });
    } // closing checkpoints the journal into the file
    fs::rename(seeding, path);
    // After the rename only leftover -wal or -shm files can remain under the seeding name.
    removeDatabaseFiles(seeding);
    std::fprintf(stderr, "Seeded in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return path;
}

} // namespace

const std::filesystem::path& BenchDatabase::path(const BenchShape& shape)
{
    static std::mutex mutex;
    static std::map<std::string, fs::path> built;
    // The lock is held while a missing file is seeded, so concurrent callers in this process wait
    // and the file is seeded once. Map nodes never move, so the returned reference stays valid.
    std::lock_guard lock(mutex);
    auto found = built.find(fileName(shape));
    if (found == built.end())
        found = built.emplace(fileName(shape), buildCachedFile(shape)).first;
    return found->second;
}

AppDatabase BenchDatabase::open(const BenchShape& shape)
{
    static std::mutex mutex;
    static std::map<std::string, AppDatabase> opened;
    // path takes its own lock before this function's lock is taken, so seeding never runs under
    // this mutex.
    const fs::path& file = path(shape);
    std::lock_guard lock(mutex);
    auto found = opened.find(file.string());
    if (found == opened.end())
        found = opened.emplace(file.string(), AppDatabase(DatabaseQueue::open(file))).first;
    return found->second;
}

AppDatabase BenchDatabase::copyTo(const std::filesystem::path& destination, const BenchShape& shape)
{
    // copy_file fails on an existing target by default, and stale -wal or -shm files would
    // otherwise be applied to the new copy.
    removeDatabaseFiles(destination);
    fs::copy_file(path(shape), destination);
    return AppDatabase(DatabaseQueue::open(destination));
}

ScratchFolder::ScratchFolder(const std::string& name)
    : m_path(fs::temp_directory_path() / ("tessik-bench-" + name + "-" + std::to_string(::getpid())))
{
    // Clears whatever a previous run with the same name and process ID left behind.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(m_path, ignored);
}

} // namespace ostrel::bench
