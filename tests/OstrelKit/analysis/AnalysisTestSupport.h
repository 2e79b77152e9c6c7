#pragma once

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"
#include "tests/support/Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <locale>
#include <optional>
#include <stdexcept>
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

// Runs each test under a German locale, whose digit grouping and decimal comma must not reach
// texts that are meant to read the same everywhere. Skips where that locale is not installed
// (fails under `make test`).
class GermanLocaleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedC = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        bool installed = true;
        try {
            m_savedCpp = std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            installed = false;
        }
        OSTREL_GTEST_NEEDS(installed, "the de_DE.UTF-8 locale (scripts/install-deps makes it)");
    }
    void TearDown() override
    {
        std::locale::global(m_savedCpp);
        std::setlocale(LC_ALL, m_savedC.c_str());
    }

private:
    std::string m_savedC;
    std::locale m_savedCpp;
};

} // namespace ostrel::test
