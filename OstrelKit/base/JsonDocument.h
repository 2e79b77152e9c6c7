#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/base/Json.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel::json::detail {
struct StreamedList;
} // namespace ostrel::json::detail

namespace ostrel {

// A parsed JSON reply that remembers how each of its numbers was written, so that a money figure
// sent as a JSON number reaches Decimal from the reply's own text and never through a double.
//
// The tree is an ordinary nlohmann value (numbers stay numbers, so the strict readers of Json.h
// work unchanged and a string is still not a number). Beside it sits a table from the address of
// each non-integer number in the tree to its text as written; integers need no table, their value
// is exact. The tree is immutable and lives on the heap, so those addresses hold for the life of
// the document, moves included. A copy of a node loses the link: read numbers through references
// into root().
class JsonDocument {
public:
    // Throws DecodingError (whose text never quotes the input) when the bytes are not one valid
    // JSON value or nest deeper than json::kMaxDepth. A number beyond the range of a double is
    // rejected as invalid JSON.
    static JsonDocument parse(std::string_view bytes);

    // Parses like parse(), with the list at `listPath` read entry by entry as
    // json::parseStreamingList does: `entry` gets a document whose root is one entry, valid only
    // during the call.
    static JsonDocument parseStreamingList(std::string_view bytes, std::initializer_list<std::string_view> listPath,
                                           const std::function<void(const JsonDocument& entry)>& entry);

    const json::Json& root() const { return *m_root; }

    // The number's text as written in the reply ("0.10", "1E-7", "123456789012345678901");
    // integers as their decimal digits. Throws DecodingError when the value is not a number.
    std::string numberText(const json::Json& number, std::string_view what) const;

    // The exact value of a JSON number; throws DecodingError when the value is not a number.
    Decimal asDecimal(const json::Json& number, std::string_view what) const;
    // A member that must be a JSON number.
    Decimal requiredDecimal(const json::Json& object, const char* key) const;
    // A member that may be missing or null; present, it must be a JSON number.
    std::optional<Decimal> optionalDecimal(const json::Json& object, const char* key) const;

private:
    JsonDocument() = default;
    static JsonDocument read(std::string_view bytes, const json::detail::StreamedList* list);

    std::unique_ptr<const json::Json> m_owned; // absent for an entry handed over while streaming
    const json::Json* m_root = nullptr;
    std::unordered_map<const json::Json*, std::string> m_numberTexts;
};

} // namespace ostrel
