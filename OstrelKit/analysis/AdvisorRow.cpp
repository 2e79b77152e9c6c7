#include "OstrelKit/analysis/AdvisorRow.h"

#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/base/UtcDays.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/KeywordMetricDay.h"
#include "OstrelKit/store/RevenueDay.h"
#include "OstrelKit/store/StoredAmount.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// The window's Search Ads rows, with the columns the join uses: appID = :appID AND day >= :cutoff
// AND (:orgID IS NULL OR orgID = :orgID), on the index keywordMetricDay_windowFigures (appID, day,
// orgID, then every column read). The window's days with rows are walked one by one (each the
// smallest day after the last), and each day's rows are read on their own, with the organisation
// when one is selected, so the read never steps over the other organisations' entries and no row
// carries its day. The campaign rollups (keywordText != :rollup) are left out while reading, which
// costs less than a second comparison in SQLite per row.
constexpr const char* kMetricDaysSQL
    = "WITH RECURSIVE windowDay(day) AS (\n"
      "SELECT MIN(day) FROM keywordMetricDay WHERE appID = :appID AND day >= :cutoff\n"
      "UNION ALL\n"
      "SELECT (SELECT MIN(day) FROM keywordMetricDay WHERE appID = :appID AND day > windowDay.day)\n"
      "FROM windowDay WHERE windowDay.day IS NOT NULL)\n"
      "SELECT day FROM windowDay WHERE day IS NOT NULL";
constexpr const char* kMetricsOfDayAndOrgSQL
    = "SELECT keywordText, storefront, spend, installs, matchType, activeAd, suggestedBidMax\n"
      "FROM keywordMetricDay WHERE appID = ? AND day = ? AND orgID = ?";
constexpr const char* kMetricsOfDaySQL
    = "SELECT keywordText, storefront, spend, installs, matchType, activeAd, suggestedBidMax\n"
      "FROM keywordMetricDay WHERE appID = ? AND day = ?";
enum MetricColumn {
    kMetricText,
    kMetricStorefront,
    kMetricSpend,
    kMetricInstalls,
    kMetricMatchType,
    kMetricActiveAd,
    kMetricSuggestedBid,
};

constexpr const char* kRevenueSQL = "SELECT * FROM revenueDay WHERE appID = :appID AND day >= :cutoff";

// The window's search terms: appID = :appID AND day >= :cutoff AND (:orgID IS NULL OR orgID =
// :orgID), on the index searchTermDay_window (appID, day, orgID) the same way as the keyword rows.
// Parameters: appID, cutoff (, orgID).
constexpr const char* kSearchTermsOfOrgSQL
    = "WITH RECURSIVE windowDay(day) AS (\n"
      "SELECT MIN(day) FROM searchTermDay WHERE appID = :appID AND day >= :cutoff\n"
      "UNION ALL\n"
      "SELECT (SELECT MIN(day) FROM searchTermDay WHERE appID = :appID AND day > windowDay.day)\n"
      "FROM windowDay WHERE windowDay.day IS NOT NULL)\n"
      "SELECT t.text, t.storefront, t.day, t.spend, t.installs\n"
      "FROM windowDay JOIN searchTermDay t\n"
      "ON t.appID = :appID AND t.day = windowDay.day AND t.orgID = :orgID";
constexpr const char* kSearchTermsSQL = "SELECT text, storefront, day, spend, installs FROM searchTermDay\n"
                                        "WHERE appID = :appID AND day >= :cutoff";
enum TermColumn { kTermText, kTermStorefront, kTermDay, kTermSpend, kTermInstalls };

// Maps keyed by text that are looked up with the views a statement hands out, without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template<class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// Dense numbers for the join keys and the days, so the working maps are vectors. Texts are lower-cased
// and composed (NFC) once per distinct spelling, not once per row.
class Keys {
public:
    // One way a key is written: a text and a storefront exactly as stored.
    struct Spelling {
        std::string text;
        std::string storefront;
        std::size_t key = 0;
    };

    // The key of a text in a storefront: the text lower-cased in the root locale, "|", the storefront
    // as stored; equal under canonical equivalence.
    std::size_t keyOf(std::string_view text, std::string_view storefront)
    {
        return m_spellings[spellingOf(text, storefront)].key;
    }

    // The number of a spelling, made on first sight.
    std::size_t spellingOf(std::string_view text, std::string_view storefront)
    {
        auto known = m_bySpelling.find(text);
        if (known == m_bySpelling.end())
            known = m_bySpelling.emplace(std::string(text), std::vector<std::size_t>{}).first;
        // A text is mostly tracked in one or two storefronts.
        for (const std::size_t number : known->second)
            if (m_spellings[number].storefront == storefront)
                return number;
        std::string key = lowercased(text);
        key.append(1, '|').append(storefront);
        key = nfc(key);
        const std::size_t index = m_byKey.try_emplace(std::move(key), m_byKey.size()).first->second;
        known->second.push_back(m_spellings.size());
        m_spellings.push_back({std::string(text), std::string(storefront), index});
        return m_spellings.size() - 1;
    }

    const Spelling& spelling(std::size_t number) const { return m_spellings[number]; }

    std::size_t keyCount() const { return m_byKey.size(); }

    std::size_t dayOf(std::string_view day)
    {
        // The reads come day by day.
        if (m_lastDay && m_lastDay->first == day)
            return m_lastDay->second;
        auto known = m_days.find(day);
        if (known == m_days.end())
            known = m_days.emplace(std::string(day), m_days.size()).first;
        m_lastDay = &*known;
        return known->second;
    }

    // The day's number when some ads or search-term row had that day.
    std::optional<std::size_t> knownDay(std::string_view day) const
    {
        if (const auto known = m_days.find(day); known != m_days.end())
            return known->second;
        return std::nullopt;
    }

private:
    std::unordered_map<std::string, std::size_t> m_byKey;
    std::vector<Spelling> m_spellings;
    TextMap<std::vector<std::size_t>> m_bySpelling; // text → its spellings (one per storefront)
    TextMap<std::size_t> m_days;
    const std::pair<const std::string, std::size_t>* m_lastDay = nullptr; // nodes stay where they are
};

// The keys of one read's rows, which come day by day, each day's mostly in the order of the day before
// (the index sorts them by text): the spelling at the same place the day before is compared first,
// and only a row that differs is looked up.
class RowKeys {
public:
    explicit RowKeys(Keys& keys) : m_keys(keys) {}

    std::size_t keyOf(std::size_t day, std::string_view text, std::string_view storefront)
    {
        if (day != m_day) {
            m_day = day;
            m_before.swap(m_today);
            m_today.clear();
        }
        const std::size_t place = m_today.size();
        std::size_t number = 0;
        if (place < m_before.size() && m_keys.spelling(m_before[place]).text == text
            && m_keys.spelling(m_before[place]).storefront == storefront)
            number = m_before[place];
        else
            number = m_keys.spellingOf(text, storefront);
        m_today.push_back(number);
        return m_keys.spelling(number).key;
    }

private:
    Keys& m_keys;
    std::size_t m_day = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> m_before; // spelling numbers of the day before, in read order
    std::vector<std::size_t> m_today;
};

// The ads figures of one tracked key in the window.
struct KeywordMetricAggregate {
    struct Day {
        bool observed = false;
        Decimal spend;
    };

    Decimal spend; // the sum of spendByDay, once the reads are done
    std::int64_t installs = 0;
    bool hasActiveExactAd = false;
    std::optional<Decimal> suggestedBidMax;
    std::string suggestedBidMaxText; // as read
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

    // A bid that is no number is ignored. Most rows repeat the key's highest bid, which is then not
    // read again.
    void addSuggestedBid(std::string_view text)
    {
        if (suggestedBidMax && text == suggestedBidMaxText)
            return;
        if (const auto bid = Decimal::parse(text); bid && (!suggestedBidMax || *suggestedBidMax <= *bid)) {
            suggestedBidMax = bid;
            suggestedBidMaxText.assign(text);
        }
    }

    const Decimal* spendOn(std::size_t day) const
    {
        return day < spendByDay.size() && spendByDay[day].observed ? &spendByDay[day].spend : nullptr;
    }
};

// Whole-window state of one call. Only the keys of tracked keywords get figures; every row read
// still adds its spend to its day's total, which the revenue shares divide by. Sums are exact, so
// the order they are formed in does not matter.
class AdvisorJoin {
public:
    // The keys of the keywords, in their order; rows of other keys only count in their day's spend.
    std::vector<std::size_t> trackKeys(const std::vector<KeywordRow>& keywords)
    {
        std::vector<std::size_t> keys;
        keys.reserve(keywords.size());
        for (const KeywordRow& row : keywords)
            keys.push_back(m_keys.keyOf(row.text, row.storefront));
        m_aggregates.resize(m_keys.keyCount());
        m_tracked.assign(m_keys.keyCount(), false);
        for (const std::size_t key : keys)
            m_tracked[key] = true;
        return keys;
    }

    void readMetrics(Database& db, std::int64_t appID, const std::string& cutoff, std::optional<std::int64_t> orgID)
    {
        const std::vector<std::string> days = db.fetchColumn<std::string>(kMetricDaysSQL, appID, cutoff);
        Statement statement = db.prepare(orgID ? kMetricsOfDayAndOrgSQL : kMetricsOfDaySQL);
        RowKeys rowKeys(m_keys);
        for (const std::string& dayText : days) {
            const std::size_t day = dayOf(dayText);
            statement.reset();
            statement.bindAll(appID, dayText);
            if (orgID)
                statement.bind(3, *orgID);
            DecimalSum& daySpend = m_spendByDay[day];
            while (statement.step()) {
                // SQL's != on a text is byte inequality; a blob is never equal to a text.
                const std::optional<std::string_view> asText = statement.columnIfText(kMetricText);
                if (asText && *asText == KeywordMetricDay::campaignRollup)
                    continue;
                const std::string_view text = asText ? *asText : statement.column<std::string_view>(kMetricText);
                const std::size_t key = rowKeys.keyOf(day, text, statement.column<std::string_view>(kMetricStorefront));
                const Decimal spend = storedAmount(statement.column<std::string_view>(kMetricSpend), "spend");
                daySpend += spend;
                if (!isTracked(key))
                    continue;
                KeywordMetricAggregate& aggregate = aggregateOf(key);
                aggregate.addSpend(day, spend);
                aggregate.installs += statement.column<std::int64_t>(kMetricInstalls);
                if (!aggregate.hasActiveExactAd && statement.column<bool>(kMetricActiveAd)) {
                    if (const auto match = statement.column<std::optional<std::string_view>>(kMetricMatchType))
                        aggregate.hasActiveExactAd = isExact(*match);
                }
                if (const auto bid = statement.column<std::optional<std::string_view>>(kMetricSuggestedBid))
                    aggregate.addSuggestedBid(*bid);
            }
        }
    }

    // Search terms stand in for the ads rows of tracked keywords that have none in the window.
    void readSearchTerms(Database& db, std::int64_t appID, const std::string& cutoff, std::optional<std::int64_t> orgID)
    {
        std::vector<bool> adopt(m_tracked.size(), false);
        for (std::size_t key = 0; key < m_tracked.size(); ++key)
            adopt[key] = m_tracked[key] && !m_aggregates[key];

        Statement statement = db.prepare(orgID ? kSearchTermsOfOrgSQL : kSearchTermsSQL);
        if (orgID)
            statement.bindAll(appID, cutoff, *orgID);
        else
            statement.bindAll(appID, cutoff);
        RowKeys rowKeys(m_keys);
        while (statement.step()) {
            const std::size_t day = dayOf(statement.column<std::string_view>(kTermDay));
            const std::size_t key = rowKeys.keyOf(day, statement.column<std::string_view>(kTermText),
                                                  statement.column<std::string_view>(kTermStorefront));
            if (key >= adopt.size() || !adopt[key])
                continue;
            KeywordMetricAggregate& aggregate = aggregateOf(key);
            const Decimal spend = storedAmount(statement.column<std::string_view>(kTermSpend), "spend");
            m_spendByDay[day] += spend;
            aggregate.addSpend(day, spend);
            aggregate.installs += statement.column<std::int64_t>(kTermInstalls);
        }
    }

    // Each tracked key's spend, and the revenue of the days that had ads spend, read once for all
    // keys.
    void readRevenue(Database& db, std::int64_t appID, const std::string& cutoff)
    {
        for (const RevenueDay& row : db.fetchAll<RevenueDay>(kRevenueSQL, appID, cutoff)) {
            const std::optional<std::size_t> day = m_keys.knownDay(row.day);
            if (!day)
                continue;
            Decimal daySpend = m_spendByDay[*day].total();
            if (Decimal{} < daySpend)
                m_revenue.push_back({*day, row.revenueDecimal(), std::move(daySpend)});
        }
    }

    void sumSpend()
    {
        for (std::optional<KeywordMetricAggregate>& aggregate : m_aggregates) {
            if (!aggregate)
                continue;
            DecimalSum total;
            for (const KeywordMetricAggregate::Day& entry : aggregate->spendByDay)
                if (entry.observed)
                    total += entry.spend;
            aggregate->spend = total.total();
        }
    }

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
        DecimalSum total; // exact, so the same as adding each product in turn
        bool hadOverlap = false;
        for (const RevenueOfDay& day : m_revenue) {
            const Decimal* keySpend = keyAggregate->spendOn(day.day);
            if (!keySpend || !(Decimal{} < *keySpend))
                continue;
            total.addProduct(day.revenue, *keySpend / day.spend);
            hadOverlap = true;
        }
        return {total.total(), hadOverlap};
    }

private:
    // A revenue day with ads spend over all keys.
    struct RevenueOfDay {
        std::size_t day = 0;
        Decimal revenue;
        Decimal spend;
    };

    bool isTracked(std::size_t key) const { return key < m_tracked.size() && m_tracked[key]; }

    std::size_t dayOf(std::string_view text)
    {
        const std::size_t day = m_keys.dayOf(text);
        if (day >= m_spendByDay.size())
            m_spendByDay.resize(day + 1);
        return day;
    }

    // Whether a match type upper-cased is "EXACT"; the few distinct spellings are worked out once.
    bool isExact(std::string_view matchType)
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
        if (!m_aggregates[key])
            m_aggregates[key].emplace();
        return *m_aggregates[key];
    }

    Keys m_keys;
    std::vector<bool> m_tracked; // by key
    std::vector<std::optional<KeywordMetricAggregate>> m_aggregates; // by key, tracked keys only
    std::vector<DecimalSum> m_spendByDay; // by day, every row read counted
    std::vector<RevenueOfDay> m_revenue;
    std::vector<std::pair<std::string, bool>> m_matchTypes;
};

std::optional<Decimal> medianOf(std::vector<Decimal> values)
{
    if (values.empty())
        return std::nullopt;
    // The middle value (and the one below it) without sorting the rest.
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    if (values.size() % 2 == 1)
        return values[middle];
    const Decimal& below = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (below + values[middle]) / Decimal(2);
}

} // namespace

std::vector<AdvisorRow> advisorRows(Database& db, std::int64_t appID, const VerdictConfig& config, TimePoint now)
{
    std::vector<KeywordRow> keywords = keywordRows(db, appID);
    const std::string cutoff = utcDaysAgo(30, now);
    const std::optional<std::int64_t> orgID = selectedASAOrgID(db);

    AdvisorJoin join;
    const std::vector<std::size_t> keys = join.trackKeys(keywords);
    join.readMetrics(db, appID, cutoff, orgID);
    join.readSearchTerms(db, appID, cutoff, orgID);
    join.readRevenue(db, appID, cutoff);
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
