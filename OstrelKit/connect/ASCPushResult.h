#pragma once

#include "OstrelKit/connect/ASCFieldDiff.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

using ASCFieldValues = std::map<ASCFieldDiff::Field, std::string>;

// What a push sent and what App Store Connect held afterwards.
struct ASCPushResult {
    ASCFieldValues intended;              // one entry per field the push set
    std::optional<ASCFieldValues> stored; // read back after the writes; absent when that failed

    // The read-back failed, so nothing is known about what was stored.
    bool unverified() const { return !stored; }
    // Fields sent whose stored value is missing or differs (canonical equivalence, case counts,
    // nothing trimmed), in field order; empty when unverified.
    std::vector<ASCFieldDiff::Field> mismatched() const;
    bool verified() const { return stored && mismatched().empty(); }

    bool operator==(const ASCPushResult&) const = default;
};

} // namespace ostrel
