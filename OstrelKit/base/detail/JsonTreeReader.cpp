#include "OstrelKit/base/detail/JsonTreeReader.h"

#include <utility>
#include <vector>

namespace ostrel::json::detail {

namespace {

// Builds the tree as nlohmann's own DOM builder does, refusing to open a container past the depth
// limit (returning false ends the parse at once).
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    TreeBuilder(Json& root, NumberTexts* numberTexts, const StreamedList* streamed)
        : m_root(root), m_numberTexts(numberTexts), m_streamed(streamed)
    {
    }

    bool tooDeep() const { return m_tooDeep; }
    bool repeatedList() const { return m_repeatedList; }

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }

    bool number_float(number_float_t value, const string_t& text) override
    {
        Json* node = slotFor(Json(value));
        if (!node)
            return false;
        if (m_numberTexts)
            note(node, writtenText(text));
        deliverIfEntry(node);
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
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct OpenContainer {
        Json* node;
        // Numbers placed directly in an array: their addresses are final only once the array
        // stops growing.
        std::vector<std::pair<std::size_t, std::string>> pendingTexts;
        // An object reached from the top through the streamed list's path so far.
        bool onPath = false;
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

    // Whether the next value is an entry of the streamed list.
    bool placingEntry() const { return m_listLevel != kNone && m_open.size() == m_listLevel + 1; }

    // Whether the containers open now lie inside an entry of the streamed list.
    bool insideEntry() const { return m_listLevel != kNone && m_open.size() > m_listLevel + 1; }

    // Where the texts of numbers placed now go.
    NumberTexts* textsHere() { return insideEntry() || placingEntry() ? &m_entryTexts : m_numberTexts; }

    // Whether the member being placed in the innermost open object continues the streamed list's
    // path.
    bool placingOnPath() const
    {
        const OpenContainer& parent = m_open.back();
        const std::size_t level = m_open.size() - 1;
        return parent.onPath && parent.node->is_object() && level < m_streamed->path.size()
            && m_key == m_streamed->path[level];
    }

    // A container being filled is the last one opened, and a nested one is closed before its
    // parent grows again, so the pointers in m_open stay valid. Members of objects never move.
    // nullptr when the value may not be placed (a streamed list's path met again).
    Json* slotFor(Json&& value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        if (placingEntry()) {
            m_entry = std::move(value);
            return &m_entry;
        }
        Json& container = *m_open.back().node;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        if (m_listRead && placingOnPath()) {
            m_repeatedList = true;
            return nullptr;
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
            textsHere()->erase(&node);
        else if (node.is_structured())
            for (const Json& child : node)
                forget(child);
    }

    bool place(Json&& value)
    {
        Json* node = slotFor(std::move(value));
        if (!node)
            return false;
        deliverIfEntry(node);
        return true;
    }

    void note(Json* node, std::string text)
    {
        NumberTexts& texts = *textsHere();
        if (node != &m_entry && !m_open.empty() && m_open.back().node->is_array())
            m_open.back().pendingTexts.emplace_back(m_open.back().node->size() - 1, std::move(text));
        else
            texts[node] = std::move(text);
    }

    // Hands a finished entry of the streamed list over and drops it.
    void deliverIfEntry(const Json* node)
    {
        if (node != &m_entry || !placingEntry())
            return;
        m_streamed->entry(m_entry, m_numberTexts ? &m_entryTexts : nullptr);
        m_entry = Json();
        m_entryTexts.clear();
    }

    bool open(Json&& container)
    {
        if (m_open.size() >= kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        bool onPath = false;
        bool isList = false;
        if (m_streamed && !m_streamed->path.empty()) {
            if (m_open.empty())
                onPath = container.is_object();
            else if (placingOnPath())
                onPath
                    = m_open.size() < m_streamed->path.size() ? container.is_object() : (isList = container.is_array());
        }
        Json* node = slotFor(std::move(container));
        if (!node)
            return false;
        if (isList) {
            m_listLevel = m_open.size();
            m_listRead = true;
            onPath = false;
        }
        m_open.push_back({node, {}, onPath});
        return true;
    }

    bool close()
    {
        OpenContainer& done = m_open.back();
        if (m_numberTexts) {
            NumberTexts& texts = *textsHere();
            for (auto& [index, text] : done.pendingTexts)
                texts[&(*done.node)[index]] = std::move(text);
        }
        const Json* node = done.node;
        m_open.pop_back();
        if (m_open.size() == m_listLevel)
            m_listLevel = kNone; // the streamed list itself ended
        else
            deliverIfEntry(node);
        return true;
    }

    Json& m_root;
    NumberTexts* m_numberTexts;
    const StreamedList* m_streamed;
    std::vector<OpenContainer> m_open;
    std::string m_key; // member name awaiting its value
    bool m_tooDeep = false;
    // The streamed list: its level in m_open while it is open, whether it was met, and whether its
    // path came again after that.
    std::size_t m_listLevel = kNone;
    bool m_listRead = false;
    bool m_repeatedList = false;
    // The entry being read, and the texts of its numbers.
    Json m_entry;
    NumberTexts m_entryTexts;
};

} // namespace

void readTree(std::string_view bytes, Json& root, NumberTexts* numberTexts, const StreamedList* streamed)
{
    TreeBuilder builder(root, numberTexts, streamed);
    if (Json::sax_parse(bytes.begin(), bytes.end(), &builder))
        return;
    if (builder.tooDeep())
        throw DecodingError("The reply could not be read: it is nested too deeply.");
    if (builder.repeatedList())
        throw DecodingError("The reply could not be read: it gives its list twice.");
    throw DecodingError("The reply could not be read: it is not valid JSON.");
}

} // namespace ostrel::json::detail
