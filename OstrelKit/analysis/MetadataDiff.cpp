/*
 * Compares a metadata draft with the live App Store Connect listing, builds a partial push for
 * chosen fields and picks the listing locale that best fits a market. metadataDiff and ascPush use
 * the same field mapping (title to the listing's name, keywords to the draft's keywordField), so a
 * field picked from a diff pushes the value it was compared by. preferredASCLocale finds a
 * language for the storefront, then scans the available locales twice, exact market first.
 */
#include "OstrelKit/analysis/MetadataDiff.h"

#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/base/UnicodeText.h"

namespace ostrel {

std::array<ASCFieldDiff, 3> metadataDiff(const MetadataDraft& draft, const ASCListing& listing)
{
    using Field = ASCFieldDiff::Field;
    return {ASCFieldDiff{Field::title, listing.name, draft.title},
            ASCFieldDiff{Field::subtitle, listing.subtitle, draft.subtitle},
            ASCFieldDiff{Field::keywords, listing.keywords, draft.keywordField}};
}

ASCMetadataPush ascPush(const std::set<ASCFieldDiff::Field>& fields, const MetadataDraft& draft)
{
    using Field = ASCFieldDiff::Field;
    ASCMetadataPush push;
    if (fields.contains(Field::title))
        push.name = draft.title;
    if (fields.contains(Field::subtitle))
        push.subtitle = draft.subtitle;
    if (fields.contains(Field::keywords))
        push.keywords = draft.keywordField;
    return push;
}

std::optional<std::string> preferredASCLocale(std::string_view storefront, const std::vector<std::string>& available)
{
    const std::optional<std::string> language =
        englishStorefronts().contains(std::string(storefront)) ? std::optional<std::string>("en")
                                                               : storefrontLanguage(storefront);
    if (!language || available.empty())
        return std::nullopt;

    // Both sides are lowercased, so "gb" with "en" gives "en-gb", which matches "en-GB"; the
    // locale is returned as spelled in available.
    const std::string target = lowercased(*language + "-" + std::string(storefront));
    for (const std::string& locale : available)
        if (lowercased(locale) == target)
            return locale;

    const std::string prefix = *language + "-";
    for (const std::string& locale : available) {
        const std::string folded = lowercased(locale);
        if (folded == *language || folded.starts_with(prefix))
            return locale;
    }
    return std::nullopt;
}

} // namespace ostrel
