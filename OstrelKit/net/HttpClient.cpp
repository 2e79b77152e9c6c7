/*
 * Builds the bearer Authorization header and gives each optional transport operation a default
 * that sends nothing and fails as a non-HTTP reply, status -1 with empty text.
 */
#include "OstrelKit/net/HttpClient.h"

#include "OstrelKit/net/ITunesError.h"

#include <utility>

namespace ostrel {

Headers::value_type bearerAuthorization(std::string_view token)
{
    std::string value = "Bearer ";
    value += token;
    return {"Authorization", std::move(value)};
}

Bytes HttpClient::post(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token)
{
    // Status -1 is also what CurlHttpClient gives a reply that is not HTTP.
    throw ITunesError(-1, "");
}

Bytes HttpClient::get(const Url&, const Headers&, std::stop_token)
{
    throw ITunesError(-1, "");
}

HttpResponse HttpClient::postForResponse(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token)
{
    throw ITunesError(-1, "");
}

Bytes HttpClient::patch(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token)
{
    throw ITunesError(-1, "");
}

} // namespace ostrel
