/*
 * Maps each metadata field to its user label and its push-log key, and back again by exact match.
 * It also decides whether a draft differs from App Store Connect using canonical Unicode equality.
 */
#include "OstrelKit/connect/ASCFieldDiff.h"

#include "OstrelKit/base/UnicodeText.h"

namespace ostrel {

std::string_view ASCFieldDiff::rawValue(Field field)
{
    switch (field) {
    case Field::title:
        return "Title";
    case Field::subtitle:
        return "Subtitle";
    case Field::keywords:
        return "Keyword field";
    }
    // Reached only for a value outside the enumeration, which yields an empty view.
    return {};
}

std::string_view ASCFieldDiff::logKey(Field field)
{
    switch (field) {
    case Field::title:
        return "title";
    case Field::subtitle:
        return "subtitle";
    case Field::keywords:
        return "keywords";
    }
    return {};
}

std::optional<ASCFieldDiff::Field> ASCFieldDiff::fieldFromRawValue(std::string_view label)
{
    // The lookup scans allCases, so an empty or unknown label yields nullopt.
    for (const Field field : allCases)
        if (rawValue(field) == label)
            return field;
    return std::nullopt;
}

std::optional<ASCFieldDiff::Field> ASCFieldDiff::fieldFromLogKey(std::string_view key)
{
    for (const Field field : allCases)
        if (logKey(field) == key)
            return field;
    return std::nullopt;
}

bool ASCFieldDiff::changed() const
{
    // Canonical equality treats composed and decomposed forms of the same text as unchanged.
    return !canonicallyEqual(draft, current);
}

} // namespace ostrel
