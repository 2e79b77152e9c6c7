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

// The 30-day window of an app's Search Ads rows runs on the index keywordMetricDay_window (appID,
// day, orgID), made beside the schema, whether or not an organisation is selected. :orgID is NULL
// while none is. Search terms are few enough to read through.
constexpr const char* kMetricsSQL =
    "SELECT * FROM keywordMetricDay WHERE appID = :appID AND day >= :cutoff\n"
    "AND keywordText != :rollup\n"
    "AND (:orgID IS NULL OR orgID = :orgID)";
constexpr const char* kRevenueSQL = "SELECT * FROM revenueDay WHERE appID = :appID AND day >= :cutoff";
constexpr const char* kSearchTermsSQL =
    "SELECT * FROM searchTermDay WHERE appID = :appID AND day >= :cutoff\n"
    "AND (:orgID IS NULL OR orgID = :orgID)";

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
    std::size_t keyOf(const std::string& text, const std::string& storefront)
    {
        // A text is mostly tracked in one or two storefronts.
        auto& markets = m_bySpelling[text];
        for (const auto& [market, index] : markets)
            if (market == storefront)
                return index;
        std::string key = lowercased(text);
        key.append(1, '|').append(storefront);
        key = nfc(key);
        const std::size_t index = m_byKey.try_emplace(std::move(key), m_byKey.size()).first->second;
        markets.emplace_back(storefront, index);
        return index;
    }

    std::size_t keyCount() const { return m_byKey.size(); }

    std::size_t dayOf(const std::string& day)
    {
        // The reads come day by day.
        if (m_lastDay && m_lastDay->first == day)
            return m_lastDay->second;
        m_lastDay = &*m_days.try_emplace(day, m_days.size()).first;
        return m_lastDay->second;
    }
    std::size_t dayCount() const { return m_days.size(); }

    // The day's number when some ads or search-term row had that day.
    std::optional<std::size_t> knownDay(const std::string& day) const
    {
        if (const auto known = m_days.find(day); known != m_days.end())
            return known->second;
        return std::nullopt;
    }

private:
    std::unordered_map<std::string, std::size_t> m_byKey;
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::size_t>>> m_bySpelling; // text → storefronts
    std::unordered_map<std::string, std::size_t> m_days;
    const std::pair<const std::string, std::size_t>* m_lastDay = nullptr;
};

// The ads figures of one key in the window.
struct KeywordMetricAggregate {
    struct Day {
        bool observed = false;
        Decimal spend;
    };

    Decimal spend; // the sum of spendByDay, once the reads are done
    std::int64_t installs = 0;
    bool hasActiveExactAd = false;
    std::optional<Decimal> suggestedBidMax;
    std::vector<Day> spendByDay; // by day number
    int daysObserved = 0;

    void addSpend(std::size_t day, const Decimal& amount)
    {
        if (day >= spendByDay.size()) {
            if (spendByDay.empty())
                spendByDay.reserve(32); // a window's worth of days, so growing rarely moves them
            spendByDay.resize(day + 1);
        }
        Day& entry = spendByDay[day];
        if (!entry.observed) {
            entry.observed = true;
            entry.spend = amount;
            ++daysObserved;
        } else {
            entry.spend = entry.spend + amount;
        }
    }

    const Decimal* spendOn(std::size_t day) const
    {
        return day < spendByDay.size() && spendByDay[day].observed ? &spendByDay[day].spend : nullptr;
    }
};

// Whole-window state of one call. Spend is added up per key and day while reading; the key and
// day totals are formed from those sums afterwards (exact sums, so the order does not matter).
class AdvisorJoin {
public:
    void readMetrics(Database& db, std::int64_t appID, const std::string& cutoff, std::optional<std::int64_t> orgID)
    {
        Statement statement = db.prepare(kMetricsSQL);
        statement.bindAll(appID, cutoff, KeywordMetricDay::campaignRollup, orgID);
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
            aggregate.addSpend(m_keys.dayOf(statement.column<std::string>(day)),
                               moneyOrZero(statement.column<std::string>(spend)));
            aggregate.installs += statement.column<std::int64_t>(installs);
            if (!aggregate.hasActiveExactAd && statement.column<bool>(activeAd)) {
                if (const auto match = statement.column<std::optional<std::string>>(matchType))
                    aggregate.hasActiveExactAd = isExact(*match);
            }
            if (const auto bidText = statement.column<std::optional<std::string>>(suggestedBid)) {
                if (const auto bid = Decimal::parse(*bidText);
                    bid && (!aggregate.suggestedBidMax || *aggregate.suggestedBidMax <= *bid))
                    aggregate.suggestedBidMax = bid;
            }
        }
    }

    // Search terms stand in for the ads rows of tracked keywords that have none in the window.
    void readSearchTerms(Database& db, std::int64_t appID, const std::string& cutoff,
                         std::optional<std::int64_t> orgID, const std::vector<std::size_t>& trackedKeys)
    {
        std::vector<bool> adopt(m_keys.keyCount(), false);
        for (const std::size_t key : trackedKeys)
            adopt[key] = aggregate(key) == nullptr;

        Statement statement = db.prepare(kSearchTermsSQL);
        statement.bindAll(appID, cutoff, orgID);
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
            aggregate.addSpend(m_keys.dayOf(statement.column<std::string>(day)),
                               moneyOrZero(statement.column<std::string>(spend)));
            aggregate.installs += statement.column<std::int64_t>(installs);
        }
    }

    void readRevenue(Database& db, std::int64_t appID, const std::string& cutoff)
    {
        m_revenueRows = db.fetchAll<RevenueDay>(kRevenueSQL, appID, cutoff);
    }

    // Forms each key's spend and each day's spend over all keys, and reads the revenue amounts of the
    // days that had any.
    void sumSpend()
    {
        for (const RevenueDay& row : m_revenueRows)
            m_revenue.push_back({m_keys.knownDay(row.day), row.revenueDecimal()});
        m_spendByDay.assign(m_keys.dayCount(), Decimal{});
        for (std::optional<KeywordMetricAggregate>& aggregate : m_aggregates) {
            if (!aggregate)
                continue;
            for (std::size_t day = 0; day < aggregate->spendByDay.size(); ++day) {
                const KeywordMetricAggregate::Day& entry = aggregate->spendByDay[day];
                if (!entry.observed || entry.spend == Decimal{})
                    continue;
                aggregate->spend = aggregate->spend + entry.spend;
                m_spendByDay[day] = m_spendByDay[day] + entry.spend;
            }
        }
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
        for (const auto& [day, revenue] : m_revenue) {
            if (!day)
                continue;
            const Decimal* keySpend = keyAggregate->spendOn(*day);
            if (!keySpend || !(Decimal{} < *keySpend))
                continue;
            const Decimal& daySpend = m_spendByDay[*day];
            if (!(Decimal{} < daySpend))
                continue;
            const Decimal share = *keySpend / daySpend;
            total = total + revenue * share;
            hadOverlap = true;
        }
        return {total, hadOverlap};
    }

private:
    // Whether a match type upper-cased is "EXACT"; the few distinct spellings are worked out once.
    bool isExact(const std::string& matchType)
    {
        for (const auto& [spelling, exact] : m_matchTypes)
            if (spelling == matchType)
                return exact;
        const bool exact = canonicallyEqual(uppercased(matchType), "EXACT");
        m_matchTypes.emplace_back(matchType, exact);
        return exact;
    }

    KeywordMetricAggregate& aggregateOf(std::size_t key)
    {
        if (key >= m_aggregates.size())
            m_aggregates.resize(key + 1);
        if (!m_aggregates[key])
            m_aggregates[key].emplace();
        return *m_aggregates[key];
    }

    Keys m_keys;
    std::vector<std::optional<KeywordMetricAggregate>> m_aggregates; // by key
    std::vector<Decimal> m_spendByDay;                               // by day, every ads row counted
    std::vector<RevenueDay> m_revenueRows;
    std::vector<std::pair<std::optional<std::size_t>, Decimal>> m_revenue; // day number, amount; in read order
    std::vector<std::pair<std::string, bool>> m_matchTypes;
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
    join.sumSpend();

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
            .spendDaysObserved = aggregate ? aggregate->daysObserved : 0,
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
