#pragma once

#include <QString>
#include <Qt>

#include <array>

namespace ostrel::app {

// The fourteen columns of the keyword table, left to right. The header and every row use the same
// widths, so labels and cells line up; only Keyword takes the width that is left.
enum class KeywordColumn {
    keyword,
    store,
    rank,
    delta,
    trend,
    popularity,
    difficulty,
    relevance,
    value,
    spend,
    revenue,
    installs,
    suggestedBid,
    verdict,
};

inline constexpr int kKeywordColumnCount = 14;

struct KeywordColumnLayout {
    const char16_t* label;
    qreal width;            // content width; 0 for the flexible Keyword column
    Qt::Alignment alignment; // of the content inside that width
    qreal leadingPadding;   // before the content, inside the section
    qreal trailingPadding;  // after the content, inside the section
};

// Rows stand 6 in from the list's edges and pad their content 16 more; the header pads 22, so both
// start their first and end their last column at the same x.
inline constexpr qreal kKeywordRowInset = 22;
inline constexpr qreal kKeywordMinimumWidth = 140;
inline constexpr qreal kKeywordRowHeight = 40;

// Each fixed width is its widest content plus a gutter: "$12,345.67" in Spend and Revenue, "#200"
// on its chip in Rank, the widest verdict pill ("Bid opportunity") in Verdict.
inline constexpr std::array<KeywordColumnLayout, kKeywordColumnCount> kKeywordColumns{{
    {u"Keyword", 0, Qt::AlignLeft, kKeywordRowInset, 0},
    {u"Store", 46, Qt::AlignLeft, 0, 0},
    {u"Rank", 52, Qt::AlignRight, 0, 0},
    {u"Δ", 44, Qt::AlignRight, 0, 0},
    {u"Trend", 64, Qt::AlignRight, 0, 0},
    {u"Pop", 40, Qt::AlignRight, 0, 0},
    {u"Diff", 38, Qt::AlignRight, 0, 0},
    {u"Rel", 32, Qt::AlignRight, 0, 0},
    {u"Value", 50, Qt::AlignRight, 0, 0},
    {u"Spend", 78, Qt::AlignRight, 0, 0},
    {u"Revenue", 78, Qt::AlignRight, 0, 0},
    {u"Installs", 54, Qt::AlignRight, 0, 0},
    {u"Sug. bid", 60, Qt::AlignRight, 0, 0},
    {u"Verdict", 128, Qt::AlignLeft, 12, kKeywordRowInset},
}};

inline const KeywordColumnLayout& keywordColumn(KeywordColumn column)
{
    return kKeywordColumns[std::size_t(column)];
}

inline QString keywordColumnLabel(KeywordColumn column)
{
    return QString::fromUtf16(keywordColumn(column).label);
}

// The section width of a fixed column: its paddings and its content.
inline int keywordSectionWidth(KeywordColumn column)
{
    const KeywordColumnLayout& layout = keywordColumn(column);
    return int(layout.leadingPadding + layout.width + layout.trailingPadding);
}

inline int keywordMinimumSectionWidth()
{
    return int(kKeywordRowInset + kKeywordMinimumWidth);
}

} // namespace ostrel::app
