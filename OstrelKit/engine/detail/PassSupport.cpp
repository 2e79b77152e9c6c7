#include "OstrelKit/engine/detail/PassSupport.h"

namespace ostrel::detail {

void recordRun(PassHost& host, std::string_view key, TimePoint time)
{
    if (host.stopToken().stop_requested())
        return;
    try {
        host.preferences().setDate(key, time);
    } catch (...) {
    }
}

} // namespace ostrel::detail
