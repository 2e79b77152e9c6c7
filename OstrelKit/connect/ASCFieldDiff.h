#pragma once

#include <array>

namespace ostrel {

// The metadata fields a push can write.
struct ASCFieldDiff {
    enum class Field {
        title,    // the app title: `name` of a listing and of a push
        subtitle,
        keywords, // the keyword field
    };

    // Every list of fields follows this order.
    static constexpr std::array<Field, 3> allCases{Field::title, Field::subtitle, Field::keywords};
};

} // namespace ostrel
