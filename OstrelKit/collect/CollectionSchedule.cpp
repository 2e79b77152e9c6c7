/*
 * Decides whether a collection is due. An elapsed time exactly equal to minInterval is not yet
 * due.
 */
#include "OstrelKit/collect/CollectionSchedule.h"

#include <chrono>

namespace ostrel {

bool shouldCollect(std::optional<TimePoint> lastRun, TimePoint now, std::chrono::system_clock::duration minInterval)
{
    return !lastRun || now - *lastRun > minInterval;
}

} // namespace ostrel
