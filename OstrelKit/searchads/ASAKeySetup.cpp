/*
 * Carries out the Search Ads connection steps: generating a key pair, discovering organisation
 * ids, and deciding whether the user must still choose one. Discovery gets a token through a
 * short-lived ASAAuth, reads the acls list and hands the body to decodeOrgIDs. asaNeedsOrgPick
 * takes the organisation list through a callback, such as one wrapping fetchOrgIDs, and compares
 * it with the stored credentials and pick.
 */
#include "OstrelKit/searchads/ASAKeySetup.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/searchads/ASAAuth.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/P256SigningKey.h"
#include "OstrelKit/secrets/SecretStore.h"

#include <algorithm>

namespace ostrel {

namespace {

// A reply without "data" gives an empty list. A non-object reply, a non-array "data" or a
// non-object element throws through the json helpers. An element without "orgId" is skipped
// without error.
std::vector<std::int64_t> decodeOrgIDs(const Bytes& body)
{
    const json::Json reply = json::parse(body);
    json::object(reply, "the organisation list");
    std::vector<std::int64_t> ids;
    const json::Json* data = json::optionalMember(reply, "data");
    if (!data)
        return ids;
    json::array(*data, "data");
    for (const json::Json& element : *data) {
        json::object(element, "an organisation");
        if (const auto id = json::optionalInt64(element, "orgId"))
            ids.push_back(*id);
    }
    return ids;
}

} // namespace

ASAKeyPair generateASAKeyPair()
{
    const P256SigningKey key = P256SigningKey::generate();
    return {key.privateKeyPEM(), key.publicKeyPEM()};
}

std::vector<std::int64_t> fetchOrgIDs(const std::string& clientID, const std::string& teamID,
                                      const std::string& keyID, const std::string& privateKeyPEM,
                                      std::shared_ptr<HttpClient> http, const Url& baseURL,
                                      const std::optional<Url>& tokenURL, std::stop_token stop)
{
    // A token source of its own: the list does not depend on an organisation, and nothing of
    // this discovery outlives the call.
    ASAAuth auth(ASACredentials{0, clientID, teamID, keyID, privateKeyPEM}, http,
                 [] { return std::chrono::system_clock::now(); }, tokenURL.value_or(ServiceEndpoints{}.oauth));
    // The token is fetched before the acls request, so a token failure or cancellation throws
    // before anything is sent to baseURL.
    const std::string token = auth.accessToken(stop);
    const Bytes body = http->get(baseURL.appendingPath("acls"), {bearerAuthorization(token)}, stop);
    return decodeOrgIDs(body);
}

std::optional<std::int64_t> autoSelectedOrgID(const std::vector<std::int64_t>& orgIDs)
{
    if (orgIDs.size() == 1)
        return orgIDs.front();
    return std::nullopt;
}

bool asaNeedsOrgPick(SecretStore& store, const std::function<std::vector<std::int64_t>()>& listOrgs)
{
    // Every failure below means "nothing to ask the user now"; a later check asks again.
    std::optional<ASACredentials> credentials;
    try {
        credentials = store.loadCredentials();
    } catch (...) {
        return false;
    }
    if (!credentials)
        return false;

    std::vector<std::int64_t> orgIDs;
    try {
        orgIDs = listOrgs();
    } catch (const CancellationError&) {
        // A cancelled caller gets no answer rather than a made-up one.
        throw;
    } catch (...) {
        orgIDs.clear();
    }
    // Zero or one organisation leaves nothing to choose, so a failed listing, cleared above, also
    // gives false here.
    if (orgIDs.size() <= 1)
        return false;

    std::optional<std::int64_t> pick;
    try {
        pick = store.loadASAOrgPick();
    } catch (...) {
        return true;
    }
    if (!pick)
        return true;
    // Example: connected org 7 and list {7, 9}. A pick of 7 gives false; a pick of 9 (not the
    // connected one) or of 5 (not listed) gives true.
    const bool pickIsConnectedAndListed =
        *pick == credentials->orgID && std::find(orgIDs.begin(), orgIDs.end(), *pick) != orgIDs.end();
    return !pickIsConnectedAndListed;
}

} // namespace ostrel
