#pragma once

#include "OstrelKit/connect/CPPInfo.h"

#include <cstdint>

namespace ostrel {

class Database;

// Mirrors the app's custom product pages just fetched into "cppPage", inside the caller's write:
// upserts every fetched page (pages that stay keep their keywords' assignments) and, only when
// the list is complete, deletes the app's other pages, which clears their keywords' assignment.
// A partial list never deletes: a page missing from it may still exist. The first DatabaseError is
// thrown, so the caller's transaction leaves the table as it was.
void syncProductPages(Database& db, std::int64_t appID, const CPPPageList& fetched);

} // namespace ostrel
