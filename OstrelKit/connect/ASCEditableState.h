#pragma once

#include <set>
#include <string>

namespace ostrel {

// The states in which App Store Connect still lets a resource's localizations be edited. Sets are
// ordered, so iterating gives the texts in ascending order.
struct ASCEditableState {
    ASCEditableState() = delete;

    static inline const std::set<std::string> appInfo{
        "PREPARE_FOR_SUBMISSION", "DEVELOPER_REJECTED", "REJECTED", "WAITING_FOR_REVIEW"};

    static inline const std::set<std::string> version{
        "PREPARE_FOR_SUBMISSION", "DEVELOPER_REJECTED", "REJECTED",
        "METADATA_REJECTED",      "WAITING_FOR_REVIEW", "INVALID_BINARY"};
};

} // namespace ostrel
