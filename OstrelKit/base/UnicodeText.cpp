#include "OstrelKit/base/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace ostrel {

namespace {

void check(UErrorCode status, const char* operation)
{
    if (status == U_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Unicode text: ") + operation + " failed ("
                                 + u_errorName(status) + ")");
}

// ICU indexes with int32_t; texts of 2 GiB and more are refused instead of being cut.
int32_t icuLength(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("Unicode text: text too long");
    return static_cast<int32_t>(text.size());
}

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Ill-formed sequences become U+FFFD, one per maximal subpart, as ICU's own conversions do.
icu::UnicodeString toIcu(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), icuLength(text)));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Calls fn(codePoint, byteOffset, byteLength) for every code point; an ill-formed sequence is
// reported as U+FFFD covering its bytes.
template<typename Fn>
void forEachCodePoint(std::string_view text, Fn&& fn)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = icuLength(text);
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        fn(static_cast<char32_t>(c), static_cast<std::size_t>(start),
           static_cast<std::size_t>(i - start));
    }
}

bool isWellFormed(std::string_view text)
{
    if (isAscii(text))
        return true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = icuLength(text);
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string wellFormed(std::string_view text)
{
    if (isWellFormed(text))
        return std::string(text);
    return toUtf8(toIcu(text));
}

template<typename Predicate>
std::string trimmed(std::string_view text, Predicate isTrimmed)
{
    std::size_t begin = text.size();
    std::size_t end = 0;
    forEachCodePoint(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (isTrimmed(c))
            return;
        if (begin == text.size())
            begin = offset;
        end = offset + length;
    });
    if (begin >= end)
        return {};
    return wellFormed(text.substr(begin, end - begin));
}

// The general-purpose combining accents that alphabetic letters decompose into. Script-specific
// marks (kana voicing, viramas, tone marks) stay: removing them would spell another word.
bool isCombiningDiacritic(UChar32 c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

const icu::Normalizer2& nfdNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
    check(status, "loading NFD data");
    return *normalizer;
}

const icu::Normalizer2& nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    check(status, "loading NFC data");
    return *normalizer;
}

// A character break iterator is costly to create and not thread-safe to share: one per thread.
icu::BreakIterator& graphemeIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "creating a character break iterator");
        return created;
    }();
    return *iterator;
}

} // namespace

std::string lowercased(std::string_view text)
{
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString s = toIcu(text);
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string uppercased(std::string_view text)
{
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    icu::UnicodeString s = toIcu(text);
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string caseAndDiacriticFolded(std::string_view text)
{
    if (isAscii(text))
        return lowercased(text); // ASCII has no diacritics, and folds like lower-casing
    icu::UnicodeString folded = toIcu(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfdNormalizer().normalize(folded, status);
    check(status, "decomposing to NFD");

    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (!isCombiningDiacritic(c))
            bare.append(c);
    }
    const icu::UnicodeString composed = nfcNormalizer().normalize(bare, status);
    check(status, "normalising to NFC");
    return toUtf8(composed);
}

std::string nfc(std::string_view text)
{
    if (isAscii(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfcNormalizer().normalize(toIcu(text), status);
    check(status, "normalising to NFC");
    return toUtf8(composed);
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    return a == b || nfc(a) == nfc(b);
}

std::strong_ordering compareCanonically(std::string_view a, std::string_view b)
{
    // UTF-8 byte order is code point order, and std::string compares bytes as unsigned.
    const int result = nfc(a).compare(nfc(b));
    return result < 0 ? std::strong_ordering::less
         : result > 0 ? std::strong_ordering::greater
                      : std::strong_ordering::equal;
}

std::size_t graphemeCount(std::string_view text)
{
    if (isAscii(text)) {
        // Among ASCII characters only CR LF forms a cluster of two.
        std::size_t count = text.size();
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n')
                --count;
        }
        return count;
    }
    const icu::UnicodeString s = toIcu(text);
    icu::BreakIterator& iterator = graphemeIterator();
    iterator.setText(s);
    std::size_t count = 0;
    iterator.first();
    while (iterator.next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::optional<std::string> graphemePrefix(std::string_view text, std::size_t count)
{
    // Printable ASCII is one character per byte, and nothing ASCII extends the last one.
    const auto printableASCII = [](char c) { return c >= 0x20 && c <= 0x7e; };
    std::size_t prefix = 0;
    while (prefix < text.size() && prefix < count && printableASCII(text[prefix]))
        ++prefix;
    if (prefix == text.size() && prefix < count)
        return std::nullopt;
    if (prefix == count && (text.size() == count || static_cast<unsigned char>(text[count]) < 0x80))
        return std::string(text.substr(0, count));

    // Walk UTF-8 directly so the break positions are byte offsets.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::BreakIterator& iterator = graphemeIterator();
    iterator.setText(utext.get(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::int32_t end = iterator.first();
    for (std::size_t i = 0; i < count; ++i) {
        end = iterator.next();
        if (end == icu::BreakIterator::DONE)
            return std::nullopt;
    }
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

bool isLetterMarkOrNumber(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool hasLetterOrNumber(std::string_view text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, std::size_t, std::size_t) {
        found = found || (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    });
    return found;
}

bool isHorizontalWhitespace(char32_t c)
{
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= U'\t' && c <= U'\r') || c == U'\u0085'
        || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_Z_MASK) != 0;
}

std::vector<std::string> splitAlphanumeric(std::string_view text)
{
    std::vector<std::string> pieces(1);
    forEachCodePoint(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (isLetterMarkOrNumber(c))
            pieces.back().append(text.substr(offset, length)); // well-formed: U+FFFD is a symbol
        else
            pieces.emplace_back();
    });
    return pieces;
}

namespace {

// Characters that only shape the emoji before them: variation selectors, the zero-width joiner,
// skin-tone modifiers, tag characters and the combining keycap.
bool isEmojiComponent(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D
        || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || c == 0x20E3;
}

// An emoji character; digits have the emoji property too but are emoji only in a keycap.
bool isEmojiCharacter(char32_t c)
{
    const auto point = static_cast<UChar32>(c);
    return !(c >= U'0' && c <= U'9')
        && (u_hasBinaryProperty(point, UCHAR_EMOJI) || u_hasBinaryProperty(point, UCHAR_EXTENDED_PICTOGRAPHIC));
}

} // namespace

std::string emojiBlanked(std::string_view text)
{
    struct CodePoint {
        char32_t value;
        std::string_view bytes;
    };
    std::vector<CodePoint> points;
    forEachCodePoint(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        points.push_back({c, text.substr(offset, length)});
    });

    std::string out;
    out.reserve(text.size());
    // The last code point kept is a letter or number, or a mark after one. A mark on nothing is
    // kept but carries no emoji parts: folding may take the mark away and leave them alone.
    bool afterWordCharacter = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i].value;
        const auto next = [&](std::size_t ahead) { return i + ahead < points.size() ? points[i + ahead].value : 0; };
        std::size_t emoji = 0; // code points of an emoji starting here
        if ((c >= U'0' && c <= U'9') || c == U'#' || c == U'*')
            emoji = next(1) == 0x20E3 ? 2 : next(1) == 0xFE0F && next(2) == 0x20E3 ? 3 : 0;
        else if (isEmojiCharacter(c) || (isEmojiComponent(c) && !afterWordCharacter))
            emoji = 1;
        if (emoji > 0) {
            out += ' ';
            i += emoji - 1;
            afterWordCharacter = false;
            continue;
        }
        out += c == 0xFFFD ? std::string_view("\xEF\xBF\xBD") : points[i].bytes;
        const bool mark = (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
        afterWordCharacter = mark ? afterWordCharacter : isLetterMarkOrNumber(c);
    }
    return out;
}

std::string trimHorizontalWhitespace(std::string_view text)
{
    return trimmed(text, isHorizontalWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    return trimmed(text, isWhitespaceOrNewline);
}

bool isValidUTF8(std::string_view bytes)
{
    return isWellFormed(bytes);
}

} // namespace ostrel
