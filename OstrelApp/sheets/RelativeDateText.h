#pragma once

#include <QDateTime>
#include <QString>

namespace ostrel::app {

// How long ago (or ahead) `date` is from `now`, the way people say it: "now", "5 minutes ago",
// "yesterday", "last week", "3 weeks ago", "in 2 hours". The unit is the largest calendar unit
// (year, month, week, day, hour, minute, second) in which the two differ, counted on the calendar
// of `now`'s time zone; English, like every other text of the app.
QString relativeDateText(const QDateTime& date, const QDateTime& now);

} // namespace ostrel::app
