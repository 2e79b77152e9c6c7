#pragma once

#include <QString>

#include <string>
#include <vector>

namespace ostrel::app {

// The keywords typed (or pasted) into the add bar, in order: the text is split at commas and at
// line breaks, each piece loses the blanks and tabs at its ends and every control character, and
// is lower-cased without regard to the locale; pieces left empty are dropped, repeats are kept.
// Line breaks separate because a pasted list must never reach the App Store search as one
// keyword with line breaks in it.
std::vector<std::string> keywordEntries(const QString& text);

// Whether the add button may be pressed: the text holds more than blanks and tabs.
bool canSubmitKeywords(const QString& text);

} // namespace ostrel::app
