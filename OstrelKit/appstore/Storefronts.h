#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ostrel {

// One App Store market.
struct Storefront {
    std::string code; // two lower-case letters; also the identity
    std::string name; // English name
    std::string flag; // flag emoji
    const std::string& id() const { return code; }
    bool operator==(const Storefront&) const = default;
};

} // namespace ostrel

// Over all three fields, as equality.
template<>
struct std::hash<ostrel::Storefront> {
    std::size_t operator()(const ostrel::Storefront& storefront) const noexcept;
};

namespace ostrel {

namespace Storefronts {

// The 64 markets in picker order, "us" first.
const std::vector<Storefront>& all();
// The row of `all` with exactly this code, or a stand-in named after the upper-cased code with a
// white flag.
Storefront named(std::string_view code);

} // namespace Storefronts

// Markets treated as English-language.
const std::unordered_set<std::string>& englishStorefronts();

// Language code of a non-English market, or nullopt (exact, case-sensitive match).
std::optional<std::string> storefrontLanguage(std::string_view code);

} // namespace ostrel
