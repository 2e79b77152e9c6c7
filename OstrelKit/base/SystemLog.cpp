/*
 * Writes warning lines to the system log.
 */
#include "OstrelKit/base/SystemLog.h"

#include <syslog.h>

namespace ostrel {

// The line goes through "%s", so a percent sign prints literally.
void systemLog(const std::string& line)
{
    ::syslog(LOG_WARNING, "%s", line.c_str());
}

} // namespace ostrel
