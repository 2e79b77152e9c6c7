#pragma once

#include "OstrelKit/base/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON:API envelopes of App Store Connect answers and the attributes this area reads. Unknown
// members are ignored everywhere; a required member that is missing or of the wrong kind throws
// DecodingError.
namespace ostrel::asc {

template <typename Attributes>
struct Row {
    std::string id;
    Attributes attributes;

    static Row fromJSON(const json::Json& value)
    {
        const json::Json& object = json::object(value, "a resource");
        return Row{json::requiredString(object, "id"),
                   Attributes::fromJSON(json::object(json::member(object, "attributes"), "attributes"))};
    }
};

// {"data": [row, …]}
template <typename Attributes>
std::vector<Row<Attributes>> decodeRows(std::string_view body)
{
    const json::Json reply = json::parse(body);
    const json::Json& rows = json::array(json::member(json::object(reply, "the answer"), "data"), "data");
    std::vector<Row<Attributes>> out;
    out.reserve(rows.size());
    for (const json::Json& row : rows)
        out.push_back(Row<Attributes>::fromJSON(row));
    return out;
}

// {"data": row}
template <typename Attributes>
Row<Attributes> decodeRow(std::string_view body)
{
    const json::Json reply = json::parse(body);
    return Row<Attributes>::fromJSON(json::member(json::object(reply, "the answer"), "data"));
}

struct AppInfoAttributes {
    std::optional<std::string> state;
    std::optional<std::string> appStoreState;
    static AppInfoAttributes fromJSON(const json::Json& object);
};

struct VersionAttributes {
    std::optional<std::string> appVersionState;
    std::optional<std::string> appStoreState;
    std::optional<std::string> versionString;
    static VersionAttributes fromJSON(const json::Json& object);
};

struct InfoLocalizationAttributes {
    std::string locale;
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    static InfoLocalizationAttributes fromJSON(const json::Json& object);
};

struct VersionLocalizationAttributes {
    std::string locale;
    std::optional<std::string> keywords;
    static VersionLocalizationAttributes fromJSON(const json::Json& object);
};

struct CustomProductPageAttributes {
    std::string name;
    std::optional<bool> visible;
    std::optional<std::string> url;
    static CustomProductPageAttributes fromJSON(const json::Json& object);
};

} // namespace ostrel::asc
