#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/searchads/ASAClient.h"
#include "OstrelKit/searchads/ASAPopularityReporting.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// The keyword-popularity query of the Apple Ads API version 1
// (POST insights/apps/search-term-popularity/query below the root).
//
// Terms go 100 to a request, each request with every market; each chunk of terms is paged at
// `pageSize` rows while pages come back full. A chunk can hold at most one row per term and
// market, so it is never asked for more pages than that many rows fill (plus the one that shows the
// end): a server that keeps answering full pages cannot keep the call going for ever.
// Immutable; safe to use from several threads at once (as far as the token source is).
class PopularityClient final : public ASAPopularityReporting {
public:
    static constexpr std::size_t kTermsPerRequest = 100;

    // baseURL is the API root whose path is "/v1" (ServiceEndpoints::appleAds). A pageSize of zero
    // or less could never end a chunk and throws std::invalid_argument. Requests nothing.
    PopularityClient(AccessTokenProvider auth, std::int64_t orgID, std::shared_ptr<HttpClient> http, Url baseURL,
                     int pageSize);

    // Terms are trimmed of blanks and tabs at both ends, markets upper-cased; empty ones and
    // duplicates are dropped. With no term or no market left, returns nothing without fetching a
    // token. Otherwise one token serves every request. Token, transport and status errors (and
    // CancellationError) end the whole call; rows of earlier pages are dropped then.
    std::vector<PopularityRow> searchPopularity(const std::vector<std::string>& terms,
                                                const std::vector<std::string>& countries, TimePoint now,
                                                std::stop_token stop = {}) override;

    // The usable rows of one reply, in reply order: rows without "searchTerm" or
    // "searchPopularity1to5" are skipped. A reply that is not JSON or has a member of the wrong
    // kind anywhere (a score beyond the range of int included) gives no rows. Never throws.
    static std::vector<PopularityRow> decodeRows(const Bytes& reply);

    int pageSize() const { return m_pageSize; }

private:
    AccessTokenProvider m_auth;
    std::int64_t m_orgID;
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
    int m_pageSize;
};

} // namespace ostrel
