#pragma once

#include "OstrelApp/keywords/KeywordColumns.h"
#include "OstrelKit/analysis/AdvisorRow.h"
#include "OstrelKit/base/Decimal.h"

#include <QString>

#include <array>
#include <optional>

namespace ostrel::app {

// An absent figure.
inline const QString kDash = QStringLiteral("—");

// The exact text and tooltip of one cell ("" when the cell has no tooltip).
struct KeywordCell {
    QString text;
    QString toolTip;
    bool operator==(const KeywordCell&) const = default;
};

// Every cell text of one keyword row, built once per loaded value (off the GUI thread) so painting
// and the model only look them up. The keyword tooltip depends on the translation and the verdict
// cell on whether the app is the user's own; the model settles those two when asked.
struct KeywordCells {
    std::array<KeywordCell, kKeywordColumnCount> cells;
    bool operator==(const KeywordCells&) const = default;

    const KeywordCell& operator[](KeywordColumn column) const { return cells[std::size_t(column)]; }
    KeywordCell& operator[](KeywordColumn column) { return cells[std::size_t(column)]; }

    static KeywordCells of(const AdvisorRow& row);
};

// The rank change shown beside a keyword: previous rank minus latest, so a climb is positive;
// absent when either rank is missing or they are equal.
std::optional<int> rankDelta(const KeywordRow& row);

// "North star" … "Low relevance"; any value outside 2 … 5 reads "Low relevance".
QString relevanceLabel(int relevance);

// "10" for a whole value, else one decimal ("7.5", "8.3").
QString keywordValueText(double value);

// "$" and the shared money formatter's text.
QString moneyString(const Decimal& amount);

// A ratio rounded to two places, halves away from zero, in plain digits without trailing zeros and
// followed by "×": 2.345 → "2.35×", 1.5 → "1.5×", 4 → "4×".
QString ratioText(const Decimal& ratio);

} // namespace ostrel::app
