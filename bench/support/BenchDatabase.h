#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/AppDatabase.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

// Seeded databases for the benchmarks, shaped like a busy user's file. The default shape (kBusy):
//
//   - app 1 is the own app, with 2,000 keywords: 1,000 texts, each in "us" and "gb"; popularity,
//     relevance and difficulty set on every one;
//   - apps 2 … 11 are ten competitors, each tracking 50 keywords: 25 texts in both markets, about
//     half of them also tracked by the own app, the rest drawn from a shared pool so that
//     competitors overlap;
//   - every keyword has 200 checks (5.5 months), one per 72,000 s ending within 40 hours before
//     kNow, and every check wrote one snapshot per tracked app: 5.5 million rank snapshots, about
//     one in eight without a rank, ranks stepping every few checks;
//   - organisation kOrgID is selected and has a popularity row for every own keyword;
//   - 90 days (the 90 days before kNow) of Search Ads rows of the own app in two organisations,
//     kOrgID and kOtherOrgID, about a million keyword rows in all: each day and organisation, the
//     first 1,800 own keywords in an exact and a broad campaign, 1,955 keywords that no keyword row
//     tracks, the five campaigns' rollup rows, and kSearchTermsPerDay search terms (the remaining
//     own keywords, lower-cased, and untracked terms);
//   - 90 days of revenue of the own app.
//
// The other shapes change the history's length (kOneMonth, kYear) or the keywords and their ads
// rows (kLarge: 5,000 own keywords, 3 months). Each file is built on first use and kept in the
// build folder under a name holding kVersion and the shape, so later runs reuse it. Change kVersion
// whenever the seeding changes. Benchmarks only read a file; one that writes works on a copy
// (copyTo).
namespace ostrel::bench {

// How much one seeded file holds.
struct BenchShape {
    int keywordTexts; // own texts, each in "us" and "gb"
    int checks; // per keyword, one per 72,000 s
    int adsKeywords; // own keywords with ads rows, in both organisations
    int untrackedAdsKeywords; // per day and organisation
};

class BenchDatabase {
public:
    static constexpr int kVersion = 3;

    static constexpr BenchShape kBusy{1000, 200, 1800, 1955}; // 2,000 keywords, 5.5 months
    static constexpr BenchShape kOneMonth{1000, 36, 1800, 1955}; // 2,000 keywords, 1 month
    static constexpr BenchShape kYear{1000, 438, 1800, 1955}; // 2,000 keywords, 12 months
    static constexpr BenchShape kLarge{2500, 110, 4500, 6255}; // 5,000 keywords, 3 months
    // The shapes by number, for benchmark arguments: 0 one month, 1 busy, 2 year, 3 large.
    static constexpr std::array<BenchShape, 4> kShapes{kOneMonth, kBusy, kYear, kLarge};
    static const BenchShape& shape(std::int64_t number) { return kShapes.at(static_cast<std::size_t>(number)); }

    static constexpr std::int64_t kOwnAppID = 1;
    static constexpr std::int64_t kFirstCompetitorID = 2;
    static constexpr int kCompetitors = 10;
    static constexpr int kCompetitorKeywordTexts = 25; // per competitor, each in both markets
    static constexpr int kSearchTermsPerDay = 500;     // per organisation
    static constexpr int kAdsDays = 90;
    static constexpr int kCampaigns = 5;               // per organisation
    static constexpr std::int64_t kOrgID = 42;         // selected
    static constexpr std::int64_t kOtherOrgID = 43;
    static inline const TimePoint kNow = makeUTC(2025, 6, 30, 12);

    // The cached file of a shape, seeded first when missing (which takes a while; it says so on
    // stderr).
    static const std::filesystem::path& path(const BenchShape& shape = kBusy);
    // The cached file, opened once per process and shared from then on: a benchmark function runs
    // several times, and each new connection first faults in the pages of its memory map, which a
    // running program pays once. Only for reading.
    static AppDatabase open(const BenchShape& shape = kBusy);
    // A private copy of the file at `destination` (replaced when present), opened.
    static AppDatabase copyTo(const std::filesystem::path& destination, const BenchShape& shape = kBusy);
};

// A folder of this process's own under the temporary directory, "tessik-bench-<name>-<pid>", made
// empty on construction and removed with everything in it on destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace ostrel::bench
