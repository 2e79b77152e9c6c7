#include "OstrelKit/collect/CollectionSchedule.h"

#include <chrono>

namespace ostrel {

bool shouldCollect(std::optional<TimePoint> lastRun, TimePoint now, double minInterval)
{
    if (!lastRun)
        return true;
    const double elapsed = std::chrono::duration<double>(now - *lastRun).count();
    return elapsed > minInterval;
}

} // namespace ostrel
