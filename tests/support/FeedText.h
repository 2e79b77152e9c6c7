#pragma once

#include "OstrelKit/base/DateTime.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace ostrel::test {

// `time` as the customer-review feed writes a review's date: RFC 3339 in UTC, to the second
// ("2024-05-01T10:00:00Z").
inline std::string feedDate(TimePoint time)
{
    std::string text = formatDatabaseDateTime(time).substr(0, 19);
    text[10] = 'T';
    return text + "Z";
}

// `time` as the service writes its own time on a feed page: RFC 3339 in its zone, seven hours
// behind UTC ("2024-05-01T03:00:00-07:00").
inline std::string serviceDate(TimePoint time)
{
    std::string text = feedDate(time - std::chrono::hours(7));
    text.pop_back();
    return text + "-07:00";
}

// The app's own entry, as the feed has put it first on page 1, before the reviews: the app's name,
// price and maker, with an id, a title and links as a review has, but no rating, author or text.
inline nlohmann::json appOwnEntry(std::int64_t appStoreID, const std::string& name)
{
    const auto label = [](const std::string& text) { return nlohmann::json{{"label", text}}; };
    const std::string page = "https://store.example.test/app/id" + std::to_string(appStoreID);
    return {
        {"im:name", label(name)},
        {"im:image", nlohmann::json::array({{{"label", page + "/icon.png"}, {"attributes", {{"height", "53"}}}}})},
        {"summary", label("Keeps track of it all.")},
        {"im:price", {{"label", "Free"}, {"attributes", {{"amount", "0.00000"}, {"currency", "USD"}}}}},
        {"im:contentType", {{"attributes", {{"term", "Application"}, {"label", "Application"}}}}},
        {"rights", label("© 2024 Maker")},
        {"title", label(name + " - Maker")},
        {"link", {{"attributes", {{"rel", "alternate"}, {"type", "text/html"}, {"href", page}}}}},
        {"id", {{"label", page}, {"attributes", {{"im:id", std::to_string(appStoreID)}}}}},
        {"im:artist", {{"label", "Maker"}, {"attributes", {{"href", "https://store.example.test/maker"}}}}},
        {"category", {{"attributes", {{"im:id", "6007"}, {"term", "Productivity"}, {"label", "Productivity"}}}}},
        {"im:releaseDate", {{"label", "2020-01-01T00:00:00-07:00"}, {"attributes", {{"label", "January 1, 2020"}}}}},
    };
}

// A feed page holding `entries` (a list), as the service sends it: within the feed's own members,
// its "updated" the service's time `served`. Its JSON is made from XML, so a page of one review
// carries that entry as a lone object rather than a list of one, and a page without any has no
// "entry" at all.
inline std::string feedDocument(const nlohmann::json& entries, TimePoint served)
{
    const auto label = [](const std::string& text) { return nlohmann::json{{"label", text}}; };
    const auto link = [](const char* rel) {
        return nlohmann::json{{"attributes", {{"rel", rel}, {"href", "https://store.example.test/feed"}}}};
    };
    nlohmann::json feed = {
        {"author", {{"name", label("App Store")}, {"uri", label("https://store.example.test/")}}},
        {"updated", label(serviceDate(served))},
        {"rights", label("Copyright 2008")},
        {"title", label("App Store: Customer Reviews")},
        {"icon", label("https://store.example.test/favicon.ico")},
        {"link", nlohmann::json::array({link("alternate"), link("self"), link("first"), link("last"), link("next")})},
        {"id", label("https://store.example.test/feed")},
    };
    if (!entries.empty())
        feed["entry"] = entries.size() == 1 ? entries.front() : entries;
    return nlohmann::json{{"feed", feed}}.dump();
}

} // namespace ostrel::test
