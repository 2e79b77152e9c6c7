/*
 * Decodes RevenueCat replies into projects, apps and overview metrics. Each decoder streams its
 * list item by item through a callback that checks and appends one record. It then checks what is
 * left of the tree and reads the scalar members beside the list. Overview metrics each arrive as
 * their own JsonDocument, because exact decimals are read against the document holding them.
 */
#include "OstrelKit/revenue/RevenueCatModels.h"

#include "OstrelKit/base/Json.h"
#include "OstrelKit/base/JsonDocument.h"
#include "OstrelKit/revenue/RevenueCatJSON.h"

namespace ostrel {

namespace {

using json::Json;

// The reply's top-level object.
const Json& topLevel(const JsonDocument& document)
{
    return json::object(document.root(), "the reply");
}

// An optional list member; absent or null counts as empty.
const Json* optionalList(const Json& object, const char* key)
{
    const Json* list = json::optionalMember(object, key);
    // A streamed list is left empty in the tree, so this only rejects an "items" or "metrics" that
    // is no list and was never handed to the callback.
    if (list)
        json::array(*list, key);
    return list;
}

std::optional<std::string> bundleIDOf(const Json& item, const char* store)
{
    // A missing store gives no bundle id; a present one must be an object with a string bundle_id,
    // or the reply fails.
    const Json* bundle = json::optionalMember(item, store);
    if (!bundle)
        return std::nullopt;
    json::object(*bundle, store);
    return json::requiredString(*bundle, "bundle_id");
}

} // namespace

std::optional<RevenueCatOverviewMetric> RevenueCatOverview::metric(const std::string& id) const
{
    // Linear scan in reply order, so with duplicate ids the first wins; the match is returned as a
    // copy.
    for (const RevenueCatOverviewMetric& candidate : metrics)
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

std::optional<std::string> ProjectListEnvelope::read(const Bytes& reply, std::vector<RevenueCatProject>& projects)
{
    const Json root = json::parseStreamingList(reply, {"items"}, [&](const Json& item) {
        json::object(item, "a project");
        std::string id = json::requiredString(item, "id");
        std::string name = json::optionalString(item, "name").value_or(id);
        // Pushed as each item is read, so items decoded before a later item throws remain in the
        // caller's vector.
        projects.push_back({std::move(id), std::move(name)});
    });
    optionalList(json::object(root, "the reply"), "items");
    return json::optionalString(root, "next_page");
}

AppListEnvelope AppListEnvelope::decode(const Bytes& reply)
{
    AppListEnvelope envelope;
    const Json root = json::parseStreamingList(reply, {"items"}, [&](const Json& item) {
        json::object(item, "an app");
        RevenueCatApp app;
        app.id = json::requiredString(item, "id");
        app.type = json::requiredString(item, "type");
        // Both are decoded, so a malformed one fails the reply even when the other is used.
        auto appStore = bundleIDOf(item, "app_store");
        auto macAppStore = bundleIDOf(item, "mac_app_store");
        // With app_store {"bundle_id":"a"} and mac_app_store {"bundle_id":"b"}, bundleID is "a";
        // with neither it stays nullopt.
        app.bundleID = appStore ? std::move(appStore) : std::move(macAppStore);
        envelope.items.push_back(std::move(app));
    });
    optionalList(json::object(root, "the reply"), "items");
    return envelope;
}

RevenueCatOverview OverviewEnvelope::decode(const Bytes& reply)
{
    RevenueCatOverview overview;
    const JsonDocument document = JsonDocument::parseStreamingList(reply, {"metrics"}, [&](const JsonDocument& entry) {
        const Json& item = json::object(entry.root(), "a metric");
        RevenueCatOverviewMetric metric;
        metric.id = json::requiredString(item, "id");
        metric.name = json::optionalString(item, "name").value_or(metric.id);
        // value is required, and it is read against this entry's own document, which holds the
        // number text the decimal is taken from.
        metric.value = JSONDecimal::read(entry, json::member(item, "value"), "value").decimal;
        overview.metrics.push_back(std::move(metric));
    });
    const Json& root = topLevel(document);
    optionalList(root, "metrics");
    overview.currency = json::optionalString(root, "currency");
    return overview;
}

} // namespace ostrel
