/*
 * Turns add-bar text into keywords by walking its code points. keywordEntries cuts the text at
 * commas and line breaks, and each piece goes through finishPiece, which strips, trims and
 * lower-cases it before appending it. canSubmitKeywords is a separate, cheaper check on the raw
 * text.
 */
#include "OstrelApp/keywords/KeywordEntry.h"

#include "OstrelKit/base/UnicodeText.h"

#include <QChar>
#include <QList>

namespace ostrel::app {

namespace {

bool isLineBreak(char32_t c)
{
    // LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QString withoutControls(const std::u32string& piece, bool keepTabs)
{
    QString text;
    for (const char32_t c : piece) {
        if (QChar::category(c) != QChar::Other_Control || (keepTabs && c == U'\t'))
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// The two passes of withoutControls differ only in tabs. For example, " Foo\tBar " trims to
// "Foo\tBar", loses the inner tab to become "FooBar", and is stored as "foobar".
void finishPiece(std::u32string& piece, std::vector<std::string>& entries)
{
    // Tabs count as blanks at the ends; every other control character, and a tab inside, goes.
    const std::string trimmed = trimHorizontalWhitespace(withoutControls(piece, true).toStdString());
    // Cleared here so that the caller can gather the next piece in the same buffer.
    piece.clear();
    const std::u32string inner = QString::fromStdString(trimmed).toStdU32String();
    const std::string kept = withoutControls(inner, false).toStdString();
    if (!kept.empty())
        entries.push_back(lowercased(kept));
}

} // namespace

std::vector<std::string> keywordEntries(const QString& text)
{
    std::vector<std::string> entries;
    std::u32string piece;
    for (const char32_t c : text.toUcs4()) {
        if (c == U',' || isLineBreak(c))
            finishPiece(piece, entries);
        else
            piece.push_back(c);
    }
    // The last piece has no separator after it. A trailing comma leaves an empty piece, which
    // finishPiece drops.
    finishPiece(piece, entries);
    return entries;
}

bool canSubmitKeywords(const QString& text)
{
    return !trimHorizontalWhitespace(text.toStdString()).empty();
}

} // namespace ostrel::app
