/*
 * Lists the fields a push sent whose read-back value is absent or not canonically equal. It walks
 * ASCFieldDiff::allCases, so the result follows field order rather than map order, and fields
 * never sent are skipped.
 */
#include "OstrelKit/connect/ASCPushResult.h"

#include "OstrelKit/base/UnicodeText.h"

namespace ostrel {

std::vector<ASCFieldDiff::Field> ASCPushResult::mismatched() const
{
    std::vector<ASCFieldDiff::Field> fields;
    if (!stored)
        return fields;
    for (const ASCFieldDiff::Field field : ASCFieldDiff::allCases) {
        const auto sent = intended.find(field);
        if (sent == intended.end())
            continue;
        const auto back = stored->find(field);
        if (back == stored->end() || !canonicallyEqual(sent->second, back->second))
            fields.push_back(field);
    }
    return fields;
}

} // namespace ostrel
