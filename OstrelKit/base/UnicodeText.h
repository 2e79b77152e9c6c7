#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode rules for user and App Store texts, kept in one place so every subsystem applies the same
// ones. Texts are UTF-8 in std::string. Input that is not well-formed UTF-8 is read with each
// ill-formed sequence as U+FFFD (the replacement character), so every function accepts any bytes
// and every text it returns is well-formed UTF-8.
//
// Nothing here depends on the process locale or ICU's default locale: case mappings use the root
// locale, so a Turkish or German environment changes no result.
namespace ostrel {

// Full Unicode lower-case mapping, locale-independent (root locale). Context-dependent mappings
// that are not language-specific apply, e.g. "İ" → "i̇" (i + U+0307), "ẞ" → "ß", and a Greek
// capital sigma at the end of a word becomes "ς".
std::string lowercased(std::string_view text);

// Full Unicode upper-case mapping, locale-independent (root locale), e.g. "ß" → "SS".
std::string uppercased(std::string_view text);

// The form under which texts match without regard to letter case or diacritics: full case folding
// (root rules, so "ß" → "ss"), then the accents removed after canonical decomposition ("Café" →
// "cafe", "Ångström" → "angstrom", "Ο" with tonos → "ο"), returned composed (NFC). Accents are the
// combining diacritical marks (U+0300–U+036F and their extension and supplement blocks);
// script-specific marks such as kana voicing marks, viramas and vowel or tone signs spell another
// word without them and stay. Letters without a decomposition ("ø", "ł") are kept as they are.
std::string caseAndDiacriticFolded(std::string_view text);

// The canonically composed form (NFC). Two texts are canonically equivalent exactly when their
// NFC forms are byte-equal, so the NFC form is the key for sets and maps of Unicode text.
std::string nfc(std::string_view text);

// Whether the texts are canonically equivalent: a decomposed "é" (e + U+0301) equals the composed
// one.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Orders texts by the Unicode scalar values of their NFC forms, lexicographically (a proper
// prefix sorts first). Canonically equivalent texts compare equal.
std::strong_ordering compareCanonically(std::string_view a, std::string_view b);

// Number of user-perceived characters (extended grapheme clusters): "e" + U+0301 is one, a flag
// or a family emoji is one, "\r\n" is one.
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters of the text, or nullopt when it has fewer. Cutting by
// characters, not bytes, keeps the result valid text.
std::optional<std::string> graphemePrefix(std::string_view text, std::size_t count);

// Whether the code point is a letter, mark or number (general categories L, M and N).
bool isLetterMarkOrNumber(char32_t c);

// Whether the text holds a letter or number (general categories L and N), not only marks or
// anything else.
bool hasLetterOrNumber(std::string_view text);

// Whether the code point is horizontal white space: a space separator (general category Zs, which
// includes the no-break and ideographic spaces) or the character tabulation U+0009. Line and
// paragraph separators and the line-break controls are not.
bool isHorizontalWhitespace(char32_t c);

// Whether the code point is white space or a line break: any separator (general category Z), the
// controls U+0009 to U+000D, or U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Splits the text at every code point that is not a letter, mark or number. Every separator ends a
// piece, so adjacent separators, and separators at either end, give empty pieces; the pieces keep
// their order and never hold a separator. An empty text gives one empty piece.
std::vector<std::string> splitAlphanumeric(std::string_view text);

// The text with every emoji replaced by one space: a character of the emoji property (digits
// only in a keycap such as "1️⃣", with its keycap mark and variation selector), and the variation
// selectors, zero-width joiners, skin-tone modifiers, tag characters and keycap marks that follow
// it. Those characters after a letter or number, or after marks on one, belong to it and stay, as
// everything else does; after anything else (a mark on nothing included, which folding may remove)
// they are replaced too, so none of them is ever left on its own.
std::string emojiBlanked(std::string_view text);

// Removes blanks and tabs at both ends: the code points of isHorizontalWhitespace. Line breaks
// stay.
std::string trimHorizontalWhitespace(std::string_view text);

// Removes white space and line breaks at both ends: the code points of isWhitespaceOrNewline.
std::string trimWhitespaceAndNewlines(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);

} // namespace ostrel
