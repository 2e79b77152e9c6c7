#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/searchads/ASAPopularityReporting.h"
#include "OstrelKit/store/AppDatabase.h"

#include <cstdint>
#include <memory>
#include <stop_token>

namespace ostrel {

class SecretStore;

// Fetches Apple's popularity of every tracked keyword text in every tracked market and stores it
// twice: in the keyword's own popularity column (the latest pass, whatever its organisation) and
// as one KeywordPopularity row per keyword and organisation.
class PopularityCollector {
public:
    // `secrets` may be null: then writes are not guarded by the stored organisation.
    PopularityCollector(AppDatabase db, std::shared_ptr<ASAPopularityReporting> client, std::int64_t orgID,
                        std::shared_ptr<SecretStore> secrets);

    // One pass: reads the distinct (text, storefront) pairs of all keywords, asks the client for
    // every text in every market, keeps the highest score per lower-cased term and market, and
    // writes them in one transaction. Returns the number of keyword rows whose popularity was set.
    //
    // Without keywords nothing is sent (0). The client's errors (CancellationError included) and
    // database errors are thrown, and then nothing of the pass is stored. When the stored
    // credentials cannot be read, are absent or name another organisation at write time, nothing
    // is written and the result is 0, without an error.
    std::int64_t collect(TimePoint now, std::stop_token stop = {});

private:
    AppDatabase m_db;
    std::shared_ptr<ASAPopularityReporting> m_client;
    std::int64_t m_orgID;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace ostrel
