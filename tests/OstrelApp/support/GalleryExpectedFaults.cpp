#include "tests/OstrelApp/support/GalleryExpectedFaults.h"

namespace ostrel::app::test {

// Faults a picture is known to show while their mend is under way elsewhere. An entry whose fault
// no longer shows fails its picture, so each comes off the list as soon as its mend lands. Empty:
// every picture passes the check.
const std::vector<ExpectedLayoutFault> expectedLayoutFaults = {};

} // namespace ostrel::app::test
