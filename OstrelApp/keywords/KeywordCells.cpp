/*
 * Turns one AdvisorRow into the text and tooltip of every column of the keyword table, with
 * helpers for the rank change, relevance wording, keyword value, money and ratios.
 * KeywordCells::of fills the cells by KeywordColumn index and puts kDash wherever a figure is
 * absent. The trend cell is left empty here. ratioText rounds on the exact decimal digits rather
 * than through floating point.
 */
#include "OstrelApp/keywords/KeywordCells.h"

#include "OstrelApp/design/VerdictStyle.h"
#include "OstrelKit/appstore/Storefronts.h"
#include "OstrelKit/base/MoneyText.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace ostrel::app {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

std::optional<int> rankDelta(const KeywordRow& row)
{
    // Equal ranks give no delta. Example: previous 12 and latest 8 give 12 - 8 = 4, a climb of
    // four places.
    if (!row.latestRank || !row.previousRank || *row.latestRank == *row.previousRank)
        return std::nullopt;
    return *row.previousRank - *row.latestRank;
}

QString relevanceLabel(int relevance)
{
    switch (relevance) {
    case 5:
        return QStringLiteral("North star");
    case 4:
        return QStringLiteral("Extremely relevant");
    case 3:
        return QStringLiteral("Relevant");
    case 2:
        return QStringLiteral("Somewhat relevant");
    default:
        return QStringLiteral("Low relevance");
    }
}

QString keywordValueText(double value)
{
    // Locale-free: QString::number always writes "." and no grouping.
    if (value == std::trunc(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

QString moneyString(const Decimal& amount)
{
    return utf8(moneyText(amount));
}

QString ratioText(const Decimal& ratio)
{
    // Decimal rounds only on division, so the rounding happens on the exact digits: keep two
    // fraction digits and step the magnitude up when the next digit is 5 or more.
    const std::string exact = ratio.toString();
    // The sign is set aside so rounding works on the magnitude and is put back after, which rounds
    // halves away from zero.
    const bool negative = !exact.empty() && exact.front() == '-';
    const std::string magnitude = negative ? exact.substr(1) : exact;
    const std::size_t point = magnitude.find('.');
    // With no point, or at most two fraction digits, the text already has its final form and is
    // returned unchanged.
    if (point == std::string::npos || magnitude.size() - point - 1 <= 2)
        return utf8(exact) + QStringLiteral("×");
    // Example: "2.345" has the point at 1, keeps "2.34", sees '5' next and adds 0.01 for 2.35;
    // "-2.345" gives -2.35 the same way.
    Decimal rounded = *Decimal::parse(magnitude.substr(0, point + 3));
    if (magnitude[point + 3] >= '5')
        rounded = rounded + *Decimal::parse("0.01");
    if (negative)
        rounded = -rounded;
    return utf8(rounded.toString()) + QStringLiteral("×");
}

KeywordCells KeywordCells::of(const AdvisorRow& row)
{
    const KeywordRow& k = row.keyword;
    KeywordCells c;
    using Col = KeywordColumn;

    c[Col::keyword].text = utf8(k.text);

    const Storefront market = Storefronts::named(k.storefront);
    c[Col::store] = {utf8(market.flag) + QLatin1Char(' ') + utf8(k.storefront).toUpper(), utf8(market.name)};

    if (k.latestRank)
        c[Col::rank].text = QStringLiteral("#%1").arg(*k.latestRank);
    else
        c[Col::rank].text = k.snapshotCount > 0 ? QStringLiteral("200+") : kDash;

    const auto delta = rankDelta(k);
    // Only the size of the change is written; its sign is dropped here.
    c[Col::delta].text = delta ? QString::number(std::abs(*delta)) : kDash;

    // The trend cell shows a drawing; its text is settled by the model once the series is there.

    if (k.popularity)
        c[Col::popularity]
            = {QString::number(*k.popularity), QStringLiteral("Apple search popularity %1/5").arg(*k.popularity)};
    else
        c[Col::popularity].text = kDash;

    if (k.difficulty)
        c[Col::difficulty]
            = {QString::number(*k.difficulty),
               QStringLiteral("Keyword difficulty %1/10: strength of the current top 10").arg(*k.difficulty)};
    else
        c[Col::difficulty].text = kDash;

    if (k.relevance)
        c[Col::relevance] = {QString::number(*k.relevance),
                             QStringLiteral("Relevance %1/5: %2").arg(*k.relevance).arg(relevanceLabel(*k.relevance))};
    else
        c[Col::relevance] = {kDash, QStringLiteral("Set relevance (5 = north star … 1 = low)")};

    // The text goes through keywordValueText, while the tooltip always shows one decimal, so 10
    // reads "10" in the cell and "10.0" in the tooltip.
    if (const auto value = k.valueScore())
        c[Col::value] = {keywordValueText(*value),
                         QStringLiteral("Keyword value %1 = popularity × relevance ÷ difficulty")
                             .arg(QString::number(*value, 'f', 1))};
    else
        c[Col::value] = {kDash, QStringLiteral("Needs popularity, relevance and difficulty to compute")};

    c[Col::spend].text = moneyString(row.spend30d);
    // Revenue shows only above zero; zero shows a dash, unlike spend, which always shows.
    c[Col::revenue].text = row.revenue30d > Decimal() ? moneyString(row.revenue30d) : kDash;
    c[Col::installs].text = QString::number(row.installs30d);
    c[Col::suggestedBid].text = row.suggestedBidMax ? moneyString(*row.suggestedBidMax) : kDash;

    // A verdict with no style shows a dash.
    const auto style = verdictStyle(key(row.verdict));
    c[Col::verdict].text = style ? style->label : kDash;
    return c;
}

} // namespace ostrel::app
