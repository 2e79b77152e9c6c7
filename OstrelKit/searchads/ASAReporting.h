#pragma once

#include "OstrelKit/searchads/ASAModels.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// The reads of an organisation's Search Ads data. Collectors hold this interface, never the
// concrete client, so tests substitute their own. Days are "yyyy-MM-dd" texts, passed through
// unchanged. Every read blocks and may throw; a stop request ends it with CancellationError.
class ASAReporting {
public:
    virtual ~ASAReporting() = default;

    virtual std::vector<ReportRow> keywordReport(std::int64_t campaignID, const std::string& startDate,
                                                 const std::string& endDate, std::stop_token stop = {})
        = 0;
    virtual std::vector<TargetingKeyword> targetingKeywords(std::int64_t campaignID, std::stop_token stop = {}) = 0;
    virtual std::vector<Campaign> campaigns(std::stop_token stop = {}) = 0;

    // A source without search terms or campaign totals reports none: these send nothing.
    virtual std::vector<ReportRow> searchTermsReport(std::int64_t /*campaignID*/, const std::string& /*startDate*/,
                                                     const std::string& /*endDate*/, std::stop_token /*stop*/ = {})
    {
        return {};
    }
    virtual std::vector<ReportRow> campaignReport(const std::string& /*startDate*/, const std::string& /*endDate*/,
                                                  std::stop_token /*stop*/ = {})
    {
        return {};
    }
};

} // namespace ostrel
