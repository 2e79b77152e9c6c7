#pragma once

#include "OstrelKit/base/Json.h"

#include <optional>
#include <string>
#include <string_view>

// The JSON:API envelopes of App Store Connect answers and the attributes this area reads. Unknown
// members are ignored everywhere; a required member that is missing, null or of the wrong kind
// throws DecodingError.
namespace ostrel {

// {"data": [row, …]}, read one row at a time: the rows go to a callback as they are read, so a wide
// list costs no tree of its own.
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

    // Hands each row to `row` (a callable taking Row&&) in the answer's order.
    template<typename OnRow>
    static void forEach(std::string_view body, OnRow&& row)
    {
        readReply(body, row);
    }

    // The same for a page of a paged list; returns "links"."next", the reference of the following
    // page, absent on the last. A "links" or "next" of the wrong kind throws, since the list's end
    // could not be told then.
    template<typename OnRow>
    static std::optional<std::string> forEachOnPage(std::string_view body, OnRow&& row)
    {
        const json::Json reply = readReply(body, row);
        if (const json::Json* links = json::optionalMember(reply, "links"))
            return json::optionalString(json::object(*links, "links"), "next");
        return std::nullopt;
    }

private:
    template<typename OnRow>
    static json::Json readReply(std::string_view body, OnRow& row)
    {
        json::Json reply
            = json::parseStreamingList(body, {"data"}, [&row](const json::Json& value) { row(Row::fromJSON(value)); });
        json::array(json::member(json::object(reply, "the answer"), "data"), "data");
        return reply;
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
