#pragma once

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel::test {

// Small writers for analysis fixtures: each is its own write and returns the new row's id.
class AnalysisFixture {
public:
    AppDatabase database = AppDatabase::inMemory();

    std::int64_t app(std::string name, bool isMine)
    {
        TrackedApp row{.appStoreID = m_nextAppStoreID++, .name = std::move(name), .isMine = isMine};
        database.write([&](Database& db) { insert(db, row); });
        return *row.id;
    }

    std::int64_t keyword(std::int64_t appID, std::string text, std::string storefront = "us")
    {
        Keyword row{.appID = appID, .text = std::move(text), .storefront = std::move(storefront)};
        database.write([&](Database& db) { insert(db, row); });
        return *row.id;
    }

    std::int64_t snapshot(std::int64_t keywordID, std::int64_t appID, std::optional<int> rank, TimePoint at)
    {
        RankSnapshot row{.keywordID = keywordID, .appID = appID, .rank = rank, .fetchedAt = at};
        database.write([&](Database& db) { insert(db, row); });
        return *row.id;
    }

private:
    std::int64_t m_nextAppStoreID = 1000;
};

} // namespace ostrel::test
