#pragma once

#include "OstrelKit/base/Decimal.h"
#include "OstrelKit/net/HttpClient.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A RevenueCat project the key can see.
struct RevenueCatProject {
    std::string id;   // normally begins with "proj"
    std::string name; // the id when the API gives no name

    bool operator==(const RevenueCatProject&) const = default;
};

// An app of a RevenueCat project.
struct RevenueCatApp {
    std::string id;
    std::string type;                      // the store kind as the API names it: "app_store", "mac_app_store", …
    std::optional<std::string> bundleID{}; // the app's bundle identifier in its store

    bool operator==(const RevenueCatApp&) const = default;
};

struct RevenueCatOverviewMetric {
    std::string id;
    std::string name; // the id when the API gives no name
    Decimal value;

    bool operator==(const RevenueCatOverviewMetric&) const = default;
};

// A project's overview metrics, in reply order.
struct RevenueCatOverview {
    std::vector<RevenueCatOverviewMetric> metrics;
    std::optional<std::string> currency;

    // The first metric with this id, or nullopt.
    std::optional<RevenueCatOverviewMetric> metric(const std::string& id) const;

    bool operator==(const RevenueCatOverview&) const = default;
};

// Reply decoders. Each throws DecodingError when the reply is no JSON object, misses a required
// member or has a member of the wrong kind; members they do not name are ignored. Their lists are
// read one item at a time, never as a tree of the whole reply.

// One page of GET /v2/projects: "items" (each "id", optional "name") and an optional "next_page".
struct ProjectListEnvelope {
    // Appends the page's projects to `projects` (the id stands in for a missing name) and returns
    // its "next_page".
    static std::optional<std::string> read(const Bytes& reply, std::vector<RevenueCatProject>& projects);
};

// GET /v2/projects/{id}/apps: "items", each with "id", "type" and optional "app_store" and
// "mac_app_store" objects holding a required "bundle_id"; the App Store's bundle id wins.
struct AppListEnvelope {
    std::vector<RevenueCatApp> items;

    static AppListEnvelope decode(const Bytes& reply);
};

// GET /v2/projects/{id}/metrics/overview: optional "metrics" (each "id", optional "name", "value"
// as text or number) and optional "currency".
struct OverviewEnvelope {
    static RevenueCatOverview decode(const Bytes& reply);
};

} // namespace ostrel
