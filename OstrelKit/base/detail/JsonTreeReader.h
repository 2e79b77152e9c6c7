#pragma once

#include "OstrelKit/base/Json.h"

#include <string>
#include <string_view>
#include <unordered_map>

// The one reader behind json::parse and JsonDocument::parse.
namespace ostrel::json::detail {

// The written text of each non-integer number of a tree, by the address of its node.
using NumberTexts = std::unordered_map<const Json*, std::string>;

// Reads one JSON value into `root` in a single SAX pass; throws DecodingError (whose text never
// quotes the input) when the bytes are not one JSON value. The pass stops at the first array or
// object nested deeper than kMaxDepth, before anything past it is read or built. A repeated member
// name keeps its last value. With `numberTexts`, every non-integer number's text is noted under
// its node's final address (so `root` must stay where it is); the work stays linear in the input.
void readTree(std::string_view bytes, Json& root, NumberTexts* numberTexts);

} // namespace ostrel::json::detail
