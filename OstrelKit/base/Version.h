#pragma once

#include <string_view>

namespace ostrel {

// Dotted version comparison: components split at ".", empty ones dropped, each read as a signed
// 64-bit decimal (anything else counts as 0), missing positions count as 0.
bool isVersion(std::string_view version, std::string_view newerThan);

} // namespace ostrel
