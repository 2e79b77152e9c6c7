/*
 * Checks that abbreviatedDate, abbreviatedDateTime and dayAndMonth render 14:05 UTC on 3 March
 * 2025 in the order and wording of five locales. It also checks that the day is taken in the
 * process's local time zone, which is set through TZ and tzset.
 */
#include "OstrelApp/sheets/DateText.h"

#include <QTest>

#include <ctime>

using namespace ostrel;
using namespace ostrel::app;

class DateTextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // With TZ set to UTC and applied by tzset, local time equals UTC, which the 14:05 in the
        // expected strings depends on.
        qputenv("TZ", "UTC");
        tzset();
    }

    // The weekday, and for the short form the year, leave with exactly the words that belong to
    // them: separators, a year's unit ("年", "г."), the "de" before it.
    void followsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("dayMonth");
        QTest::addRow("en_US") << "en_US"
                               << "Mar 3, 2025"
                               << "Mar 3, 2025, 2:05 PM"
                               << "Mar 3";
        QTest::addRow("de_DE") << "de_DE"
                               << "3. März 2025"
                               << "3. März 2025, 14:05"
                               << "3. März";
        QTest::addRow("ja_JP") << "ja_JP"
                               << "2025年3月3日"
                               << "2025年3月3日, 14:05"
                               << "3月3日";
        QTest::addRow("es_ES") << "es_ES"
                               << "3 de mar de 2025"
                               << "3 de mar de 2025, 14:05"
                               << "3 de mar";
        QTest::addRow("ru_RU") << "ru_RU"
                               << "3 мар. 2025 г."
                               << "3 мар. 2025 г., 14:05"
                               << "3 мар.";
    }

    void followsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        QFETCH(QString, dayMonth);
        const QLocale l(locale);
        // 14:05 UTC, which is also local time here, so the 24-hour rows read 14:05 and en_US reads
        // 2:05 PM.
        const TimePoint t = makeUTC(2025, 3, 3, 14, 5);
        QCOMPARE(abbreviatedDate(t, l), date);
        QCOMPARE(abbreviatedDateTime(t, l), dateTime);
        QCOMPARE(dayAndMonth(t, l), dayMonth);
    }

    void usesTheLocalTimeZone()
    {
        // New York is on UTC−5 on 3 March 2025, because daylight time starts on the 9th. So 02:00
        // UTC on the 3rd is 21:00 on the 2nd, and the expected text reads "Mar 2".
        qputenv("TZ", "America/New_York");
        tzset();
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(dayAndMonth(makeUTC(2025, 3, 3, 2, 0), us), QStringLiteral("Mar 2"));
        // Puts the zone back to UTC for any test that runs after this one.
        qputenv("TZ", "UTC");
        tzset();
    }
};

QTEST_MAIN(DateTextTest)
#include "DateTextTest.moc"
