#pragma once

#include <cstdint>

namespace ostrel {

class SecretStore;

// The organisation guard of every Search Ads writer, called inside its write transaction so that
// the credentials are read at the moment of writing: a pass that another organisation displaced
// stores nothing. With no secret store, writes are not guarded (true). Otherwise true only while
// the stored credentials can be read and name `orgID`; absent or unreadable credentials, or a
// failing store, refuse (false) without an error.
bool asaStoredOrgAllowsWrite(SecretStore* secrets, std::int64_t orgID);

} // namespace ostrel
