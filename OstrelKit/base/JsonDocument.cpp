#include "OstrelKit/base/JsonDocument.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

using json::Json;

// One step from a container to a child: a member name or an element index.
struct Step {
    bool isKey = false;
    std::string key;
    std::size_t index = 0;
};
using Path = std::vector<Step>;

// Builds the tree as nlohmann's own DOM builder does (a repeated member name keeps its last value)
// and notes the path and text of every non-integer number on the way. Addresses are taken only
// once the tree is complete, since arrays move their elements while they grow.
class Builder final : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::vector<std::pair<Path, std::string>> numberTexts;

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }

    bool number_float(number_float_t value, const string_t& text) override
    {
        // The lexer writes the C locale's decimal point into the token it hands over; the only
        // character of a JSON number that is not a digit, sign or exponent mark is that point.
        std::string written = text;
        for (char& c : written) {
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E'))
                c = '.';
        }
        Path path = m_path;
        if (!m_open.empty())
            path.push_back(stepHere());
        numberTexts.emplace_back(std::move(path), std::move(written));
        return place(Json(value));
    }

    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; } // never produced by the JSON reader

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        m_key = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    Step stepHere() const
    {
        const Json& container = *m_open.back();
        if (container.is_array())
            return Step{false, {}, container.size()};
        return Step{true, m_key, 0};
    }

    Json* slotFor(Json&& value)
    {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& container = *m_open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        Json& slot = container[m_key];
        slot = std::move(value);
        return &slot;
    }

    bool place(Json&& value)
    {
        slotFor(std::move(value));
        return true;
    }

    bool open(Json&& container)
    {
        if (!m_open.empty())
            m_path.push_back(stepHere());
        m_open.push_back(slotFor(std::move(container)));
        return true;
    }

    bool close()
    {
        if (m_open.size() > 1)
            m_path.pop_back();
        m_open.pop_back();
        return true;
    }

    std::vector<Json*> m_open; // containers being filled; a nested one is done before its parent grows
    Path m_path;               // path from the root to m_open.back()
    std::string m_key;         // member name awaiting its value
};

const Json* resolve(const Json& root, const Path& path)
{
    const Json* node = &root;
    for (const Step& step : path) {
        if (step.isKey) {
            if (!node->is_object())
                return nullptr;
            const auto it = node->find(step.key);
            if (it == node->end())
                return nullptr;
            node = &*it;
        } else {
            if (!node->is_array() || step.index >= node->size())
                return nullptr;
            node = &(*node)[step.index];
        }
    }
    return node;
}

[[noreturn]] void notANumber(std::string_view what)
{
    throw DecodingError("The reply could not be read: " + std::string(what) + " is not a number.");
}

} // namespace

JsonDocument JsonDocument::parse(std::string_view bytes)
{
    Builder builder;
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder))
        throw DecodingError("The reply could not be read: it is not valid JSON.");

    JsonDocument document;
    auto root = std::make_unique<const Json>(std::move(builder.root));
    // In document order, so a repeated member's last number wins, as it does in the tree.
    for (auto& [path, text] : builder.numberTexts) {
        const Json* node = resolve(*root, path);
        if (node && node->is_number_float())
            document.m_numberTexts[node] = std::move(text);
    }
    document.m_root = std::move(root);
    return document;
}

std::string JsonDocument::numberText(const Json& number, std::string_view what) const
{
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    if (!number.is_number_float())
        notANumber(what);
    const auto it = m_numberTexts.find(&number);
    if (it == m_numberTexts.end())
        throw std::logic_error("JsonDocument::numberText: the value is not a node of this document");
    return it->second;
}

Decimal JsonDocument::asDecimal(const Json& number, std::string_view what) const
{
    const auto value = Decimal::parse(numberText(number, what));
    if (!value) // a JSON number always matches the decimal grammar; only an exponent beyond its bound fails
        throw DecodingError("The reply could not be read: " + std::string(what) + " is out of range.");
    return *value;
}

Decimal JsonDocument::requiredDecimal(const Json& object, const char* key) const
{
    return asDecimal(json::member(object, key), key);
}

std::optional<Decimal> JsonDocument::optionalDecimal(const Json& object, const char* key) const
{
    const Json* value = json::optionalMember(object, key);
    return value ? std::optional(asDecimal(*value, key)) : std::nullopt;
}

} // namespace ostrel
