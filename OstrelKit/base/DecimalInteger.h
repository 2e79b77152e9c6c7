#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

// A whole base-10 number as services write it: at most one leading "+" or "-", then one or more
// ASCII digits and nothing else (no spaces), within the signed 64-bit range; otherwise nullopt.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

} // namespace ostrel
