#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/searchads/ASAReporting.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Hands out a Search Ads access token, blocking until it has one; throws what the token request
// threw. An ASAAuth serves as one: [auth](std::stop_token stop) { return auth->accessToken(stop); }
using AccessTokenProvider = std::function<std::string(std::stop_token)>;

// The Search Ads API version 5 reads. Each call asks for a token, sends one request (no retry) and
// reads only the first page of the reply: at most 1000 rows, highest spend first, for the
// reports and targeting keywords. A reply without the list gives an empty list; a reply of the
// wrong shape throws DecodingError; token, status and transport errors pass through unchanged.
// Immutable and safe to use from several threads at once (as far as the token source is).
class ASAClient final : public ASAReporting {
public:
    // baseURL is the API root ending in "/api/v5" (ServiceEndpoints::searchAds). Checks nothing,
    // requests nothing.
    ASAClient(AccessTokenProvider auth, std::int64_t orgID, std::shared_ptr<HttpClient> http, Url baseURL);

    std::vector<ReportRow> keywordReport(std::int64_t campaignID, const std::string& startDate,
                                         const std::string& endDate, std::stop_token stop = {}) override;
    std::vector<TargetingKeyword> targetingKeywords(std::int64_t campaignID, std::stop_token stop = {}) override;
    std::vector<Campaign> campaigns(std::stop_token stop = {}) override;
    std::vector<ReportRow> searchTermsReport(std::int64_t campaignID, const std::string& startDate,
                                             const std::string& endDate, std::stop_token stop = {}) override;
    std::vector<ReportRow> campaignReport(const std::string& startDate, const std::string& endDate,
                                          std::stop_token stop = {}) override;

private:
    Headers headers(const std::string& token, bool jsonBody) const;
    Bytes post(const std::string& path, const nlohmann::json& body, std::stop_token stop) const;
    std::vector<ReportRow> report(const std::string& path, const nlohmann::json& body, std::stop_token stop) const;

    AccessTokenProvider m_auth;
    std::int64_t m_orgID;
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

} // namespace ostrel
