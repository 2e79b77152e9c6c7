/*
 * Queries weekly search-term popularity. searchPopularity normalises and de-duplicates terms and
 * markets, fetches one token, then posts a queryBody request per 100-term chunk, paging by offset
 * until a short page or the page cap. Each reply goes through decodeRows, which turns any
 * DecodingError from rowsOf into an empty page, so a malformed reply ends that chunk's paging
 * rather than the whole call.
 */
#include "OstrelKit/searchads/PopularityClient.h"

#include "OstrelKit/base/Json.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

namespace ostrel {

namespace {

using json::Json;

// Builds {"field":field,"operator":"IN","value":[...]}, with the values in the order the caller
// passes them.
Json inFilter(const char* field, const std::vector<std::string>& values)
{
    Json filter = Json::object();
    filter["field"] = field;
    filter["operator"] = "IN";
    filter["value"] = values;
    return filter;
}

// Both the countryOrRegion and the searchTerm filter go in one body, so every term of the chunk is
// asked for in every market for the single week given.
Json queryBody(const std::vector<std::string>& countries, const std::vector<std::string>& terms,
               const SunSatWeek& week, std::int64_t offset, int pageSize)
{
    Json timeRange = Json::object();
    timeRange["start"] = week.start;
    timeRange["end"] = week.end;
    timeRange["granularity"] = "WEEKLY_SUN_SAT";
    Json pagination = Json::object();
    pagination["offset"] = offset;
    pagination["pageSize"] = pageSize;

    Json body = Json::object();
    body["filters"] = Json::array({inFilter("countryOrRegion", countries), inFilter("searchTerm", terms)});
    body["timeRange"] = std::move(timeRange);
    body["fields"] = Json::array({"searchPopularity1to5"});
    body["pagination"] = std::move(pagination);
    return body;
}

// A missing "result" or "rows" gives no rows rather than an error. Wrong kinds throw
// DecodingError, which decodeRows absorbs.
std::vector<PopularityRow> rowsOf(const Bytes& reply)
{
    const Json envelope = json::parse(reply);
    json::object(envelope, "the reply");
    std::vector<PopularityRow> rows;
    const Json* result = json::optionalMember(envelope, "result");
    if (!result)
        return rows;
    json::object(*result, "result");
    const Json* items = json::optionalMember(*result, "rows");
    if (!items)
        return rows;
    json::array(*items, "rows");
    rows.reserve(items->size());
    for (const Json& item : *items) {
        json::object(item, "a row");
        // Every member is read first so that a wrong kind anywhere rejects the reply.
        auto term = json::optionalString(item, "searchTerm");
        auto country = json::optionalString(item, "countryOrRegion");
        const auto score = json::optionalInt64(item, "searchPopularity1to5");
        // The score is stored as an int; one beyond its range is a reply of the wrong shape.
        if (score && (*score < std::numeric_limits<int>::min() || *score > std::numeric_limits<int>::max()))
            throw DecodingError("The reply could not be read: a popularity is out of range.");
        // A row without a country is kept with an empty market; one without a term or a score is
        // dropped.
        if (term && score)
            rows.push_back({std::move(*term), country.value_or(""), static_cast<int>(*score)});
    }
    return rows;
}

} // namespace

PopularityClient::PopularityClient(AccessTokenProvider auth, std::int64_t orgID, std::shared_ptr<HttpClient> http,
                                   Url baseURL, int pageSize)
    : m_auth(std::move(auth)), m_orgID(orgID), m_http(std::move(http)), m_baseURL(std::move(baseURL)),
      m_pageSize(pageSize)
{
    if (pageSize <= 0)
        throw std::invalid_argument("The popularity page size must be greater than zero");
}

std::vector<PopularityRow> PopularityClient::decodeRows(const Bytes& reply)
{
    try {
        return rowsOf(reply);
    } catch (const DecodingError&) {
        return {};
    }
}

std::vector<PopularityRow> PopularityClient::searchPopularity(const std::vector<std::string>& terms,
                                                              const std::vector<std::string>& countries,
                                                              TimePoint now, std::stop_token stop)
{
    // std::set both removes duplicates and sorts, so chunks and request bodies follow byte order,
    // not the caller's order.
    std::set<std::string> termSet;
    for (const std::string& term : terms) {
        std::string trimmed = trimHorizontalWhitespace(term);
        if (!trimmed.empty())
            termSet.insert(std::move(trimmed));
    }
    std::set<std::string> countrySet;
    for (const std::string& country : countries) {
        std::string code = uppercased(country);
        if (!code.empty())
            countrySet.insert(std::move(code));
    }
    if (termSet.empty() || countrySet.empty())
        return {};

    const std::vector<std::string> termList(termSet.begin(), termSet.end());
    const std::vector<std::string> countryList(countrySet.begin(), countrySet.end());
    const SunSatWeek week = lastCompleteSunSatUTC(now);
    const Url url = m_baseURL.appendingPath("insights/apps/search-term-popularity/query");
    // Built once, so m_auth is called once per searchPopularity call, however many chunks and
    // pages follow.
    const Headers headers{
        bearerAuthorization(m_auth(stop)),
        {"X-AP-Context", "adAccountId=" + std::to_string(m_orgID)},
        {"Content-Type", "application/json"},
    };

    std::vector<PopularityRow> result;
    // Chunks are cut from the sorted list. Example: 250 terms give requests for terms 0–99,
    // 100–199 and 200–249.
    for (std::size_t first = 0; first < termList.size(); first += kTermsPerRequest) {
        const std::size_t last = std::min(first + kTermsPerRequest, termList.size());
        const std::vector<std::string> chunk(termList.begin() + static_cast<std::ptrdiff_t>(first),
                                             termList.begin() + static_cast<std::ptrdiff_t>(last));
        // At most one row per term and market for the one week asked for: more pages than those rows
        // fill, plus the page that shows the end, can only come from a server that never stops.
        const std::int64_t possibleRows = static_cast<std::int64_t>(chunk.size() * countryList.size());
        // Example: 100 terms, 3 markets and pageSize 50 give 300 possible rows, so at most 300/50
        // + 1 = 7 pages; the last can only confirm the end.
        const std::int64_t maxPages = possibleRows / m_pageSize + 1;
        std::int64_t offset = 0;
        for (std::int64_t page = 0; page < maxPages; ++page) {
            const Bytes reply
                = m_http->post(url, headers, queryBody(countryList, chunk, week, offset, m_pageSize).dump(), stop);
            std::vector<PopularityRow> rows = decodeRows(reply);
            // A page at least pageSize long may have more behind it. Anything shorter, including
            // an empty or undecodable reply, ends this chunk.
            const bool full = rows.size() >= static_cast<std::size_t>(m_pageSize);
            result.insert(result.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
            if (!full)
                break;
            // The offset advances only after a full page, so with pageSize 50 the offsets run 0,
            // 50, 100 and so on.
            offset += m_pageSize;
        }
    }
    return result;
}

} // namespace ostrel
