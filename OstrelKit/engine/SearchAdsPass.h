#pragma once

#include "OstrelKit/base/DateTime.h"
#include "OstrelKit/engine/CollectionPasses.h"
#include "OstrelKit/secrets/ASACredentials.h"

#include <cstdint>
#include <memory>
#include <stop_token>

namespace ostrel {

class ASAAuth;

// The Search Ads side of the engine: three entry points with their own rules for when a pass runs
// and which date they record, the organisation prompt, and the pass itself, which sends every run
// through the engine's per-organisation gate.
//
// A pass selects its organisation, lists the campaigns, and for every tracked app that one of them
// promotes stores daily keyword metrics, campaign totals and search terms over a window ending
// with the UTC day of 24 hours ago (30 days while the organisation has no metric day, else 3);
// then it refreshes keyword popularity. Before each step it checks that it was not asked to stop
// and that the stored credentials still name its organisation; when not, it ends quietly.
// It reports only through the published lastASAError and the rows the collectors write.
//
// A pass cut short by a cancellation (the engine's stop, a transfer the program stopped, a keyring
// read it abandoned) shows no error and is recorded by no entry point, also not by one that joined
// it: it collected nothing that counts, and the next start runs it again. Displaced by another
// organisation's pass, it ends as at a failed check and counts as run.
//
// Calls block; each runs on an engine thread and never throws.
class SearchAdsPass {
public:
    // Publishes whether the user must pick an organisation; while so, no entry point runs a pass.
    void refreshASAOrgPrompt(PassHost& host) const;

    // The keyword table's refresh and the credentials-changed event: records the run even without
    // credentials.
    void collectASANow(PassHost& host) const;
    // Refresh Now: records the run only with credentials.
    void collectNowASA(PassHost& host) const;
    // The hourly cycle: runs when the organisation has no metric day yet or the last run is more
    // than 20 hours before `now`; records `now`.
    void collectDueASA(PassHost& host, TimePoint now) const;

private:
    // Sets the published prompt and returns it. Throws CancellationError (the prompt then off) when
    // stopped before an answer.
    bool refreshPrompt(PassHost& host) const;
    // One pass through the gate for the stored credentials' organisation; nothing without them.
    // Throws CancellationError when the pass it ran or joined was cut short, or the credentials read
    // was abandoned.
    void collectASA(PassHost& host) const;
    // Throws CancellationError when the pass was cut short; returns however else it ended.
    void performCollectASA(PassHost& host, const ASACredentials& credentials, std::stop_token stop) const;
    void collectPopularity(PassHost& host, const std::shared_ptr<ASAAuth>& auth, std::int64_t orgID,
                           std::stop_token stop) const;
};

} // namespace ostrel
