#pragma once

#include "OstrelKit/base/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON:API envelopes of App Store Connect answers and the attributes this area reads. Unknown
// members are ignored everywhere; a required member that is missing, null or of the wrong kind
// throws DecodingError.
namespace ostrel {

// {"data": [row, …]}
template <typename Attributes>
struct ASCRows {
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

    std::vector<Row> data;
    // "links"."next" of a paged list: the reference of the following page, absent on the last.
    std::optional<std::string> next;

    static ASCRows decode(std::string_view body) { return decodeReply(json::parse(body)); }

    // Also reads the next-page link; a "links" or "next" of the wrong kind throws, since the
    // list's end could not be told then.
    static ASCRows decodePage(std::string_view body)
    {
        const json::Json reply = json::parse(body);
        ASCRows out = decodeReply(reply);
        if (const json::Json* links = json::optionalMember(reply, "links"))
            out.next = json::optionalString(json::object(*links, "links"), "next");
        return out;
    }

private:
    static ASCRows decodeReply(const json::Json& reply)
    {
        const json::Json& rows = json::array(json::member(json::object(reply, "the answer"), "data"), "data");
        ASCRows out;
        out.data.reserve(rows.size());
        for (const json::Json& row : rows)
            out.data.push_back(Row::fromJSON(row));
        return out;
    }
};

// {"data": row}
template <typename Attributes>
struct ASCRow {
    typename ASCRows<Attributes>::Row data;

    static ASCRow decode(std::string_view body)
    {
        const json::Json reply = json::parse(body);
        return ASCRow{ASCRows<Attributes>::Row::fromJSON(json::member(json::object(reply, "the answer"), "data"))};
    }
};

struct ASCAppInfoAttributes {
    std::optional<std::string> state;
    std::optional<std::string> appStoreState;
    static ASCAppInfoAttributes fromJSON(const json::Json& object);
};

struct ASCVersionAttributes {
    std::optional<std::string> appVersionState;
    std::optional<std::string> appStoreState;
    std::optional<std::string> versionString;
    static ASCVersionAttributes fromJSON(const json::Json& object);
};

struct ASCInfoLocalizationAttributes {
    std::string locale;
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    static ASCInfoLocalizationAttributes fromJSON(const json::Json& object);
};

struct ASCVersionLocalizationAttributes {
    std::string locale;
    std::optional<std::string> keywords;
    static ASCVersionLocalizationAttributes fromJSON(const json::Json& object);
};

struct ASCCustomProductPageAttributes {
    std::string name;
    std::optional<bool> visible;
    std::optional<std::string> url;
    static ASCCustomProductPageAttributes fromJSON(const json::Json& object);
};

} // namespace ostrel
