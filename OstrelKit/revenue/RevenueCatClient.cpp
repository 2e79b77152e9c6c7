/*
 * Wraps the RevenueCat v2 API around an injected HttpClient, with get() as the single path for
 * every request: it adds the bearer header and retries chart requests on 429 after the wait
 * retryWait() reads from the reply. listProjects() follows "next_page" links within the API
 * origin, resolveProjectID() settles on one project, and listApps() and chartQueryOptions() fill
 * the shared, mutex-guarded caches. readChart() builds the filtered chart query and streams
 * points, which chartDays() and dailyRevenue() sum into rows. revenueCatNeedsProjectPick()
 * combines the secret store with a supplied listing to decide whether to ask the user.
 */
#include "OstrelKit/revenue/RevenueCatClient.h"

#include "OstrelKit/base/Cancellation.h"
#include "OstrelKit/base/DecimalInteger.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Json.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/net/PagedReadBudget.h"
#include "OstrelKit/secrets/RevenueCatError.h"
#include "OstrelKit/secrets/SecretStore.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ostrel {

namespace {

using json::Json;
using std::chrono::nanoseconds;

constexpr std::string_view kSecretKeyPrefix = "sk_";
// The only status get() retries.
constexpr int kRateLimited = 429;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// The member of the JSON object found between the text's first "{" and last "}", as a whole
// number of at least 0.
std::optional<std::int64_t> jsonInt(std::string_view text, const char* key)
{
    // Slicing from the first "{" to the last "}" lets a body with text around its JSON still
    // parse, e.g. "error {\"backoff_ms\": 500}" yields the object.
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    Json object;
    try {
        object = json::parse(text.substr(open, close - open + 1));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    if (!object.is_object())
        return std::nullopt;
    const auto member = object.find(key);
    if (member == object.end())
        return std::nullopt;

    std::optional<std::int64_t> value;
    if (member->is_number_unsigned()) {
        const auto number = member->get<std::uint64_t>();
        // An unsigned value above the int64 maximum is clamped to it rather than wrapped.
        value = number > static_cast<std::uint64_t>(kInt64Max) ? kInt64Max : static_cast<std::int64_t>(number);
    } else if (member->is_number_integer()) {
        value = member->get<std::int64_t>();
    } else if (member->is_number_float()) {
        // Truncation toward zero: 1.9 gives 1 and -1.9 gives -1, which is then raised to 0 below.
        const double number = std::trunc(member->get<double>());
        // Doubles at these bounds are already outside the 64-bit range.
        value = number >= 0x1p63 ? kInt64Max : number < -0x1p63 ? kInt64Min : static_cast<std::int64_t>(number);
    } else if (member->is_string()) {
        // A number written as text, such as "30", counts; text that is not a whole number, a
        // Boolean, null or a nested value leaves no value.
        value = parseDecimalInt64(member->get_ref<const std::string&>());
    }
    // A negative count becomes 0, which still counts as found and stops retryWait() from looking
    // at later sources.
    if (value && *value < 0)
        value = 0;
    return value;
}

// Splits at every line break: LF, CR, CR LF, VT, FF, NEL, LS and PS. Empty lines are dropped.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    size_t start = 0;
    size_t i = 0;
    // Pushes only non-empty spans, so two breaks in a row add no empty line; the caller's `i` is
    // then moved past the break.
    const auto endLine = [&](size_t breakLength) {
        if (i > start)
            result.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    };
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        // CR LF is tested before a lone CR so the pair counts as one break.
        if (rest.starts_with("\r\n"))
            endLine(2);
        else if (rest[0] == '\n' || rest[0] == '\r' || rest[0] == '\v' || rest[0] == '\f')
            endLine(1);
        else if (rest.starts_with("\xC2\x85"))
            endLine(2);
        else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
            endLine(3);
        else
            ++i;
    }
    // Flushes the text after the last break; a length of 0 leaves `i` where it is.
    endLine(0);
    return result;
}

// The seconds of the first "Retry-After:" line that holds a whole number, at least 0.
std::optional<std::int64_t> retryAfterHeaderSeconds(std::string_view text)
{
    static constexpr std::string_view kName = "retry-after:";
    for (const std::string_view line : lines(text)) {
        // Leading and trailing horizontal white space is dropped, so "  Retry-After: 5" still
        // matches.
        const std::string trimmed = trimHorizontalWhitespace(line);
        if (trimmed.size() < kName.size())
            continue;
        bool named = true;
        // Only ASCII letters are folded, and only the first kName.size() characters are compared.
        for (size_t i = 0; i < kName.size(); ++i) {
            char c = trimmed[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            named = named && c == kName[i];
        }
        if (!named)
            continue;
        // A line whose value is not a whole number, such as an HTTP date, is passed over and the
        // search goes on to the next line.
        if (const auto seconds
            = parseDecimalInt64(trimHorizontalWhitespace(std::string_view(trimmed).substr(kName.size()))))
            return *seconds < 0 ? 0 : *seconds;
    }
    return std::nullopt;
}

// count × unit, at most the client's longest wait (which also keeps the product in range).
nanoseconds boundedWait(std::int64_t count, nanoseconds unit)
{
    const nanoseconds limit = RevenueCatClient::kMaxRetryWait;
    // Comparing with limit / unit before multiplying keeps the product from overflowing: with 1ms
    // the bound is 60000, so 70000 gives 60s and 2 with 1s gives 2s.
    return count >= limit / unit ? limit : count * unit;
}

// What a 429 reply asks to wait: the first of its body's "backoff_ms" (milliseconds),
// "Retry-After" and "retry_after" (seconds) and its Retry-After header line; 0 without any.
nanoseconds retryWait(std::string_view text)
{
    using namespace std::chrono_literals;
    // "backoff_ms" wins even when a Retry-After member is also present.
    if (const auto milliseconds = jsonInt(text, "backoff_ms"))
        return boundedWait(*milliseconds, 1ms);
    for (const char* key : {"Retry-After", "retry_after"})
        if (const auto seconds = jsonInt(text, key))
            return boundedWait(*seconds, 1s);
    if (const auto seconds = retryAfterHeaderSeconds(text))
        return boundedWait(*seconds, 1s);
    // A zero wait makes get() retry at once without calling m_sleep.
    return 0ns;
}

// The integer part, toward zero, held within 64 bits.
std::int64_t wholeCount(const Decimal& value)
{
    std::string text = value.toString();
    // Cuts at the decimal point: "12.7" gives "12" and "-3.9" gives "-3".
    text = text.substr(0, text.find('.'));
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // E.g. "99999999999999999999" gives kInt64Max; a negative of that size gives kInt64Min.
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? kInt64Min : kInt64Max;
    return count;
}

bool isMainSeries(const ChartPoint& point)
{
    return !point.measure || *point.measure == 0;
}

} // namespace

RevenueCatClient::RevenueCatClient(std::string apiKey, std::shared_ptr<HttpClient> http,
                                   std::optional<std::string> projectID, Url baseURL, Sleep sleep)
    : m_apiKey(std::move(apiKey)), m_http(std::move(http)), m_baseURL(std::move(baseURL)),
      m_projectID(std::move(projectID)), m_sleep(std::move(sleep)),
      m_appsByProject(std::make_shared<AppsByProject>()), m_chartOptions(std::make_shared<ChartOptionsByKey>())
{
    // Without an injected wait, a cancellable sleep is used, so a stop request ends a pending
    // wait.
    if (!m_sleep)
        m_sleep = [](nanoseconds duration, std::stop_token stop) { cancellableSleep(duration, stop); };
}

bool RevenueCatClient::isSecretAPIKey(std::string_view key)
{
    const std::string trimmed = trimWhitespaceAndNewlines(key);
    // "sk_" alone is rejected; "sk_a" passes, as does " sk_a\n" once trimmed.
    return trimmed.size() > kSecretKeyPrefix.size() && trimmed.starts_with(kSecretKeyPrefix);
}

void RevenueCatClient::requireProjectID(const std::string& projectID)
{
    requireRevenueCatProjectID(projectID);
}

Bytes RevenueCatClient::get(const Url& url, std::stop_token stop) const
{
    // Only chart paths get kChartAttempts; any other request is tried once, so a 429 on it is
    // thrown at once.
    const int attempts = url.path().find("/charts/") != std::string::npos ? kChartAttempts : 1;
    const Headers headers{bearerAuthorization(m_apiKey)};
    for (int attempt = 1;; ++attempt) {
        try {
            return m_http->get(url, headers, stop);
        } catch (const ITunesError& error) {
            // With three attempts, a 429 on the third is rethrown; other statuses and other
            // exception types pass straight through.
            if (error.status() != kRateLimited || attempt >= attempts)
                throw;
            const nanoseconds wait = retryWait(error.text());
            if (wait > nanoseconds::zero())
                m_sleep(wait, stop);
        }
    }
}

std::optional<Url> RevenueCatClient::listURL(std::string_view reference) const
{
    // A relative "next_page" such as "/v2/projects?starting_after=x" takes the base URL's scheme,
    // host and port.
    std::optional<Url> resolved = m_baseURL.resolving(reference);
    if (!resolved)
        return std::nullopt;
    // A fragment is never sent.
    std::string text = resolved->text().substr(0, resolved->text().find('#'));
    // Matches a query item named exactly "limit", whatever its value.
    bool hasLimit = false;
    for (const auto& item : Url(text).queryItems())
        hasLimit = hasLimit || item.first == "limit";
    if (!hasLimit) {
        // Adds "?" when there is no query, "&" only when the query is non-empty, so "…/projects?"
        // becomes "…/projects?limit=100".
        const size_t question = text.find('?');
        if (question == std::string::npos)
            text += '?';
        else if (question + 1 < text.size())
            text += '&';
        text += "limit=100";
    }
    return Url(std::move(text));
}

std::vector<RevenueCatProject> RevenueCatClient::listProjects(std::stop_token stop) const
{
    const std::optional<std::string> apiOrigin = m_baseURL.origin();
    // Counts the bytes of every page read; going past its limit ends the listing with an error.
    PagedReadBudget budget;
    std::vector<RevenueCatProject> projects;
    std::optional<Url> page = listURL("/v2/projects?limit=100");
    for (int read = 1;; ++read) {
        const Bytes reply = get(*page, stop);
        budget.count(reply.size());
        // The size before reading shows whether this page added any project.
        const std::size_t before = projects.size();
        const std::optional<std::string> nextPage = ProjectListEnvelope::read(reply, projects);
        // Stops at a page that added nothing, a missing or empty next_page, or the 20th page,
        // returning what has been read so far.
        if (projects.size() == before || !nextPage || nextPage->empty() || read == kMaxProjectPages)
            break;
        // The key travels with every request, so a page elsewhere is never asked for; and since
        // the projects beyond it stay unknown, the listing fails rather than pass for complete.
        page = listURL(*nextPage);
        if (!page)
            throw DecodingError("The reply could not be read: next_page is not a link.");
        // A link with no origin is rejected like one on another server.
        if (!page->origin() || page->origin() != apiOrigin)
            throw RevenueCatError::offOriginPage();
    }
    return projects;
}

std::string RevenueCatClient::resolveProjectID(std::stop_token stop) const
{
    if (m_projectID) {
        // A configured id is checked but no request is made.
        requireProjectID(*m_projectID);
        return *m_projectID;
    }
    const std::vector<RevenueCatProject> projects = listProjects(stop);
    if (projects.empty())
        throw RevenueCatError::noProjects();
    if (projects.size() > 1) {
        std::vector<std::string> ids;
        ids.reserve(projects.size());
        for (const RevenueCatProject& project : projects)
            ids.push_back(project.id);
        // Several projects are not chosen among; every id goes with the error for the caller to
        // offer.
        throw RevenueCatError::needsProjectPick(std::move(ids));
    }
    requireProjectID(projects.front().id);
    return projects.front().id;
}

Url RevenueCatClient::projectURL(const std::string& projectID) const
{
    return m_baseURL.appendingPathSegment("v2").appendingPathSegment("projects").appendingPathSegment(projectID);
}

std::vector<RevenueCatApp> RevenueCatClient::listApps(std::stop_token stop) const
{
    return listApps(resolveProjectID(stop), stop);
}

std::vector<RevenueCatApp> RevenueCatClient::listApps(const std::string& projectID, std::stop_token stop) const
{
    {
        // The lock is released before the request, so other threads are not held up by the
        // network; two threads missing together both fetch and the later write stays.
        std::lock_guard lock(m_appsByProject->mutex);
        const auto cached = m_appsByProject->storage.find(projectID);
        if (cached != m_appsByProject->storage.end())
            return cached->second;
    }
    // Only the first page: a project with more than 100 apps is not provided for.
    const Url url = projectURL(projectID).appendingPathSegment("apps").withQuery({{"limit", "100"}});
    // When decoding throws, nothing is cached and the next call asks again.
    std::vector<RevenueCatApp> apps = AppListEnvelope::decode(get(url, stop)).items;
    std::lock_guard lock(m_appsByProject->mutex);
    m_appsByProject->storage[projectID] = apps;
    return apps;
}

ChartQueryOptions RevenueCatClient::chartQueryOptions(const std::string& projectID, const std::string& chart,
                                                      const std::string& appID, std::stop_token stop) const
{
    // Not keyed by app: the choice made for the first app serves every app of the project.
    const std::string key = projectID + "/" + chart;
    {
        std::lock_guard lock(m_chartOptions->mutex);
        const auto cached = m_chartOptions->values.find(key);
        if (cached != m_chartOptions->values.end())
            return cached->second;
    }
    const Url url = projectURL(projectID).appendingPathSegment("charts").appendingPathSegment(chart)
                        .appendingPathSegment("options");
    // A reply that lacks an app filter or a day resolution throws here and is not cached.
    const ChartQueryOptions options = ChartOptionsEnvelope::decode(get(url, stop)).queryOptions(appID);
    std::lock_guard lock(m_chartOptions->mutex);
    m_chartOptions->values[key] = options;
    return options;
}

void RevenueCatClient::readChart(const std::string& chart, const std::string& projectID, const std::string& appID,
                                 const std::string& startDate, const std::string& endDate, std::stop_token stop,
                                 const std::function<void(ChartPoint&& point)>& point) const
{
    const ChartQueryOptions options = chartQueryOptions(projectID, chart, appID, stop);
    // Builds [{"name": <app filter id>, "values": [<app id>]}], sent as the "filters" query item.
    Json filter = Json::object();
    filter["name"] = options.appFilterID;
    filter["values"] = Json::array({appID});
    std::string filters;
    try {
        // Serialising throws for an app id that is not valid UTF-8.
        filters = Json::array({std::move(filter)}).dump();
    } catch (const Json::exception&) {
        throw DecodingError("The reply could not be read: an app id is not valid text.");
    }
    const Url url = projectURL(projectID).appendingPathSegment("charts").appendingPathSegment(chart).withQuery({
        {"start_date", startDate},
        {"end_date", endDate},
        {"resolution", options.dayResolutionID},
        {"filters", filters},
    });
    // Points reach `point` while the reply is read; an error in the reply comes after the earlier
    // points have been handed over.
    ChartDataEnvelope::read(get(url, stop), point);
}

RevenueCatClient::DaySums RevenueCatClient::chartDays(const std::string& chart, const std::string& projectID,
                                                      const std::string& appID, const std::string& startDate,
                                                      const std::string& endDate, std::stop_token stop) const
{
    DaySums sums;
    readChart(chart, projectID, appID, startDate, endDate, stop, [&](ChartPoint&& point) {
        // Skips side series, points without a day and days outside the range; comparing
        // "yyyy-MM-dd" texts orders them as dates.
        if (!isMainSeries(point) || !point.day || *point.day < startDate || *point.day > endDate)
            return;
        // The first point of a day starts from a default-constructed Decimal.
        Decimal& sum = sums[*point.day];
        sum = sum + point.value;
    });
    return sums;
}

std::vector<DailyRevenue> RevenueCatClient::dailyRevenue(const std::optional<std::string>& bundleID,
                                                         const std::string& startDate, const std::string& endDate,
                                                         std::stop_token stop)
{
    if (!bundleID || bundleID->empty())
        return {};
    const std::string projectID = resolveProjectID(stop);
    std::optional<RevenueCatApp> app;
    for (RevenueCatApp& candidate : listApps(projectID, stop)) {
        // The first app of either App Store type with this bundle id is used; others with the same
        // id are ignored.
        if ((candidate.type == "app_store" || candidate.type == "mac_app_store") && candidate.bundleID == bundleID) {
            app = std::move(candidate);
            break;
        }
    }
    if (!app)
        return {};

    // Paying users are a nicety: a failing "actives" chart leaves them at 0 rather than losing
    // the revenue. Cancellation is never a failure to drop.
    const auto optionalActives = [&](auto fetch) -> std::optional<decltype(fetch())> {
        // Any std::exception other than CancellationError becomes nullopt; exceptions of other
        // types still propagate.
        try {
            return fetch();
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };

    // A range keeps points by day; a single day sums every main-series point whatever its day.
    if (startDate != endDate) {
        const DaySums revenue = chartDays("revenue", projectID, app->id, startDate, endDate, stop);
        const DaySums actives = optionalActives(
            [&] { return chartDays("actives", projectID, app->id, startDate, endDate, stop); }).value_or(DaySums());
        std::vector<DailyRevenue> days;
        days.reserve(revenue.size());
        // Rows come only from days with revenue; days found only in "actives" give no row.
        for (const auto& [day, sum] : revenue) { // std::map: ascending day order
            const auto users = actives.find(day);
            // Paying users are the whole part of the sum, so 4.9 gives 4.
            days.push_back({day, sum, users == actives.end() ? 0 : wholeCount(users->second)});
        }
        return days;
    }

    const auto mainSum = [&](const std::string& chart) {
        Decimal sum;
        readChart(chart, projectID, app->id, startDate, endDate, stop, [&](ChartPoint&& point) {
            if (isMainSeries(point))
                sum = sum + point.value;
        });
        return sum;
    };
    const Decimal revenue = mainSum("revenue");
    const auto actives = optionalActives([&] { return mainSum("actives"); });
    // Exactly one row, even when the chart returned no points.
    return {{startDate, revenue, actives ? wholeCount(*actives) : 0}};
}

RevenueCatOverview RevenueCatClient::overviewMetrics(std::stop_token stop) const
{
    // Resolving the project may itself list projects before the overview request.
    const Url url = projectURL(resolveProjectID(stop)).appendingPathSegment("metrics").appendingPathSegment("overview");
    return OverviewEnvelope::decode(get(url, stop));
}

bool revenueCatNeedsProjectPick(SecretStore& store,
                                const std::function<std::vector<RevenueCatProject>()>& listProjects)
{
    // Every failure below means "nothing to ask the user now"; a later check asks again.
    std::optional<std::string> key;
    try {
        key = store.loadRevenueCatKey();
    } catch (...) {
        // Any exception from the store, whatever its type, gives false.
        return false;
    }
    if (!key || key->empty())
        return false;
    try {
        const auto projectID = store.loadRevenueCatProjectID();
        // A stored id beginning with "proj" means a project is already chosen.
        if (projectID && projectID->starts_with("proj"))
            return false;
    } catch (...) {
        // An unreadable project id counts as none.
    }
    try {
        // Only more than one listed project needs a pick; zero or one does not.
        return listProjects().size() > 1;
    } catch (const CancellationError&) {
        // A cancelled caller gets no answer rather than a made-up one.
        throw;
    } catch (...) {
        return false;
    }
}

} // namespace ostrel
