#pragma once

#include "OstrelKit/engine/CollectionPasses.h"

#include <string>

namespace ostrel {

// The RevenueCat side of the engine: the project prompt and the revenue pass.
//
// A pass settles the project (the stored id, else the key's only project, which it then stores),
// fills missing bundle ids of own apps from the "us" App Store, and collects each own app's daily
// revenue: 30 days ending yesterday for an app without revenue rows, else yesterday. The first
// failure ends the pass.
//
// Calls block; each runs on an engine thread and never throws.
class RevenuePass {
public:
    // Publishes whether the user must pick a project: a key is stored, no valid project id is, and
    // the key sees several projects. Failures mean no prompt.
    void refreshRevenueCatProjectPrompt(PassHost& host) const;

    // One pass with the given key. False only when a project must be picked or the project id is
    // invalid, and when the engine stopped the pass: then the run is not to be recorded, so the
    // next cycle tries again. Every other outcome, failures included, is true.
    bool collectRevenue(PassHost& host, const std::string& apiKey) const;

    // The project-changed event: the prompt, then a pass with the stored key, recorded when it
    // says so.
    void collectRevenueNow(PassHost& host) const;

private:
    bool refreshPrompt(PassHost& host) const;
};

} // namespace ostrel
