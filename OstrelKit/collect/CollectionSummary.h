#pragma once

#include <cstdint>

namespace ostrel {

// The outcome of one collector run: items stored and items that failed.
struct CollectionSummary {
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    bool operator==(const CollectionSummary&) const = default;
};

} // namespace ostrel
