#include "tests/OstrelApp/support/GalleryExpectedFaults.h"

namespace ostrel::app::test {

// TEMPORARY: faults the gallery shows today that other issues are mending. An entry whose fault
// no longer shows fails its picture, so each comes off the list once its fix is merged; the list
// goes when it is empty. (One more expected failure of the same kind is not a layout fault:
// WindowSizesGalleryTest's QEXPECT_FAIL for the main window that grows past 680 high under both
// pick banners, issue 37.)
const std::vector<ExpectedLayoutFault> expectedLayoutFaults = {
};

} // namespace ostrel::app::test
