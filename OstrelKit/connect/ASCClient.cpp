/*
 * Implements the App Store Connect client's request plumbing. Every get or patch signs a fresh
 * bearer token from the stored credentials and the clock, sends it through the shared HttpClient,
 * and turns an ITunesError into an ASCError that carries only the status and its hint. resource
 * builds paths under "v1" from the base URL. customProductPages pages through the product-page
 * list, following next links only on the API's own origin and stopping at a request cap.
 */
#include "OstrelKit/connect/ASCClient.h"

#include "OstrelKit/connect/ASCError.h"
#include "OstrelKit/connect/ASCToken.h"
#include "OstrelKit/connect/detail/ASCResources.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/net/PagedReadBudget.h"
#include "OstrelKit/secrets/JWTEncoding.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace ostrel {

namespace {

// token() is called for every request, so each 900-second token only has to outlast the one
// request it signs.
constexpr std::chrono::seconds kTokenLifetime{900};

// The largest page App Store Connect serves, and how many pages of product pages are read at most
// (an app has a few dozen; the cap only ends a next link that never stops).
constexpr int kProductPageLimit = 200;
// At 200 rows a page, 20 requests read up to 4000 product pages before the list is marked partial.
constexpr int kMaxProductPageRequests = 20;

// The service's answer body is dropped: the user gets the sentence for the status.
template <typename Request>
auto mappingStatus(Request&& request)
{
    // Only ITunesError is caught, so transport failures, cancellation and signing errors leave
    // unchanged.
    try {
        return request();
    } catch (const ITunesError& error) {
        // The status is kept so callers can branch on it. The text is the fixed hint rather than
        // anything the server sent.
        throw ASCError(error.status(), ASCClient::hint(error.status()));
    }
}

} // namespace

ASCClient::ASCClient(ASCCredentials credentials, std::shared_ptr<HttpClient> http, Url baseURL, Clock now)
    : m_credentials(std::move(credentials)), m_http(std::move(http)), m_baseURL(std::move(baseURL)),
      m_now(std::move(now))
{
}

// Each segment is appended on its own after "v1"; for example, resource({"apps", "123"}) gives
// <base>/v1/apps/123.
Url ASCClient::resource(std::initializer_list<std::string_view> segments) const
{
    Url url = m_baseURL.appendingPathSegment("v1");
    for (const std::string_view segment : segments)
        url = url.appendingPathSegment(segment);
    return url;
}

std::string ASCClient::token() const
{
    // The clock is read here, once per token, so each request's token starts at the time it is
    // built.
    return ASCToken::make(m_credentials, m_now(), kTokenLifetime);
}

Bytes ASCClient::get(const Url& url, std::stop_token stop) const
{
    // The token is built before the HttpClient is called, so a key that cannot sign fails before
    // any bytes are sent.
    const Headers headers{bearerAuthorization(token()), {"Accept", "application/json"}};
    return mappingStatus([&] { return m_http->get(url, headers, stop); });
}

void ASCClient::patch(const std::string& type, const std::string& id, const Attributes& attributes,
                      std::stop_token stop) const
{
    const Url url = resource({type, id});
    // The JSON:API object repeats the type and id from the path next to the attributes being
    // changed.
    nlohmann::json data = nlohmann::json::object();
    data["type"] = type;
    data["id"] = id;
    data["attributes"] = attributes;
    // Wrapped in a top-level "data" member.
    const Bytes body = sortedCompactJSON({{"data", data}});

    const Headers headers{
        bearerAuthorization(token()),
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
    };
    // The answer body is discarded; success means only that nothing was thrown.
    mappingStatus([&] { return m_http->patch(url, headers, body, stop); });
}

std::string ASCClient::hint(int status)
{
    // Any status without its own case, such as 500, gets the generic text "App Store Connect
    // returned HTTP 500.".
    switch (status) {
    case 401:
        return "App Store Connect rejected the key. Check the Issuer ID, Key ID, and .p8 file.";
    case 403:
        return "This key's role isn't allowed to do that. Use a key with App Manager or Marketing access.";
    case 404:
        return "App not found for this account. Is the app on this App Store Connect team?";
    case 409:
        return "App Store Connect refused the edit. The version may no longer be editable, or a field is over its "
               "limit.";
    case 422:
        return "App Store Connect rejected the values. Check the character limits and try again.";
    default:
        return "App Store Connect returned HTTP " + std::to_string(status) + ".";
    }
}

// The body is dropped; the check succeeds exactly when get does not throw.
void ASCClient::validate(std::int64_t appAppleID, std::stop_token stop) const
{
    get(resource({"apps", std::to_string(appAppleID)}), stop);
}

CPPPageList ASCClient::customProductPages(std::int64_t appAppleID, std::stop_token stop) const
{
    using Pages = ASCRows<ASCCustomProductPageAttributes>;
    // Captured once to judge every next link. When the base URL has no origin, any next link ends
    // the list as partial.
    const std::optional<std::string> apiOrigin = m_baseURL.origin();
    // One budget spans all pages, so the reply sizes add up across requests rather than being
    // checked per page.
    PagedReadBudget budget;
    CPPPageList list;
    Url page = resource({"apps", std::to_string(appAppleID), "appCustomProductPages"})
                   .withQuery({{"limit", std::to_string(kProductPageLimit)}});
    // request counts from 1, so reaching kMaxProductPageRequests means that many pages have
    // already been fetched.
    for (int request = 1;; ++request) {
        const Bytes reply = get(page, stop);
        budget.count(reply.size());
        const std::optional<std::string> nextPage = Pages::forEachOnPage(reply, [&](Pages::Row&& row) {
            // A page with no visible attribute is treated as visible.
            list.pages.push_back({std::move(row.id), std::move(row.attributes.name),
                                  row.attributes.visible.value_or(true), std::move(row.attributes.url)});
        });
        // A missing or empty next link means the last page was read, and the list is returned with
        // its completeness untouched.
        if (!nextPage || nextPage->empty())
            return list;

        // The signed token travels with every request, so a next page elsewhere is not asked for;
        // the list is then known to be partial, as it is when the cap is reached.
        std::optional<Url> next = page.resolving(*nextPage);
        // The next link loses any fragment: the text is cut at the first '#', and kept whole when
        // there is none.
        if (next)
            next = Url(next->text().substr(0, next->text().find('#')));
        // The cap is checked after the page is used, so the rows of the 20th page are kept even
        // though no 21st is fetched.
        if (request == kMaxProductPageRequests || !next || !apiOrigin || next->origin() != apiOrigin) {
            list.complete = false;
            return list;
        }
        page = std::move(*next);
    }
}

} // namespace ostrel
