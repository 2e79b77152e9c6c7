#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// One metadata field compared between App Store Connect and a draft. The three diffs of a listing
// have distinct ids (the field's label).
struct ASCFieldDiff {
    // The metadata fields a push can write.
    enum class Field {
        title,    // the app title: `name` of a listing and of a push
        subtitle,
        keywords, // the keyword field
    };

    // Every list of fields follows this order.
    static constexpr std::array<Field, 3> allCases{Field::title, Field::subtitle, Field::keywords};

    // The label shown to the user: "Title", "Subtitle", "Keyword field".
    static std::string_view rawValue(Field field);
    // The key stored in the push log: "title", "subtitle", "keywords".
    static std::string_view logKey(Field field);
    // The field with exactly this label, or absent.
    static std::optional<Field> fieldFromRawValue(std::string_view label);
    // The field with exactly this log key, or absent ("Title" is not a log key).
    static std::optional<Field> fieldFromLogKey(std::string_view key);

    Field field = Field::title;
    std::string current; // what App Store Connect holds now
    std::string draft;   // what the draft holds

    std::string id() const { return std::string(rawValue(field)); }
    // The texts differ under canonical equivalence; letter case counts, nothing is trimmed.
    bool changed() const;
    // Changed and not empty: a push never clears a field.
    bool pushable() const { return changed() && !draft.empty(); }

    bool operator==(const ASCFieldDiff&) const = default;
};

} // namespace ostrel
