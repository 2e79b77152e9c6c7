#pragma once

#include "OstrelKit/base/Json.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The one reader behind json::parse and JsonDocument::parse.
namespace ostrel::json::detail {

// The written text of each non-integer number of a tree, by the address of its node.
using NumberTexts = std::unordered_map<const Json*, std::string>;

// A list that is handed over entry by entry instead of kept in the tree: the one reached from the
// top-level object through the member names of `path`. `entry` receives each entry once it is
// read, with the texts of its numbers when they are noted (else nullptr); the entry and its texts
// are dropped afterwards.
struct StreamedList {
    std::vector<std::string> path;
    std::function<void(const Json& entry, NumberTexts* numberTexts)> entry;
};

// Reads one JSON value into `root` in a single SAX pass; throws DecodingError (whose text never
// quotes the input) when the bytes are not one JSON value. The pass stops at the first array or
// object nested deeper than kMaxDepth, before anything past it is read or built. A repeated member
// name keeps its last value. With `numberTexts`, every non-integer number's text is noted under
// its node's final address (so `root` must stay where it is); the work stays linear in the input.
//
// With `streamed`, a list at its path is left empty in the tree and its entries go to its callback
// as they are read; exceptions of the callback end the pass and pass through. A member of that path
// that occurs again after the list was read makes the bytes unreadable, since the entries already
// handed over cannot be taken back.
void readTree(std::string_view bytes, Json& root, NumberTexts* numberTexts, const StreamedList* streamed = nullptr);

} // namespace ostrel::json::detail
