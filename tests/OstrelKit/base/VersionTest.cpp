#include "OstrelKit/base/Version.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct VersionCase {
    const char* a;
    const char* b;
    bool aNewer;
    bool bNewer;
};

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionOrder, ComparesNumericComponents)
{
    const auto& c = GetParam();
    EXPECT_EQ(isVersion(c.a, c.b), c.aNewer) << c.a << " vs " << c.b;
    EXPECT_EQ(isVersion(c.b, c.a), c.bNewer) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
                         ::testing::Values(VersionCase{"1.10", "1.9", true, false},
                                           VersionCase{"1.2.1", "1.2", true, false},
                                           VersionCase{"1.2", "1.2.0", false, false},
                                           VersionCase{"2.0b", "2.0", false, false}, // "0b" counts as 0
                                           VersionCase{"1..3", "1.3", false, false},
                                           VersionCase{"3.4.5", "3.4.5", false, false},
                                           VersionCase{"+2", "1", true, false},
                                           VersionCase{"-1", "0", false, true},
                                           VersionCase{"99999999999999999999", "1", false, true}, // out of range: 0
                                           VersionCase{"", ".", false, false}));

} // namespace
} // namespace ostrel
