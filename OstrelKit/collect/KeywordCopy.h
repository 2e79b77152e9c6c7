#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel {

class Database;

// The two copy functions run inside a write transaction the caller opened (AppDatabase::write).
// They insert bare keyword rows (no difficulty, verdict, popularity, relevance, custom page or rank
// history). An insert that fails (typically: the text is already tracked there) is skipped and the
// transaction stays usable; only a failure of the first read, or a failure that cost the caller's
// transaction, is thrown. Both return the number of rows inserted.

// Copies the app's keywords of storefront `from` to storefront `to`. Equal codes return 0 without
// touching the database.
int copyKeywordsToStorefront(Database& db, std::int64_t appID, std::string_view from, std::string_view to);

// Copies every keyword of one app, in every storefront, to another app. Copying an app onto itself
// inserts nothing.
int copyKeywords(Database& db, std::int64_t fromAppID, std::int64_t toAppID);

} // namespace ostrel
