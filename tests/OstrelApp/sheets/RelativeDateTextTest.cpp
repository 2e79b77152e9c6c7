/*
 * Checks relativeDateText against a table of UTC pairs, each a reference time and a date, with the
 * exact English phrase expected. The rows sit at the edges between units: now, seconds, hours,
 * yesterday, days, last week, weeks, months, years, one month-end case and two dates ahead of the
 * reference.
 */
#include "OstrelApp/sheets/RelativeDateText.h"

#include <QTest>

using ostrel::app::relativeDateText;

namespace {

// Parses ISO text that has no zone and marks it UTC, so the results do not depend on the machine's
// time zone.
QDateTime utc(const char* text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

class RelativeDateTextTest : public QObject {
    Q_OBJECT
private slots:
    // The largest calendar unit that differs decides, with the named forms where English has them.
    void namesTheLargestUnitThatDiffers_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("text");
        // Reference time for every row except the month-end one, which passes its own.
        const char* now = "2024-03-15T12:00:00";
        const auto row = [](const char* name, const char* at, const char* date, const char* text) {
            QTest::addRow("%s", name) << QString::fromLatin1(at) << QString::fromLatin1(date)
                                      << QString::fromLatin1(text);
        };
        row("same moment", now, now, "now");
        row("seconds", now, "2024-03-15T11:59:30", "30 seconds ago");
        row("one hour", now, "2024-03-15T11:00:00", "1 hour ago");
        row("earlier the same day", now, "2024-03-15T00:30:00", "11 hours ago");
        // Crossing midnight alone is not enough: 23 hours back still reads in hours.
        row("under a day, the day before", now, "2024-03-14T13:00:00", "23 hours ago");
        row("a day and more", now, "2024-03-14T10:00:00", "yesterday");
        row("six days", now, "2024-03-09T12:00:00", "6 days ago");
        row("seven days", now, "2024-03-08T12:00:00", "last week");
        row("three weeks", now, "2024-02-23T12:00:00", "3 weeks ago");
        // One minute short of the same moment a month back still counts in weeks.
        row("a minute short of a month", now, "2024-02-15T12:01:00", "4 weeks ago");
        row("one month", now, "2024-02-15T12:00:00", "last month");
        row("five months", now, "2023-10-01T00:00:00", "5 months ago");
        row("one year", now, "2023-03-15T12:00:00", "last year");
        row("years", now, "2021-01-01T00:00:00", "3 years ago");
        // March 31 back to February 29 counts as one month though the day numbers differ.
        row("month end, shorter month", "2024-03-31T12:00:00", "2024-02-29T12:00:00", "last month");
        row("ahead by hours", now, "2024-03-15T14:00:00", "in 2 hours");
        row("ahead by a day", now, "2024-03-16T12:00:00", "tomorrow");
    }

    void namesTheLargestUnitThatDiffers()
    {
        QFETCH(QString, now);
        QFETCH(QString, date);
        QFETCH(QString, text);
        // The date comes first, the reference time second.
        QCOMPARE(relativeDateText(utc(qPrintable(date)), utc(qPrintable(now))), text);
    }
};

QTEST_GUILESS_MAIN(RelativeDateTextTest)
#include "RelativeDateTextTest.moc"
