#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Apple's numeric store-front id of a storefront code (exact match, letter case included), or the
// "us" id 143441 for any code outside the table.
std::int64_t appleStorefrontID(std::string_view storefront);

// Completions the App Store search field offers for a term in one storefront.
class SearchHintsClient {
public:
    explicit SearchHintsClient(std::shared_ptr<HttpClient> http, Url baseURL = ServiceEndpoints{}.searchHints);

    // The completion texts in reply order. Throws the transport's errors; a reply that is not the
    // expected property list gives an empty list.
    std::vector<std::string> hints(std::string_view term, std::string_view storefront,
                                   std::stop_token stop = {}) const;

    // The "term" texts of the "hints" dictionaries of an XML or binary property list; empty for
    // anything else. Never throws.
    static std::vector<std::string> parse(std::string_view body);

private:
    std::shared_ptr<HttpClient> m_http;
    Url m_baseURL;
};

// The candidates unchanged, then hints of each candidate in order, lower-cased (full Unicode) and
// trimmed of space characters and tabs, skipping empty ones and any already seen (candidates count
// as seen in lower case), until the list holds `cap` entries.
std::vector<std::string> expandCandidates(const std::vector<std::string>& candidates,
                                          const std::map<std::string, std::vector<std::string>>& hints, int cap);

} // namespace ostrel
