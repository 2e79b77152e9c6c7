#pragma once

#include "OstrelKit/base/Url.h"

#include <cstddef>
#include <optional>

namespace ostrel {

// Roots of every outside service, passed into each client so tests can aim them at fakes or
// loopback servers.
struct ServiceEndpoints {
    Url appStore{"https://itunes.apple.com"};              // search and lookup
    Url searchHints{"https://search.itunes.apple.com"};    // search-field completions
    Url oauth{"https://appleid.apple.com"};                // Search Ads token host (also the JWT audience)
    Url searchAds{"https://api.searchads.apple.com/api/v5"};
    Url appleAds{"https://api.ads.apple.com/v1"};          // Apple Ads API version 1 (keyword popularity)
    Url revenueCat{"https://api.revenuecat.com"};          // the API root: the client adds "/v2/…"
    Url appStoreConnect{"https://api.appstoreconnect.apple.com"}; // request paths begin with "v1/"
    // The reviews the customer-review feed puts on every page but a feed's last. A page with fewer
    // is a feed's last; a feed's pages may show more, which then counts. 0: not known, learnt from
    // the pages alone (tests page by smaller numbers).
    std::size_t reviewFeedPage = 50;
    // The community service has no default host: without one, nothing is sent and community
    // lookups return nothing. A build may supply one with -DOSTREL_COMMUNITY_URL="https://…".
    std::optional<Url> community = defaultCommunity();

    static std::optional<Url> defaultCommunity()
    {
#ifdef OSTREL_COMMUNITY_URL
        return Url(OSTREL_COMMUNITY_URL);
#else
        return std::nullopt;
#endif
    }
};

} // namespace ostrel
