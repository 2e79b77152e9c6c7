#pragma once

#include <string>

namespace ostrel {

// One warning line to the system log (syslog). For what goes wrong but must not stop the caller,
// and that nobody is there to be shown.
void systemLog(const std::string& line);

} // namespace ostrel
