#pragma once

#include "OstrelKit/analysis/Verdict.h"
#include "OstrelKit/base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Database;

// A keyword whose verdict changed into one that asks the user to act.
struct VerdictFlip {
    std::string keywordText;             // as stored
    std::optional<std::string> previous; // the verdict key stored before the change
    Verdict verdict = Verdict::ok;       // the new verdict, always actionable

    bool operator==(const VerdictFlip&) const = default;
};

// Recomputes the app's verdicts (advisorRows() with the default thresholds) and stores each
// keyword's verdict key in keyword.lastVerdict where it differs. Returns, in advisor-row order, the
// keywords whose stored key changed into an actionable verdict: a keyword's first verdict and a
// change into ok or collecting are stored silently. A run over unchanged data writes nothing.
//
// Runs inside the caller's write and throws its DatabaseError; the caller's transaction then rolls
// every stored key back, so the next run compares against the old keys again.
std::vector<VerdictFlip> verdictFlips(Database& db, std::int64_t appID, TimePoint now);

// The number of the app's keywords whose current verdict is actionable. Inside the caller's read
// (or write); writes nothing. Throws the database's error.
int actionableCount(Database& db, std::int64_t appID, TimePoint now);

} // namespace ostrel
