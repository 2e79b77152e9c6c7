/*
 * Builds JsonDocument values by handing the bytes to json::detail::readTree, which fills the tree
 * and the table of number texts. The number readers then turn a JSON number into Decimal through
 * that text. Streaming wraps the caller's callback so each entry arrives as a document that
 * borrows its node.
 */
#include "OstrelKit/base/JsonDocument.h"

#include "OstrelKit/base/detail/JsonTreeReader.h"

#include <stdexcept>

namespace ostrel {

namespace {

using json::Json;

// Thrown for a value of another JSON kind; the message names `what` but never the value.
[[noreturn]] void notANumber(std::string_view what)
{
    throw DecodingError("The reply could not be read: " + std::string(what) + " is not a number.");
}

} // namespace

JsonDocument JsonDocument::parse(std::string_view bytes)
{
    return read(bytes, nullptr);
}

JsonDocument JsonDocument::parseStreamingList(std::string_view bytes, std::initializer_list<std::string_view> listPath,
                                              const std::function<void(const JsonDocument& entry)>& entry)
{
    // Each entry gets a document that owns nothing. m_root points at the parser's node, which is
    // valid only during the call. The swap moves that entry's number texts out of `texts` and
    // leaves it with the view's empty table.
    const json::detail::StreamedList list{{listPath.begin(), listPath.end()},
                                          [&entry](const Json& value, json::detail::NumberTexts* texts) {
                                              JsonDocument view;
                                              view.m_root = &value;
                                              view.m_numberTexts.swap(*texts);
                                              entry(view);
                                          }};
    return read(bytes, &list);
}

JsonDocument JsonDocument::read(std::string_view bytes, const json::detail::StreamedList* list)
{
    JsonDocument document;
    // On the heap before reading, so the addresses the texts are noted under hold.
    auto root = std::make_unique<Json>();
    json::detail::readTree(bytes, *root, &document.m_numberTexts, list);
    // m_owned keeps the tree alive; readers go through m_root, so whole documents and streamed
    // entries read the same way.
    document.m_root = root.get();
    document.m_owned = std::move(root);
    return document;
}

std::string JsonDocument::numberText(const Json& number, std::string_view what) const
{
    // Integers are exact in the tree, so their digits are rebuilt. Unsigned is tested first
    // because a value above the int64 range is stored only as unsigned.
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    if (!number.is_number_float())
        notANumber(what);
    // A float reached through a copy, or a node of another document, has no entry in the table.
    const auto it = m_numberTexts.find(&number);
    if (it == m_numberTexts.end())
        throw std::logic_error("JsonDocument::numberText: the value is not a node of this document");
    return it->second;
}

Decimal JsonDocument::asDecimal(const Json& number, std::string_view what) const
{
    const auto value = Decimal::parse(numberText(number, what));
    if (!value) // a JSON number always matches the decimal grammar; only one beyond Decimal's bounds fails
        throw DecodingError("The reply could not be read: " + std::string(what) + " is out of range.");
    return *value;
}

Decimal JsonDocument::requiredDecimal(const Json& object, const char* key) const
{
    // The key doubles as `what` in any error.
    return asDecimal(json::member(object, key), key);
}

std::optional<Decimal> JsonDocument::optionalDecimal(const Json& object, const char* key) const
{
    const Json* value = json::optionalMember(object, key);
    // A missing or null member gives nullopt; a present non-number still throws.
    return value ? std::optional(asDecimal(*value, key)) : std::nullopt;
}

} // namespace ostrel
