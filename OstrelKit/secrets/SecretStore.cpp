/*
 * Builds the typed secret operations of SecretStore on its virtual get, set and remove, each under
 * one fixed item name; note that set takes the value first and the key second. Credentials
 * round-trip as JSON through their own toJSON and fromJSON, the org pick as decimal text, and the
 * RevenueCat key, project id and draft key as plain strings. Each load returns nullopt when
 * nothing is stored.
 */
#include "OstrelKit/secrets/SecretStore.h"

#include "OstrelKit/base/DecimalInteger.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/ASCCredentials.h"
#include "OstrelKit/secrets/RevenueCatError.h"

#include <string_view>

namespace ostrel {

namespace {

// Each name is the key of one stored item; renaming one leaves earlier saves unreadable by these
// methods.
const std::string kCredentials = "credentials";
const std::string kASAOrgPicked = "asaOrgPicked";
const std::string kASCCredentials = "ascCredentials";
const std::string kRevenueCat = "revenuecat";
const std::string kRevenueCatProject = "revenuecatProject";
const std::string kASADraftKey = "asaDraftKey";

} // namespace

std::optional<ASACredentials> SecretStore::loadCredentials()
{
    const auto text = get(kCredentials);
    if (!text)
        return std::nullopt;
    return ASACredentials::fromJSON(*text);
}

void SecretStore::saveCredentials(const ASACredentials& credentials)
{
    set(credentials.toJSON(), kCredentials);
}

std::optional<std::int64_t> SecretStore::loadASAOrgPick()
{
    const auto text = get(kASAOrgPicked);
    if (!text)
        return std::nullopt;
    const auto orgID = parseDecimalInt64(*text);
    // Unparsable text, 0 or a negative id reads as no pick instead of an error.
    if (!orgID || *orgID <= 0)
        return std::nullopt;
    return orgID;
}

void SecretStore::saveASAOrgPick(std::int64_t orgID)
{
    // Non-positive ids are dropped without storing or removing anything, so an earlier pick stays
    // in place.
    if (orgID <= 0)
        return;
    set(std::to_string(orgID), kASAOrgPicked);
}

void SecretStore::deleteASAOrgPick()
{
    remove(kASAOrgPicked);
}

std::optional<ASCCredentials> SecretStore::loadASCCredentials()
{
    const auto text = get(kASCCredentials);
    if (!text)
        return std::nullopt;
    // Stored JSON that fromJSON rejects throws DecodingError instead of reading as absent.
    return ASCCredentials::fromJSON(*text);
}

void SecretStore::saveASCCredentials(const ASCCredentials& credentials)
{
    set(credentials.toJSON(), kASCCredentials);
}

void SecretStore::deleteASCCredentials()
{
    remove(kASCCredentials);
}

void SecretStore::saveRevenueCatKey(const std::string& key)
{
    set(key, kRevenueCat);
}

std::optional<std::string> SecretStore::loadRevenueCatKey()
{
    return get(kRevenueCat);
}

void SecretStore::deleteRevenueCatKey()
{
    // The project belongs to the key: it goes with it. Two separate calls; if the first throws,
    // the project stays.
    remove(kRevenueCat);
    remove(kRevenueCatProject);
}

void SecretStore::saveRevenueCatProjectID(const std::string& projectID)
{
    // The check and the stored value both use the trimmed text, so what passes is exactly what
    // gets saved.
    const std::string trimmed = trimWhitespaceAndNewlines(projectID);
    requireRevenueCatProjectID(trimmed);
    set(trimmed, kRevenueCatProject);
}

std::optional<std::string> SecretStore::loadRevenueCatProjectID()
{
    // Returned as stored; the "proj" rule is applied only when saving.
    return get(kRevenueCatProject);
}

void SecretStore::deleteRevenueCatProjectID()
{
    remove(kRevenueCatProject);
}

void SecretStore::saveDraftASAKey(const std::string& pem)
{
    set(pem, kASADraftKey);
}

std::optional<std::string> SecretStore::loadDraftASAKey()
{
    // Returned as stored; the PEM is not parsed here.
    return get(kASADraftKey);
}

} // namespace ostrel
