#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/connect/ASCListing.h"
#include "OstrelKit/connect/ASCPushResult.h"
#include "OstrelKit/store/MetadataPushLog.h"

#include <cstdint>
#include <vector>

namespace ostrel {

class Database;

// The log rows of one push, not yet inserted, in field order: one per field the push sent, with
// the listing's value before the push and the value read back (the value sent where the read-back
// failed or lacks the field). Insert them in order in one write, `at` taken inside that write.
std::vector<MetadataPushLog> metadataPushLogRows(std::int64_t appID, const ASCListing& listing,
                                                 const ASCPushResult& result, TimePoint at);

// The rows of the app's newest push (every row sharing the newest pushedAt, whatever the locale),
// in id order; empty when the app has none. Inside a read or write; throws DatabaseError.
std::vector<MetadataPushLog> lastMetadataPush(Database& db, std::int64_t appID);

// The push that writes back each logged field's previous value (a later row of a field wins;
// unknown keys are ignored). The rows' locale is not consulted: the caller picks the listing. A
// restore goes through the normal push and log, so restoring it again undoes the restore.
ASCMetadataPush restorePush(const std::vector<MetadataPushLog>& rows);

} // namespace ostrel
