/*
 * Builds Search Ads requests and decodes their replies. Each report fills a shared body (date
 * range, spend-ordered selector, first 1000 rows) with its own grouping and totals flags. report()
 * then posts it with a fresh token and walks data, reportingDataResponse, row. Listings read their
 * list from the top-level "data". Every reply must parse as a JSON object, and each item becomes a
 * record through its type's fromJSON.
 */
#include "OstrelKit/searchads/ASAClient.h"

#include "OstrelKit/base/Json.h"

#include <string_view>
#include <utility>

namespace ostrel {

namespace {

using json::Json;

Json pagination()
{
    // Offset 0 with limit 1000 asks for the first page only; no later page is ever requested, so
    // rows past 1000 are not read.
    Json page = Json::object();
    page["offset"] = 0;
    page["limit"] = 1000;
    return page;
}

// Rows ordered by spend, highest first, so the one page read holds the rows that matter most.
Json selector()
{
    Json order = Json::object();
    order["field"] = "localSpend";
    order["sortOrder"] = "DESCENDING";
    Json value = Json::object();
    value["orderBy"] = Json::array({order});
    value["pagination"] = pagination();
    return value;
}

Json reportBody(const std::string& startDate, const std::string& endDate)
{
    Json body = Json::object();
    body["startTime"] = startDate;
    body["endTime"] = endDate;
    body["selector"] = selector();
    body["returnGrandTotals"] = false;
    return body;
}

// A level of an envelope: absent (missing or null) ends the way to the list; present, it must be
// an object.
const Json* level(const Json& object, const char* key)
{
    // Throws when the level is present but no object, so a malformed envelope fails instead of
    // reading as empty.
    const Json* value = json::optionalMember(object, key);
    return value ? &json::object(*value, key) : nullptr;
}

template <typename Record>
std::vector<Record> list(const Json* container, const char* key)
{
    std::vector<Record> records;
    // A null container (a missing level above), a missing key and a null value all give an empty
    // list; a present value that is no array throws.
    const Json* items = container ? json::optionalMember(*container, key) : nullptr;
    if (!items)
        return records;
    json::array(*items, key);
    records.reserve(items->size());
    for (const Json& item : *items)
        records.push_back(Record::fromJSON(item));
    return records;
}

Json envelope(const Bytes& body)
{
    Json reply = json::parse(body);
    json::object(reply, "the reply");
    return reply;
}

} // namespace

ASAClient::ASAClient(AccessTokenProvider auth, std::int64_t orgID, std::shared_ptr<HttpClient> http, Url baseURL)
    : m_auth(std::move(auth)), m_orgID(orgID), m_http(std::move(http)), m_baseURL(std::move(baseURL))
{
}

Headers ASAClient::headers(const std::string& token, bool jsonBody) const
{
    // Every request carries the bearer token and the organization id, e.g. "orgId=42" for org 42.
    Headers headers{
        bearerAuthorization(token),
        {"X-AP-Context", "orgId=" + std::to_string(m_orgID)},
    };
    // Only requests with a JSON body get a Content-Type; the GET for campaigns has none.
    if (jsonBody)
        headers.emplace("Content-Type", "application/json");
    return headers;
}

Bytes ASAClient::post(const std::string& path, const Json& body, std::stop_token stop) const
{
    const Url url = m_baseURL.appendingPath(path);
    // A token is asked for on each request, after the URL is built; its errors pass through before
    // anything is sent.
    const std::string token = m_auth(stop);
    return m_http->post(url, headers(token, true), body.dump(), stop);
}

std::vector<ReportRow> ASAClient::report(const std::string& path, const Json& body, std::stop_token stop) const
{
    const Json reply = envelope(post(path, body, stop));
    const Json* data = level(reply, "data");
    // A missing level leaves a null pointer, which list() turns into an empty result.
    const Json* response = data ? level(*data, "reportingDataResponse") : nullptr;
    return list<ReportRow>(response, "row");
}

std::vector<ReportRow> ASAClient::keywordReport(std::int64_t campaignID, const std::string& startDate,
                                                const std::string& endDate, std::stop_token stop)
{
    Json body = reportBody(startDate, endDate);
    // Daily rows per country or region, keeping records without metrics.
    body["granularity"] = "DAILY";
    body["groupBy"] = Json::array({"countryOrRegion"});
    body["returnRowTotals"] = true;
    body["returnRecordsWithNoMetrics"] = true;
    return report("reports/campaigns/" + std::to_string(campaignID) + "/keywords", body, stop);
}

std::vector<ReportRow> ASAClient::searchTermsReport(std::int64_t campaignID, const std::string& startDate,
                                                    const std::string& endDate, std::stop_token stop)
{
    Json body = reportBody(startDate, endDate);
    // Unlike the other reports, records without metrics are left out here.
    body["timeZone"] = "ORTZ";
    body["groupBy"] = Json::array({"countryOrRegion"});
    body["returnRecordsWithNoMetrics"] = false;
    // One day comes as row totals; a range as its daily steps.
    if (startDate == endDate)
        body["returnRowTotals"] = true;
    else
        body["granularity"] = "DAILY";
    return report("reports/campaigns/" + std::to_string(campaignID) + "/searchterms", body, stop);
}

std::vector<ReportRow> ASAClient::campaignReport(const std::string& startDate, const std::string& endDate,
                                                 std::stop_token stop)
{
    Json body = reportBody(startDate, endDate);
    // Unlike the keyword report, no groupBy is sent.
    body["granularity"] = "DAILY";
    body["returnRowTotals"] = true;
    body["returnRecordsWithNoMetrics"] = true;
    return report("reports/campaigns", body, stop);
}

std::vector<TargetingKeyword> ASAClient::targetingKeywords(std::int64_t campaignID, std::stop_token stop)
{
    // The body holds only pagination; no orderBy is sent for this listing.
    Json body = Json::object();
    body["pagination"] = pagination();
    const Json reply
        = envelope(post("campaigns/" + std::to_string(campaignID) + "/adgroups/targetingkeywords/find", body, stop));
    return list<TargetingKeyword>(&reply, "data");
}

std::vector<Campaign> ASAClient::campaigns(std::stop_token stop)
{
    // A plain GET without body or pagination; the list sits under the reply's top-level "data".
    const Url url = m_baseURL.appendingPath("campaigns");
    const std::string token = m_auth(stop);
    const Json reply = envelope(m_http->get(url, headers(token, false), stop));
    return list<Campaign>(&reply, "data");
}

} // namespace ostrel
