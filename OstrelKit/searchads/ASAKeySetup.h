#pragma once

#include "OstrelKit/base/Url.h"
#include "OstrelKit/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class SecretStore;

// The steps of connecting Search Ads: make a key pair for the user to upload, find the
// organisations the API client may act for, and decide whether the user must still pick one.
// None of these writes anything.

struct ASAKeyPair {
    std::string privatePEM; // PKCS #8; becomes ASACredentials::privateKeyPEM
    std::string publicPEM;  // SubjectPublicKeyInfo; what the user uploads
};

// A fresh random P-256 key pair.
ASAKeyPair generateASAKeyPair();

// The organisation ids the API client may act for, in reply order (repeats kept, entries without
// an "orgId" skipped). Gets a token from a new ASAAuth (organisation 0) and then sends GET
// `baseURL`/acls with only "Authorization: Bearer <token>". `baseURL` is the Search Ads v5 root;
// `tokenURL` is the token host root (ServiceEndpoints::oauth when absent). Throws what ASAAuth
// throws, ITunesError for a reply other than 200 and DecodingError for a malformed list.
std::vector<std::int64_t> fetchOrgIDs(const std::string& clientID, const std::string& teamID,
                                      const std::string& keyID, const std::string& privateKeyPEM,
                                      std::shared_ptr<HttpClient> http, const Url& baseURL,
                                      const std::optional<Url>& tokenURL = std::nullopt, std::stop_token stop = {});

// The only organisation of the list; nullopt for none or several (even equal ones).
std::optional<std::int64_t> autoSelectedOrgID(const std::vector<std::int64_t>& orgIDs);

// True when Search Ads is connected, the API client reaches several organisations and the stored
// pick is missing, differs from the connected organisation, or is no longer in the list. Store
// failures and a failing `listOrgs` (taken as an empty list) give false; only CancellationError
// from `listOrgs` passes through.
bool asaNeedsOrgPick(SecretStore& store, const std::function<std::vector<std::int64_t>()>& listOrgs);

} // namespace ostrel
