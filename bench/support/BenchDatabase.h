#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/store/AppDatabase.h"

#include <cstdint>
#include <filesystem>
#include <string>

// One seeded database for the benchmarks, shaped like a busy user's file:
//
//   - app 1 is the own app, with 2,000 keywords: kKeywordTexts texts, each in "us" and "gb";
//     popularity, relevance and difficulty set on every one;
//   - apps 2 … 11 are ten competitors, each tracking 50 keywords: 25 texts in both markets, about
//     half of them also tracked by the own app, the rest drawn from a shared pool so that
//     competitors overlap;
//   - every keyword has 200 checks, one per 72,000 s ending within 40 hours before kNow, and every
//     check wrote one snapshot per tracked app: 5.5 million rank snapshots, about one in eight
//     without a rank, ranks stepping every few checks;
//   - organisation kOrgID is selected and has a popularity row for every own keyword;
//   - 90 days (the 90 days before kNow) of Search Ads rows of the own app in two organisations,
//     kOrgID and kOtherOrgID, about a million keyword rows in all: each day and organisation, the
//     first kAdsKeywords own keywords in an exact and a broad campaign, kUntrackedAdsKeywords
//     keywords that no keyword row tracks, the five campaigns' rollup rows, and kSearchTermsPerDay
//     search terms (the remaining own keywords, lower-cased, and untracked terms);
//   - 90 days of revenue of the own app.
//
// The file is built on first use and kept in the build folder under a name holding kVersion, so
// later runs reuse it. Change kVersion whenever the seeding changes. Benchmarks only read it; one
// that writes works on a copy (copyTo).
namespace ostrel::bench {

class BenchDatabase {
public:
    static constexpr int kVersion = 2;

    static constexpr std::int64_t kOwnAppID = 1;
    static constexpr std::int64_t kFirstCompetitorID = 2;
    static constexpr int kCompetitors = 10;
    static constexpr int kKeywordTexts = 1000;          // own texts, each in both markets
    static constexpr int kCompetitorKeywordTexts = 25;  // per competitor, each in both markets
    static constexpr int kChecks = 200;
    static constexpr int kAdsKeywords = 1800;          // own keywords with ads rows, in both organisations
    static constexpr int kUntrackedAdsKeywords = 1955; // per day and organisation
    static constexpr int kSearchTermsPerDay = 500;     // per organisation
    static constexpr int kAdsDays = 90;
    static constexpr int kCampaigns = 5;               // per organisation
    static constexpr std::int64_t kOrgID = 42;         // selected
    static constexpr std::int64_t kOtherOrgID = 43;
    static inline const TimePoint kNow = makeUTC(2025, 6, 30, 12);

    // The cached file, seeded first when missing (which takes a while; it says so on stderr).
    static const std::filesystem::path& path();
    // The cached file, opened.
    static AppDatabase open();
    // A private copy of the file at `destination` (replaced when present), opened.
    static AppDatabase copyTo(const std::filesystem::path& destination);
};

} // namespace ostrel::bench
