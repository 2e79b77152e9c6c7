#include "OstrelApp/sheets/DateText.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <vector>

namespace ostrel::app {

namespace {

// One piece of a date format: a run of one field letter, a quoted literal, a run of other letters
// (a unit such as "年"), or a run of spaces and punctuation.
struct Piece {
    QString text;
    QChar field; // 'd', 'M', 'y' …; null for literals

    bool isField() const { return !field.isNull(); }
    // Spaces and punctuation only: what joins two fields.
    bool isSeparator() const
    {
        if (isField() || text.startsWith(u'\''))
            return false;
        for (const QChar c : text)
            if (c.isLetter())
                return false;
        return true;
    }
};

bool isFieldLetter(QChar c)
{
    return c.unicode() < 128 && c.isLetter();
}

std::vector<Piece> split(const QString& format)
{
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype end = i + 1;
        if (c == u'\'') {
            end = format.indexOf(u'\'', i + 1);
            end = end < 0 ? format.size() : end + 1;
        } else if (isFieldLetter(c)) {
            while (end < format.size() && format[end] == c)
                ++end;
        } else {
            while (end < format.size() && format[end] != u'\'' && !isFieldLetter(format[end])
                   && format[end].isLetter() == c.isLetter())
                ++end;
        }
        pieces.push_back({format.mid(i, end - i), isFieldLetter(c) ? c : QChar()});
        i = end;
    }
    return pieces;
}

QString join(const std::vector<Piece>& pieces)
{
    QString out;
    for (const Piece& piece : pieces)
        out += piece.text;
    return out.trimmed();
}

// Removes the field at `i` with what only it needs: the unit written after it (a year's "年" or
// "г."), when `withUnit`, and the separator that joined it to its neighbours. A field that ends
// the format takes every literal back to the previous field with it ("d 'de' MMMM 'de' yyyy").
void removeField(std::vector<Piece>& pieces, std::size_t i, bool withUnit)
{
    std::size_t from = i, to = i + 1;
    if (withUnit) {
        // A unit follows directly, or after spaces when nothing but literals follow.
        std::size_t unit = to;
        if (unit < pieces.size() && pieces[unit].isSeparator() && unit + 1 < pieces.size()
            && !pieces[unit + 1].isField() && !pieces[unit + 1].isSeparator()) {
            bool last = true;
            for (std::size_t k = unit + 1; k < pieces.size(); ++k)
                last = last && !pieces[k].isField();
            if (last)
                ++unit;
        }
        if (unit < pieces.size() && !pieces[unit].isField() && !pieces[unit].isSeparator())
            to = unit + 1;
    }
    bool fieldAfter = false, fieldBefore = false;
    for (std::size_t k = to; k < pieces.size(); ++k)
        fieldAfter = fieldAfter || pieces[k].isField();
    for (std::size_t k = 0; k < from; ++k)
        fieldBefore = fieldBefore || pieces[k].isField();
    if (!fieldAfter) {
        to = pieces.size();
        while (from > 0 && !pieces[from - 1].isField() && fieldBefore)
            --from;
    } else if (!fieldBefore) {
        while (to < pieces.size() && pieces[to].isSeparator())
            ++to;
    } else if (from > 0 && pieces[from - 1].isSeparator()) {
        --from;
    }
    if (!fieldAfter && !withUnit) {
        // A trailing weekday keeps a unit before it ("d日dddd" keeps "日").
        while (from < i && !pieces[from].isSeparator())
            ++from;
    }
    pieces.erase(pieces.begin() + std::ptrdiff_t(from), pieces.begin() + std::ptrdiff_t(to));
}

QString withoutWeekday(const QString& format)
{
    std::vector<Piece> pieces = split(format);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].field == u'd' && pieces[i].text.size() >= 3) {
            removeField(pieces, i, false);
            break;
        }
    }
    return join(pieces);
}

QString withoutYear(const QString& format)
{
    std::vector<Piece> pieces = split(format);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].field == u'y') {
            removeField(pieces, i, true);
            break;
        }
    }
    return join(pieces);
}

QString abbreviatedFormat(const QLocale& locale)
{
    QString format = withoutWeekday(locale.dateFormat(QLocale::LongFormat));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

} // namespace

QDateTime localDateTime(TimePoint time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime);
}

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
    QString format = withoutYear(abbreviatedFormat(locale));
    // Field widths stay as the locale has them, except a padded day, which reads "Mar 03".
    format.replace(QStringLiteral("dd"), QStringLiteral("d"));
    return locale.toString(localDateTime(time).date(), format);
}

} // namespace ostrel::app
