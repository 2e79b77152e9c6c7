#include "OstrelKit/connect/detail/ASCResources.h"

namespace ostrel::asc {

AppInfoAttributes AppInfoAttributes::fromJSON(const json::Json& object)
{
    return {json::optionalString(object, "state"), json::optionalString(object, "appStoreState")};
}

VersionAttributes VersionAttributes::fromJSON(const json::Json& object)
{
    return {json::optionalString(object, "appVersionState"), json::optionalString(object, "appStoreState"),
            json::optionalString(object, "versionString")};
}

InfoLocalizationAttributes InfoLocalizationAttributes::fromJSON(const json::Json& object)
{
    return {json::requiredString(object, "locale"), json::optionalString(object, "name"),
            json::optionalString(object, "subtitle")};
}

VersionLocalizationAttributes VersionLocalizationAttributes::fromJSON(const json::Json& object)
{
    return {json::requiredString(object, "locale"), json::optionalString(object, "keywords")};
}

CustomProductPageAttributes CustomProductPageAttributes::fromJSON(const json::Json& object)
{
    return {json::requiredString(object, "name"), json::optionalBool(object, "visible"),
            json::optionalString(object, "url")};
}

} // namespace ostrel::asc
