#include "OstrelKit/analysis/VerdictFlip.h"

#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

std::vector<VerdictFlip> verdictFlips(Database& db, std::int64_t appID, TimePoint now)
{
    std::vector<VerdictFlip> flips;
    for (const AdvisorRow& row : advisorRows(db, appID, VerdictConfig::defaults(), now)) {
        std::optional<Keyword> keyword = fetchOne<Keyword>(db, row.id());
        if (!keyword)
            continue;
        const std::string_view newKey = key(row.verdict);
        std::optional<std::string> previous = std::move(keyword->lastVerdict);
        if (previous && *previous == newKey)
            continue;
        keyword->lastVerdict = std::string(newKey);
        update(db, *keyword);
        if (previous && isActionable(row.verdict))
            flips.push_back(
                VerdictFlip{.keywordText = row.keyword.text, .previous = std::move(previous), .verdict = row.verdict});
    }
    return flips;
}

int actionableCount(Database& db, std::int64_t appID, TimePoint now)
{
    const std::vector<AdvisorRow> rows = advisorRows(db, appID, VerdictConfig::defaults(), now);
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const AdvisorRow& row) { return isActionable(row.verdict); }));
}

} // namespace ostrel
