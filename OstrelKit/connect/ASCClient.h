#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/connect/ASCListing.h"
#include "OstrelKit/connect/ASCPushResult.h"
#include "OstrelKit/connect/CPPInfo.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/secrets/ASCCredentials.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The App Store Connect API client. Every request signs its own 15-minute token (nothing is cached,
// nothing retried); a status other than 200 becomes ASCError with the hint for that status, an
// unusable key JWTError(badPrivateKey) before anything is sent, and transport failures and
// cancellation pass through unchanged. Immutable: one client may serve several threads at once.
class ASCClient {
public:
    using Clock = std::function<TimePoint()>;
    using Attributes = std::map<std::string, std::string>;

    // baseURL is the API root, scheme and host only (ServiceEndpoints::appStoreConnect); request
    // paths begin with "v1/". `now` is read once per request and must be safe from any thread.
    ASCClient(ASCCredentials credentials, std::shared_ptr<HttpClient> http, Url baseURL,
              Clock now = [] { return std::chrono::system_clock::now(); });

    // GET of a full URL with "Authorization" and "Accept"; returns the body.
    Bytes get(const Url& url, std::stop_token stop = {}) const;

    // PATCH of "v1/<type>/<id>" (each one encoded path segment) with the JSON:API body {"data":{"attributes":…,"id":…,"type":…}},
    // compact with sorted keys. The answer's body is dropped.
    void patch(const std::string& type, const std::string& id, const Attributes& attributes,
               std::stop_token stop = {}) const;

    // The sentence shown for a failed request's status.
    static std::string hint(int status);

    // Checks that the key can see the app (GET of the app resource, body dropped).
    void validate(std::int64_t appAppleID, std::stop_token stop = {}) const;

    // The app's editable metadata per locale, sorted by locale: the first app info and the first
    // version in an editable state, their localizations merged by locale. Empty when nothing is
    // editable. The two reads run at once; when either fails, the other is stopped and the failure
    // is thrown (the app info read's, when both fail on their own).
    std::vector<ASCListing> editableListings(std::int64_t appAppleID, std::stop_token stop = {}) const;

    // Writes the push's fields to the listing's localizations, keyword field first, then reads them
    // back. Throws ASCPushError before any request when the push sets nothing or the listing lacks
    // a localization a field needs. A failing write throws its error at once; when an earlier write
    // already went through, the error is ASCPartialPushError carrying those fields, or for a
    // cancelled write ASCPartialPushCancellation (a CancellationError) carrying them. A failing
    // read-back does not fail the push: the result is then unverified.
    ASCPushResult push(const ASCMetadataPush& push, const ASCListing& listing, std::stop_token stop = {}) const;

    // The app's custom product pages in the order received, 200 to a request, following each
    // answer's next link on the API's own origin for at most 20 requests. When a next link is not
    // followed (another origin, unusable, or the cap reached) the pages read so far come back with
    // `complete` false. A failing request or answer throws, as for get(), and so do pages holding
    // more than PagedReadBudget's default together (TransportError).
    CPPPageList customProductPages(std::int64_t appAppleID, std::stop_token stop = {}) const;

private:
    struct InfoLocalization {
        std::string id;
        std::string name;
        std::string subtitle;
    };
    struct VersionLocalization {
        std::string id;
        std::string keywords;
    };

    // "v1/" and the segments, each percent-encoded as exactly one path segment: ids read from a
    // reply can neither climb nor add path levels, nor start a query.
    Url resource(std::initializer_list<std::string_view> segments) const;
    std::string token() const;
    std::map<std::string, InfoLocalization> appInfoLocalizations(std::int64_t appAppleID, std::stop_token stop) const;
    std::map<std::string, VersionLocalization> versionLocalizations(std::int64_t appAppleID,
                                                                    std::stop_token stop) const;
    ASCFieldValues readBack(const ASCMetadataPush& push, const ASCListing& listing, std::stop_token stop) const;

    ASCCredentials m_credentials;
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
    Clock m_now;
};

} // namespace ostrel
