#pragma once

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

struct Storefronts {
    // The 64 markets in picker order, "us" first.
    static const std::vector<Storefront>& all();
    // The row of `all` with exactly this code, or a stand-in named after the upper-cased code with a
    // white flag.
    static Storefront named(std::string_view code);
};

// Markets treated as English-language.
const std::unordered_set<std::string>& englishStorefronts();

// Language code of a non-English market, or nullopt (exact, case-sensitive match).
std::optional<std::string> storefrontLanguage(std::string_view code);

} // namespace ostrel
