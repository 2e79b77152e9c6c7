#include "OstrelKit/collect/AppVersions.h"

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

SearchResult result(std::int64_t trackId, std::optional<std::string> version, std::optional<std::string> released)
{
    SearchResult r{trackId, "App"};
    r.version = std::move(version);
    r.currentVersionReleaseDate = std::move(released);
    return r;
}

class AppVersionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_db.write([&](Database& db) {
            insert(db, m_app);
            insert(db, m_other);
        });
    }

    void record(const std::vector<SearchResult>& results, std::vector<TrackedApp> apps = {})
    {
        if (apps.empty())
            apps = {m_app, m_other};
        m_db.write([&](Database& db) { recordAppVersions(db, apps, results); });
    }

    std::vector<AppVersion> versions(std::optional<TimePoint> since = std::nullopt) const
    {
        return m_db.read([&](Database& db) { return appVersions(db, *m_app.id, since); });
    }

    std::int64_t rowCount() const
    {
        return m_db.read([](Database& db) { return fetchCount<AppVersion>(db); });
    }

    AppDatabase m_db = AppDatabase::inMemory();
    TrackedApp m_app{.appStoreID = 100, .name = "Own", .isMine = true};
    TrackedApp m_other{.appStoreID = 200, .name = "Rival"};
};

TEST_F(AppVersionsTest, KeepsTheFirstDateOfEachVersionInReleaseOrder)
{
    // 2.2 is seen first but released later; 2.1 is then seen three times, once with another date.
    record({result(100, "2.2", "2024-05-01T09:00:00Z")});
    record({result(100, "2.1", "2024-04-01T09:00:00+02:00"), result(100, "2.1", "2024-04-01T09:00:00+02:00")});
    record({result(100, "2.1", "2024-04-20T00:00:00Z")});

    const std::vector<AppVersion> expected{{2, *m_app.id, "2.1", makeUTC(2024, 4, 1, 7)},
                                           {1, *m_app.id, "2.2", makeUTC(2024, 5, 1, 9)}};
    EXPECT_EQ(versions(), expected);
    EXPECT_EQ(m_db.read([](Database& db) {
                  return db.fetchColumn<std::string>("SELECT releaseDate FROM appVersion ORDER BY id");
              }),
              (std::vector<std::string>{"2024-05-01 09:00:00.000", "2024-04-01 07:00:00.000"}));
}

TEST_F(AppVersionsTest, SinceIncludesAVersionReleasedAtThatMoment)
{
    record({result(100, "2.1", "2024-04-01T07:00:00Z"), result(100, "2.2", "2024-05-01T09:00:00Z")});
    EXPECT_EQ(versions(makeUTC(2024, 4, 1, 7)).size(), 2u);
    EXPECT_EQ(versions(makeUTC(2024, 4, 1, 7, 0, 0, 1)).size(), 1u);
    EXPECT_EQ(versions(makeUTC(2024, 5, 1, 9, 0, 0, 1)).size(), 0u);
    EXPECT_EQ(m_db.read([&](Database& db) { return appVersions(db, *m_other.id); }), std::vector<AppVersion>{});
}

struct SkippedCase {
    const char* name;
    SearchResult result;
};

void PrintTo(const SkippedCase& c, std::ostream* os) { *os << c.name; }

class SkippedResult : public AppVersionsTest, public testing::WithParamInterface<SkippedCase> {};

TEST_P(SkippedResult, WritesNothing)
{
    record({GetParam().result});
    EXPECT_EQ(rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkippedResult,
    testing::Values(SkippedCase{"UntrackedApp", result(300, "1.0", "2024-04-01T07:00:00Z")},
                    SkippedCase{"NoVersion", result(100, std::nullopt, "2024-04-01T07:00:00Z")},
                    SkippedCase{"EmptyVersion", result(100, "", "2024-04-01T07:00:00Z")},
                    SkippedCase{"NoReleaseDate", result(100, "1.0", std::nullopt)},
                    SkippedCase{"FractionalSeconds", result(100, "1.0", "2024-04-01T07:00:00.123Z")},
                    SkippedCase{"BareDate", result(100, "1.0", "2024-04-01")},
                    SkippedCase{"NoZone", result(100, "1.0", "2024-04-01T07:00:00")}),
    [](const testing::TestParamInfo<SkippedCase>& param) { return std::string(param.param.name); });

TEST_F(AppVersionsTest, EmptyListsAndAppsWithoutARowIdWriteNothing)
{
    const SearchResult seen = result(100, "1.0", "2024-04-01T07:00:00Z");
    record({});
    m_db.write([&](Database& db) { recordAppVersions(db, {}, {seen}); });
    TrackedApp unsaved = m_app;
    unsaved.id.reset();
    record({seen}, {unsaved});
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(AppVersionsTest, AnErrorOtherThanADuplicateIsThrown)
{
    TrackedApp removed{.id = 99, .appStoreID = 300, .name = "Gone"};
    EXPECT_THROW(record({result(100, "1.0", "2024-04-01T07:00:00Z"), result(300, "1.0", "2024-04-01T07:00:00Z")},
                        {m_app, removed}),
                 DatabaseError);
    EXPECT_EQ(rowCount(), 0) << "the caller's transaction rolls back";
}

} // namespace
} // namespace ostrel
