#pragma once

#include "OstrelKit/base/DateTime.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ostrel::app {

// Dates as the user reads them: in the local time zone and the given locale's words and order.
// Qt has no abbreviated style, so it is derived from the locale's long date with the weekday left
// out and the month name shortened ("Mar 3, 2025" in US English, "3. März 2025" in German).

// The moment in the local time zone.
QDateTime localDateTime(TimePoint time);
// The abbreviated date, without time.
QString abbreviatedDate(TimePoint time, const QLocale& locale = QLocale());
// The abbreviated date and the short time ("Mar 3, 2025, 2:05 PM").
QString abbreviatedDateTime(TimePoint time, const QLocale& locale = QLocale());
// The day of the month and the abbreviated month, without year ("Mar 3").
QString dayAndMonth(TimePoint time, const QLocale& locale = QLocale());

} // namespace ostrel::app
