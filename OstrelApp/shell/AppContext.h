#pragma once

#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/net/HttpClient.h"
#include "OstrelKit/net/ServiceEndpoints.h"
#include "OstrelKit/secrets/SecretStore.h"
#include "OstrelKit/store/AppDatabase.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel::app {

class AppEvents;
class Engine;
class ImageLoader;
class Preferences;

// Everything a window, sheet or panel works with, handed down from the shell so tests can put fakes
// in every place: no view builds its own database handle, transport, secret store or clock.
struct AppContext {
    AppDatabase db;
    Engine* engine = nullptr;
    Preferences* preferences = nullptr;
    AppEvents* events = nullptr;
    ImageLoader* images = nullptr;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<Clock> clock;
    ServiceEndpoints endpoints;
    // A transport for one client; the program gives a libcurl transport, tests a scripted one.
    std::function<std::shared_ptr<HttpClient>()> http;
    // Opens a link in the user's browser (tests record it).
    std::function<void(const QUrl&)> openURL;
};

} // namespace ostrel::app
