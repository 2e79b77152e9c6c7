/*
 * Checks how each diff field maps to its display label and its log key, and how a current value is
 * compared with a draft. The round trips run over allCases, so a field added later is covered
 * without editing this test. Both lookups are case sensitive, and an unknown or empty key gives no
 * field.
 */
#include "OstrelKit/connect/ASCFieldDiff.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Field = ASCFieldDiff::Field;

TEST(ASCFieldDiff, LabelsAndLogKeysMatchExactly)
{
    EXPECT_EQ(ASCFieldDiff::rawValue(Field::keywords), "Keyword field");
    EXPECT_EQ(ASCFieldDiff::logKey(Field::keywords), "keywords");
    for (const Field field : ASCFieldDiff::allCases) {
        EXPECT_EQ(ASCFieldDiff::fieldFromRawValue(ASCFieldDiff::rawValue(field)), field);
        EXPECT_EQ(ASCFieldDiff::fieldFromLogKey(ASCFieldDiff::logKey(field)), field);
    }
    EXPECT_EQ(ASCFieldDiff::fieldFromLogKey("Title"), std::nullopt);
    EXPECT_EQ(ASCFieldDiff::fieldFromRawValue("title"), std::nullopt);
    EXPECT_EQ(ASCFieldDiff::fieldFromLogKey(""), std::nullopt);
}

// One row of the table below: the current text, the draft text, and the changed and pushable
// results expected for that pair.
struct DiffCase {
    const char* current;
    const char* draft;
    bool changed;
    bool pushable;
};

TEST(ASCFieldDiff, ChangedByCanonicalEquivalenceAndPushableOnlyWhenNotEmpty)
{
    for (const DiffCase& c : {
             DiffCase{"Caf\u00E9", "Cafe\u0301", false, false}, // same text, other composition
             DiffCase{"Photo", "photo", true, true},             // letter case counts
             DiffCase{"Photo", "Photo ", true, true},            // nothing is trimmed
             DiffCase{"Photo", "", true, false},                 // a push never clears a field
             DiffCase{"", "", false, false},
             DiffCase{"", "New", true, true},
         }) {
        // The trace names the failing row, since the loop otherwise reports every row at the same
        // line.
        SCOPED_TRACE(std::string(c.current) + " -> " + c.draft);
        // Every row diffs the title field, so the table checks the comparison rules and not
        // per-field differences.
        const ASCFieldDiff diff{Field::title, c.current, c.draft};
        EXPECT_EQ(diff.changed(), c.changed);
        EXPECT_EQ(diff.pushable(), c.pushable);
    }
}

} // namespace
} // namespace ostrel
