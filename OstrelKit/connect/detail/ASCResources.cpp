/*
 * Decodes the attributes objects of the App Store Connect resources this area reads. Each fromJSON
 * receives an object already checked as one by its caller and returns its struct with required
 * members read strictly and optional members left absent.
 */
#include "OstrelKit/connect/detail/ASCResources.h"

namespace ostrel {

ASCAppInfoAttributes ASCAppInfoAttributes::fromJSON(const json::Json& object)
{
    return {json::optionalString(object, "state"), json::optionalString(object, "appStoreState")};
}

ASCVersionAttributes ASCVersionAttributes::fromJSON(const json::Json& object)
{
    // These are aggregate initializations, so the braced values must follow the struct's member
    // order; a reordered struct would silently swap same-typed fields.
    return {json::optionalString(object, "appVersionState"), json::optionalString(object, "appStoreState"),
            json::optionalString(object, "versionString")};
}

ASCInfoLocalizationAttributes ASCInfoLocalizationAttributes::fromJSON(const json::Json& object)
{
    return {json::requiredString(object, "locale"), json::optionalString(object, "name"),
            json::optionalString(object, "subtitle")};
}

ASCVersionLocalizationAttributes ASCVersionLocalizationAttributes::fromJSON(const json::Json& object)
{
    return {json::requiredString(object, "locale"), json::optionalString(object, "keywords")};
}

ASCCustomProductPageAttributes ASCCustomProductPageAttributes::fromJSON(const json::Json& object)
{
    return {json::requiredString(object, "name"), json::optionalBool(object, "visible"),
            json::optionalString(object, "url")};
}

} // namespace ostrel
