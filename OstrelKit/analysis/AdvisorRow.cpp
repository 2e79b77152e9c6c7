#include "OstrelKit/analysis/AdvisorRow.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// With an organisation selected the reads lead with orgID, so they run on the tables'
// organisation-first keys; without one they read every organisation's rows of the app. Both return
// the rows of "... AND (:orgID IS NULL OR orgID = :orgID)", which no index serves.
constexpr const char* kMetricsOfOrgSQL =
    "SELECT * FROM keywordMetricDay WHERE orgID = :orgID AND appID = :appID AND day >= :cutoff\n"
    "AND keywordText != :rollup";
constexpr const char* kMetricsOfAllOrgsSQL =
    "SELECT * FROM keywordMetricDay WHERE appID = :appID AND day >= :cutoff\n"
    "AND keywordText != :rollup";
constexpr const char* kRevenueSQL = "SELECT * FROM revenueDay WHERE appID = :appID AND day >= :cutoff";
constexpr const char* kSearchTermsOfOrgSQL =
    "SELECT * FROM searchTermDay WHERE orgID = :orgID AND appID = :appID AND day >= :cutoff";
constexpr const char* kSearchTermsOfAllOrgsSQL = "SELECT * FROM searchTermDay WHERE appID = :appID AND day >= :cutoff";

// The statement's result column of that name; the reads select every column, so it is there.
int columnOf(const Statement& statement, std::string_view name)
{
    const int index = statement.columnIndex(name);
    if (index < 0)
        throw std::logic_error("advisorRows: a read lacks the column " + std::string(name));
    return index;
}

Decimal moneyOrZero(std::string_view text)
{
    return Decimal::parse(text).value_or(Decimal{});
}

// Dense numbers for the join keys and the days, so the working maps are vectors. Texts are lower-cased
// and composed (NFC) once per distinct spelling, not once per row.
class Keys {
public:
    // The key of a text in a storefront: the text lower-cased in the root locale, "|", the storefront
    // as stored; equal under canonical equivalence.
    std::size_t keyOf(std::string_view text, std::string_view storefront)
    {
        // Length-prefixed, so no text and storefront pair can spell another pair's lookup.
        m_spelling.clear();
        m_spelling.append(std::to_string(storefront.size())).append(1, ':').append(storefront).append(text);
        if (const auto known = m_bySpelling.find(m_spelling); known != m_bySpelling.end())
            return known->second;
        std::string key = lowercased(text);
        key.append(1, '|').append(storefront);
        key = nfc(key);
        const auto [entry, added] = m_byKey.try_emplace(std::move(key), m_byKey.size());
        m_bySpelling.emplace(m_spelling, entry->second);
        return entry->second;
    }

    std::size_t keyCount() const { return m_byKey.size(); }

    std::size_t dayOf(const std::string& day)
    {
        return m_days.try_emplace(day, m_days.size()).first->second;
    }

    // The day's number when some ads or search-term row had that day.
    std::optional<std::size_t> knownDay(const std::string& day) const
    {
        if (const auto known = m_days.find(day); known != m_days.end())
            return known->second;
        return std::nullopt;
    }

private:
    std::unordered_map<std::string, std::size_t> m_byKey;
    std::unordered_map<std::string, std::size_t> m_bySpelling;
    std::unordered_map<std::string, std::size_t> m_days;
    std::string m_spelling;
};

// The ads figures of one key in the window.
struct KeywordMetricAggregate {
    Decimal spend;
    std::int64_t installs = 0;
    bool hasActiveExactAd = false;
    std::optional<Decimal> suggestedBidMax;
    // Spend per day; one entry per distinct day, so its size is the number of days observed.
    std::vector<std::pair<std::size_t, Decimal>> spendByDay;

    void addSpend(std::size_t day, const Decimal& amount)
    {
        spend = spend + amount;
        // Rows of one keyword tend to come day after day.
        for (auto entry = spendByDay.rbegin(); entry != spendByDay.rend(); ++entry)
            if (entry->first == day) {
                entry->second = entry->second + amount;
                return;
            }
        spendByDay.emplace_back(day, amount);
    }

    const Decimal* spendOn(std::size_t day) const
    {
        for (const auto& [d, amount] : spendByDay)
            if (d == day)
                return &amount;
        return nullptr;
    }
};

// Whole-window state of one call.
class AdvisorJoin {
public:
    void readMetrics(Database& db, std::int64_t appID, const std::string& cutoff, std::optional<std::int64_t> orgID)
    {
        Statement statement = db.prepare(orgID ? kMetricsOfOrgSQL : kMetricsOfAllOrgsSQL);
        if (orgID)
            statement.bindAll(*orgID, appID, cutoff, KeywordMetricDay::campaignRollup);
        else
            statement.bindAll(appID, cutoff, KeywordMetricDay::campaignRollup);
        const int text = columnOf(statement, "keywordText");
        const int storefront = columnOf(statement, "storefront");
        const int day = columnOf(statement, "day");
        const int spend = columnOf(statement, "spend");
        const int installs = columnOf(statement, "installs");
        const int matchType = columnOf(statement, "matchType");
        const int activeAd = columnOf(statement, "activeAd");
        const int suggestedBid = columnOf(statement, "suggestedBidMax");
        while (statement.step()) {
            KeywordMetricAggregate& aggregate =
                aggregateOf(m_keys.keyOf(statement.column<std::string>(text), statement.column<std::string>(storefront)));
            const std::size_t dayIndex = m_keys.dayOf(statement.column<std::string>(day));
            const Decimal amount = moneyOrZero(statement.column<std::string>(spend));
            aggregate.installs += statement.column<std::int64_t>(installs);
            if (statement.column<bool>(activeAd) && !aggregate.hasActiveExactAd) {
                if (const auto match = statement.column<std::optional<std::string>>(matchType))
                    aggregate.hasActiveExactAd = isExact(*match);
            }
            if (const auto bidText = statement.column<std::optional<std::string>>(suggestedBid)) {
                if (const auto bid = Decimal::parse(*bidText);
                    bid && (!aggregate.suggestedBidMax || *aggregate.suggestedBidMax <= *bid))
                    aggregate.suggestedBidMax = bid;
            }
            addSpend(aggregate, dayIndex, amount);
        }
    }

    // Search terms stand in for the ads rows of tracked keywords that have none in the window.
    void readSearchTerms(Database& db, std::int64_t appID, const std::string& cutoff,
                         std::optional<std::int64_t> orgID, const std::vector<std::size_t>& trackedKeys)
    {
        std::vector<bool> adopt(m_keys.keyCount(), false);
        for (const std::size_t key : trackedKeys)
            adopt[key] = aggregate(key) == nullptr;

        Statement statement = db.prepare(orgID ? kSearchTermsOfOrgSQL : kSearchTermsOfAllOrgsSQL);
        if (orgID)
            statement.bindAll(*orgID, appID, cutoff);
        else
            statement.bindAll(appID, cutoff);
        const int text = columnOf(statement, "text");
        const int storefront = columnOf(statement, "storefront");
        const int day = columnOf(statement, "day");
        const int spend = columnOf(statement, "spend");
        const int installs = columnOf(statement, "installs");
        while (statement.step()) {
            const std::size_t key =
                m_keys.keyOf(statement.column<std::string>(text), statement.column<std::string>(storefront));
            if (key >= adopt.size() || !adopt[key])
                continue;
            KeywordMetricAggregate& aggregate = aggregateOf(key);
            aggregate.installs += statement.column<std::int64_t>(installs);
            addSpend(aggregate, m_keys.dayOf(statement.column<std::string>(day)),
                     moneyOrZero(statement.column<std::string>(spend)));
        }
    }

    void readRevenue(Database& db, std::int64_t appID, const std::string& cutoff)
    {
        m_revenue = db.fetchAll<RevenueDay>(kRevenueSQL, appID, cutoff);
    }

    std::size_t keyOf(const KeywordRow& row) { return m_keys.keyOf(row.text, row.storefront); }

    const KeywordMetricAggregate* aggregate(std::size_t key) const
    {
        return key < m_aggregates.size() && m_aggregates[key] ? &*m_aggregates[key] : nullptr;
    }

    // Each revenue day split over the keys by their share of the day's spend: (total, whether any day
    // had both the key's spend and revenue).
    std::pair<Decimal, bool> revenueApportionment(std::size_t key) const
    {
        const KeywordMetricAggregate* keyAggregate = aggregate(key);
        if (!keyAggregate)
            return {Decimal{}, false};
        Decimal total;
        bool hadOverlap = false;
        for (const RevenueDay& revenue : m_revenue) {
            const std::optional<std::size_t> day = m_keys.knownDay(revenue.day);
            if (!day)
                continue;
            const Decimal* keySpend = keyAggregate->spendOn(*day);
            if (!keySpend || !(Decimal{} < *keySpend))
                continue;
            const Decimal& daySpend = m_spendByDay[*day];
            if (!(Decimal{} < daySpend))
                continue;
            const Decimal share = *keySpend / daySpend;
            total = total + revenue.revenueDecimal() * share;
            hadOverlap = true;
        }
        return {total, hadOverlap};
    }

private:
    static bool isExact(const std::string& matchType)
    {
        return canonicallyEqual(uppercased(matchType), "EXACT");
    }

    KeywordMetricAggregate& aggregateOf(std::size_t key)
    {
        if (key >= m_aggregates.size())
            m_aggregates.resize(key + 1);
        if (!m_aggregates[key])
            m_aggregates[key].emplace();
        return *m_aggregates[key];
    }

    void addSpend(KeywordMetricAggregate& aggregate, std::size_t day, const Decimal& amount)
    {
        aggregate.addSpend(day, amount);
        if (day >= m_spendByDay.size())
            m_spendByDay.resize(day + 1);
        m_spendByDay[day] = m_spendByDay[day] + amount;
    }

    Keys m_keys;
    std::vector<std::optional<KeywordMetricAggregate>> m_aggregates; // by key
    std::vector<Decimal> m_spendByDay;                               // by day, every ads row counted
    std::vector<RevenueDay> m_revenue;
};

std::optional<Decimal> medianOf(std::vector<Decimal> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) / Decimal(2);
}

} // namespace

std::vector<AdvisorRow> advisorRows(Database& db, std::int64_t appID, const VerdictConfig& config, TimePoint now)
{
    std::vector<KeywordRow> keywords = keywordRows(db, appID);
    const std::string cutoff = utcDaysAgo(30, now);
    const std::optional<std::int64_t> orgID = selectedASAOrgID(db);

    AdvisorJoin join;
    join.readMetrics(db, appID, cutoff, orgID);
    join.readRevenue(db, appID, cutoff);
    std::vector<std::size_t> keys;
    keys.reserve(keywords.size());
    for (const KeywordRow& row : keywords)
        keys.push_back(join.keyOf(row));
    join.readSearchTerms(db, appID, cutoff, orgID, keys);

    std::vector<std::optional<Decimal>> cpas;
    cpas.reserve(keywords.size());
    std::vector<Decimal> present;
    for (const std::size_t key : keys) {
        const KeywordMetricAggregate* aggregate = join.aggregate(key);
        if (aggregate && aggregate->installs >= 1)
            present.push_back(*cpas.emplace_back(aggregate->spend / Decimal(aggregate->installs)));
        else
            cpas.emplace_back();
    }
    const std::optional<Decimal> medianCPA = medianOf(std::move(present));

    std::vector<AdvisorRow> rows;
    rows.reserve(keywords.size());
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        KeywordRow& keyword = keywords[i];
        const KeywordMetricAggregate* aggregate = join.aggregate(keys[i]);
        const Decimal spend = aggregate ? aggregate->spend : Decimal{};
        const auto [total, hadOverlap] = join.revenueApportionment(keys[i]);
        std::optional<Decimal> roas;
        if (hadOverlap && Decimal{} < spend)
            roas = total / spend;

        const VerdictInput input{
            .organicRank = keyword.latestRank,
            .hasActiveExactAd = aggregate && aggregate->hasActiveExactAd,
            .hasSuggestedBid = aggregate && aggregate->suggestedBidMax.has_value(),
            .spendDaysObserved = aggregate ? static_cast<int>(aggregate->spendByDay.size()) : 0,
            .installs = aggregate ? aggregate->installs : 0,
            .cpa = cpas[i],
            .medianCPA = medianCPA,
            .hasCampaign = aggregate != nullptr,
            .rankImproving = keyword.latestRank && keyword.previousRank && *keyword.latestRank < *keyword.previousRank,
            .attributedRevenue = hadOverlap ? std::optional<Decimal>(total) : std::nullopt,
            .spend30d = spend,
            .rankChecked = keyword.snapshotCount > 0,
            .popularity = keyword.popularity,
        };
        rows.push_back(AdvisorRow{
            .keyword = std::move(keyword),
            .installs30d = input.installs,
            .spend30d = spend,
            .hasActiveExactAd = input.hasActiveExactAd,
            .suggestedBidMax = aggregate ? aggregate->suggestedBidMax : std::nullopt,
            .cpa = cpas[i],
            .revenue30d = total,
            .roas = std::move(roas),
            .verdict = verdict(input, config),
        });
    }
    return rows;
}

} // namespace ostrel
