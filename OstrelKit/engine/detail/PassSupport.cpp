/*
 * Gives a captured exception its message text, and saves a pass's run date unless a stop was
 * requested.
 */
#include "OstrelKit/engine/detail/PassSupport.h"

namespace ostrel::detail {

std::string errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Anything not derived from std::exception has no message of its own to show.
        return "An unknown error occurred.";
    }
}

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
