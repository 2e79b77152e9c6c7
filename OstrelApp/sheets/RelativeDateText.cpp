#include "OstrelApp/sheets/RelativeDateText.h"

#include <QTimeZone>

#include <unicode/udisplaycontext.h>
#include <unicode/ureldatefmt.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace ostrel::app {

namespace {

struct FormatterCloser {
    void operator()(URelativeDateTimeFormatter* formatter) const { ureldatefmt_close(formatter); }
};
using Formatter = std::unique_ptr<URelativeDateTimeFormatter, FormatterCloser>;

// Wide units with the named forms ("yesterday", "last week") where the language has them. A
// formatter may not be shared between threads, so each thread keeps its own.
URelativeDateTimeFormatter* formatter()
{
    thread_local const Formatter instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        Formatter made(ureldatefmt_open("en", nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status));
        return U_SUCCESS(status) ? std::move(made) : Formatter();
    }();
    return instance.get();
}

// Whole steps of one calendar unit from `from` toward `to` (direction `sign`) that do not pass
// `to`. `estimate`, the difference of the calendar fields, is never too small and at most one too
// large (the time of day or the day of the month may not have come round yet).
template<class Step>
int wholeSteps(const QDateTime& from, const QDateTime& to, int sign, int estimate, Step step)
{
    int n = estimate;
    while (n > 0) {
        const QDateTime at = step(from, sign * n);
        if (sign < 0 ? at >= to : at <= to)
            break;
        --n;
    }
    return n;
}

} // namespace

QString relativeDateText(const QDateTime& date, const QDateTime& now)
{
    const QDateTime target = date.toTimeZone(now.timeZone());
    // Past dates are counted back from now, future ones forward, as a calendar would.
    const int sign = target < now ? -1 : 1;
    const QDate a = now.date();
    const QDate b = target.date();

    QDateTime cursor = now;
    const int years = wholeSteps(cursor, target, sign, std::abs(b.year() - a.year()),
                                 [](const QDateTime& t, int k) { return t.addYears(k); });
    cursor = cursor.addYears(sign * years);
    const int monthEstimate
        = std::abs((b.year() * 12 + b.month()) - (cursor.date().year() * 12 + cursor.date().month()));
    const int months
        = wholeSteps(cursor, target, sign, monthEstimate, [](const QDateTime& t, int k) { return t.addMonths(k); });
    cursor = cursor.addMonths(sign * months);
    const int days = wholeSteps(cursor, target, sign, int(std::abs(cursor.date().daysTo(b))),
                                [](const QDateTime& t, int k) { return t.addDays(k); });
    cursor = cursor.addDays(sign * days);
    const qint64 seconds = std::abs(cursor.secsTo(target));

    const std::array<std::pair<qint64, URelativeDateTimeUnit>, 7> parts{{
        {years, UDAT_REL_UNIT_YEAR},
        {months, UDAT_REL_UNIT_MONTH},
        {days / 7, UDAT_REL_UNIT_WEEK},
        {days % 7, UDAT_REL_UNIT_DAY},
        {seconds / 3600, UDAT_REL_UNIT_HOUR},
        {seconds % 3600 / 60, UDAT_REL_UNIT_MINUTE},
        {seconds % 60, UDAT_REL_UNIT_SECOND},
    }};
    qint64 offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& [count, partUnit] : parts) {
        if (count != 0) {
            offset = sign * count;
            unit = partUnit;
            break;
        }
    }

    URelativeDateTimeFormatter* format = formatter();
    if (!format)
        return QString();
    std::array<UChar, 128> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length
        = ureldatefmt_format(format, double(offset), unit, buffer.data(), int32_t(buffer.size()), &status);
    if (U_FAILURE(status))
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

} // namespace ostrel::app
