#include "OstrelKit/base/detail/JsonTreeReader.h"

#include <utility>
#include <vector>

namespace ostrel::json::detail {

namespace {

// Builds the tree as nlohmann's own DOM builder does, refusing to open a container past the depth
// limit (returning false ends the parse at once).
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    TreeBuilder(Json& root, NumberTexts* numberTexts) : m_root(root), m_numberTexts(numberTexts) {}

    bool tooDeep() const { return m_tooDeep; }

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }

    bool number_float(number_float_t value, const string_t& text) override
    {
        Json* node = slotFor(Json(value));
        if (m_numberTexts)
            note(node, writtenText(text));
        return true;
    }

    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; } // never produced by the JSON reader

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        m_key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct OpenContainer {
        Json* node;
        // Numbers placed directly in an array: their addresses are final only once the array
        // stops growing.
        std::vector<std::pair<std::size_t, std::string>> pendingTexts;
    };

    // The lexer writes the C locale's decimal point into the token it hands over; the only
    // character of a JSON number that is not a digit, sign or exponent mark is that point.
    static std::string writtenText(const string_t& text)
    {
        std::string written = text;
        for (char& c : written) {
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E'))
                c = '.';
        }
        return written;
    }

    // A container being filled is the last one opened, and a nested one is closed before its
    // parent grows again, so the pointers in m_open stay valid. Members of objects never move.
    Json* slotFor(Json&& value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_open.back().node;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        Json& slot = container[m_key];
        if (m_numberTexts)
            forget(slot); // a repeated member name: its earlier value goes
        slot = std::move(value);
        return &slot;
    }

    // Drops the texts of a subtree that is being replaced, so the table names only nodes of the
    // final tree. Each node is dropped at most once, and the depth is bounded.
    void forget(const Json& node)
    {
        if (node.is_number_float())
            m_numberTexts->erase(&node);
        else if (node.is_structured())
            for (const Json& child : node)
                forget(child);
    }

    bool place(Json&& value)
    {
        slotFor(std::move(value));
        return true;
    }

    void note(Json* node, std::string text)
    {
        if (!m_open.empty() && m_open.back().node->is_array())
            m_open.back().pendingTexts.emplace_back(m_open.back().node->size() - 1, std::move(text));
        else
            (*m_numberTexts)[node] = std::move(text);
    }

    bool open(Json&& container)
    {
        if (m_open.size() >= kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_open.push_back({slotFor(std::move(container)), {}});
        return true;
    }

    bool close()
    {
        OpenContainer& done = m_open.back();
        for (auto& [index, text] : done.pendingTexts)
            (*m_numberTexts)[&(*done.node)[index]] = std::move(text);
        m_open.pop_back();
        return true;
    }

    Json& m_root;
    NumberTexts* m_numberTexts;
    std::vector<OpenContainer> m_open;
    std::string m_key; // member name awaiting its value
    bool m_tooDeep = false;
};

} // namespace

void readTree(std::string_view bytes, Json& root, NumberTexts* numberTexts)
{
    TreeBuilder builder(root, numberTexts);
    if (Json::sax_parse(bytes.begin(), bytes.end(), &builder))
        return;
    if (builder.tooDeep())
        throw DecodingError("The reply could not be read: it is nested too deeply.");
    throw DecodingError("The reply could not be read: it is not valid JSON.");
}

} // namespace ostrel::json::detail
