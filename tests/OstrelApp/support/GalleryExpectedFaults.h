#pragma once

#include "tests/OstrelApp/support/LayoutCheck.h"

#include <QString>

#include <vector>

namespace ostrel::app::test {

// A layout fault a gallery picture shows today and a named issue mends.
struct ExpectedLayoutFault {
    const char* pictures; // wildcard over picture names, e.g. "keywords-screen-*"
    LayoutFaultKind kind;
    const char* widget; // a part of the fault's widget description
    const char* issue; // the issue whose fix removes it
};

extern const std::vector<ExpectedLayoutFault> expectedLayoutFaults;

// What fails a picture: each of its faults that no entry expects, and each entry for it whose
// fault no longer shows, one a line under the picture's name. Empty when the picture is as expected.
QString galleryProblems(const QString& picture, const std::vector<LayoutFault>& faults,
                        const std::vector<ExpectedLayoutFault>& expected = expectedLayoutFaults);

} // namespace ostrel::app::test
