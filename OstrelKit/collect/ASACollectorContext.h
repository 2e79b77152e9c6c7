#pragma once

#include "OstrelKit/searchads/ASAReporting.h"
#include "OstrelKit/store/AppDatabase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class SecretStore;

// What the Search Ads collectors of one app share in a pass: built once, handed to the metrics
// collector and the search-term miner alike.
struct ASACollectorContext {
    AppDatabase db;
    // The report source.
    std::shared_ptr<ASAReporting> client;
    // The app's campaigns.
    std::vector<std::int64_t> campaignIDs;
    // Stamped on every row and compared by the organisation guard.
    std::int64_t orgID = 0;
    // The organisation guard's store; null leaves writes unguarded.
    std::shared_ptr<SecretStore> secrets;
};

} // namespace ostrel
