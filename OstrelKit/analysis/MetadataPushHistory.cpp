/*
 * Turns a finished push into log rows, and reads the newest logged push back as an undo.
 * metadataPushLogRows records, for each field, the listing's value before the push and the value
 * stored after it. lastMetadataPush fetches one push's rows, and restorePush makes their previous
 * values into a new push. Keys written through ASCFieldDiff::logKey are read back through
 * fieldFromLogKey, so the two must agree.
 */
#include "OstrelKit/analysis/MetadataPushHistory.h"

#include "OstrelKit/store/Database.h"

namespace ostrel {

namespace {

const std::string& listingValue(const ASCListing& listing, ASCFieldDiff::Field field)
{
    // Keywords leave the switch for the shared return below, so every path returns a reference
    // into listing.
    switch (field) {
    case ASCFieldDiff::Field::title:
        return listing.name;
    case ASCFieldDiff::Field::subtitle:
        return listing.subtitle;
    case ASCFieldDiff::Field::keywords:
        break;
    }
    return listing.keywords;
}

} // namespace

std::vector<MetadataPushLog> metadataPushLogRows(std::int64_t appID, const ASCListing& listing,
                                                 const ASCPushResult& result, TimePoint at)
{
    std::vector<MetadataPushLog> rows;
    for (const ASCFieldDiff::Field field : ASCFieldDiff::allCases) {
        const auto sent = result.intended.find(field);
        if (sent == result.intended.end())
            continue;
        std::string newValue = sent->second;
        // Where the read-back has the field, its stored value replaces the sent one, so the log
        // shows what the listing now holds.
        if (result.stored)
            if (const auto back = result.stored->find(field); back != result.stored->end())
                newValue = back->second;
        rows.push_back(MetadataPushLog{std::nullopt, appID, listing.locale, std::string(ASCFieldDiff::logKey(field)),
                                       listingValue(listing, field), std::move(newValue), at});
    }
    return rows;
}

std::vector<MetadataPushLog> lastMetadataPush(Database& db, std::int64_t appID)
{
    // The subquery picks the single newest pushedAt, with id breaking ties; the outer query then
    // takes every row stamped at that time.
    return db.fetchAll<MetadataPushLog>("SELECT * FROM metadataPushLog\n"
                                        "WHERE appID = :appID AND pushedAt = (\n"
                                        "  SELECT pushedAt FROM metadataPushLog WHERE appID = :appID\n"
                                        "  ORDER BY pushedAt DESC, id DESC LIMIT 1)\n"
                                        "ORDER BY id",
                                        appID);
}

ASCMetadataPush restorePush(const std::vector<MetadataPushLog>& rows)
{
    ASCMetadataPush push;
    for (const MetadataPushLog& row : rows) {
        const std::optional<ASCFieldDiff::Field> field = ASCFieldDiff::fieldFromLogKey(row.field);
        if (!field)
            continue;
        switch (*field) {
        case ASCFieldDiff::Field::title:
            push.name = row.previousValue;
            break;
        case ASCFieldDiff::Field::subtitle:
            push.subtitle = row.previousValue;
            break;
        case ASCFieldDiff::Field::keywords:
            push.keywords = row.previousValue;
            break;
        }
    }
    return push;
}

} // namespace ostrel
