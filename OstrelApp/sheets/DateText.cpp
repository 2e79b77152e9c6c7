#include "OstrelApp/sheets/DateText.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <vector>

namespace ostrel::app {

namespace {

QDateTime localDateTime(TimePoint time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime);
}

// One piece of a date format: a run of one field letter, a quoted literal, or other characters.
struct Piece {
    QString text;
    QChar field; // 'd', 'M', 'y' …; null for literals
};

std::vector<Piece> split(const QString& format)
{
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            qsizetype end = format.indexOf(u'\'', i + 1);
            end = end < 0 ? format.size() : end + 1;
            pieces.push_back({format.mid(i, end - i), QChar()});
            i = end;
        } else if (c.isLetter() && c.unicode() < 128) {
            qsizetype end = i;
            while (end < format.size() && format[end] == c)
                ++end;
            pieces.push_back({format.mid(i, end - i), c});
            i = end;
        } else {
            qsizetype end = i;
            while (end < format.size() && format[end] != u'\''
                   && !(format[end].isLetter() && format[end].unicode() < 128))
                ++end;
            pieces.push_back({format.mid(i, end - i), QChar()});
            i = end;
        }
    }
    return pieces;
}

// Drops the fields for which `drop` holds, each with the separator that joined it to the rest.
QString without(const QString& format, bool (*drop)(const Piece&))
{
    std::vector<Piece> pieces = split(format);
    for (std::size_t i = 0; i < pieces.size();) {
        if (pieces[i].field.isNull() || !drop(pieces[i])) {
            ++i;
            continue;
        }
        // The separator after a leading field goes with it, otherwise the one before it.
        const bool first = i == 0 || (i == 1 && pieces[0].field.isNull());
        std::size_t from = i, to = i + 1;
        if (first && to < pieces.size() && pieces[to].field.isNull())
            ++to;
        else if (!first && from > 0 && pieces[from - 1].field.isNull())
            --from;
        pieces.erase(pieces.begin() + std::ptrdiff_t(from), pieces.begin() + std::ptrdiff_t(to));
        i = from;
    }
    QString out;
    for (const Piece& piece : pieces)
        out += piece.text;
    return out.trimmed();
}

bool isWeekday(const Piece& piece)
{
    return piece.field == u'd' && piece.text.size() >= 3;
}

bool isYear(const Piece& piece)
{
    return piece.field == u'y';
}

QString abbreviatedFormat(const QLocale& locale)
{
    QString format = without(locale.dateFormat(QLocale::LongFormat), isWeekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

} // namespace

QString abbreviatedDate(TimePoint time, const QLocale& locale)
{
    return locale.toString(localDateTime(time).date(), abbreviatedFormat(locale));
}

QString abbreviatedDateTime(TimePoint time, const QLocale& locale)
{
    const QDateTime local = localDateTime(time);
    return locale.toString(local.date(), abbreviatedFormat(locale)) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString dayAndMonth(TimePoint time, const QLocale& locale)
{
    QString format = without(abbreviatedFormat(locale), isYear);
    // Field widths stay as the locale has them, except a padded day, which reads "Mar 03".
    format.replace(QStringLiteral("dd"), QStringLiteral("d"));
    return locale.toString(localDateTime(time).date(), format);
}

} // namespace ostrel::app
