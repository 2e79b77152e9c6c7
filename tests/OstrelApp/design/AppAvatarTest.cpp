/*
 * Checks three static helpers of AppAvatar against fixed values: the initials drawn from an app
 * name, the hash of that name, and how the hash picks a palette index and tint role. Each method
 * runs over a table of cases, so adding a case is just adding a row.
 */
#include "OstrelApp/design/AppAvatar.h"

#include <QTest>

#include <cstdint>
#include <string>

using ostrel::app::AppAvatar;
using Role = ostrel::app::Theme::Role;

class AppAvatarTest : public QObject {
    Q_OBJECT
private slots:
    void initials()
    {
        // The input is UTF-8 bytes, and the expected initials are UTF-8 bytes too, compared
        // exactly.
        const struct {
            std::string name;
            std::string initials;
        } cases[] = {
            {"my cool app", "MC"},
            {"Tessik", "T"},
            {"", "?"},
            {"   ", "?"},
            {"  spaced   out  ", "SO"},
            {"a\tb c", "AC"},                              // only U+0020 separates words
            {"\xC3\xA9" "clair z", "\xC3\x89Z"},               // é (composed) → É
            {"e\xCC\x81t\xC3\xA9 x", "E\xCC\x81X"},         // e + combining acute stays one letter
            {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 sushi", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5S"}, // a flag is one
            {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family",
             "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "F"}, // a ZWJ family
            {"stra\xC3\x9F" "e", "S"},
            {"\xC3\x9F" "x", "SS"},                          // ß upper-cases to SS
        };
        // The cases show the first letter of at most the first two words: "my cool app" gives MC,
        // not MA. A name with no words gives "?".
        for (const auto& c : cases)
            QCOMPARE(AppAvatar::initials(c.name), c.initials);
    }

    void tintFromTheNameHash()
    {
        // The expected hashes follow h × 33 + byte from 5381: "A" is 5381 × 33 + 65 = 177638.
        const struct {
            std::string name;
            std::uint64_t hash;
            Role tint;
        } cases[] = {
            {"", 5381, Role::Teal},
            {"A", 177638, Role::Caution},
            {"abc", 193485963, Role::Accent},
            // Wraps to a negative number: a floored remainder would give 1 (green).
            {"hello world", std::uint64_t(-4569957541214041919LL), Role::Teal},
            {" ", 5381 * 33 + 32, Role::Teal}, // spaces still hash
        };
        // The tints follow paletteIndex modulo 6: 177638 mod 6 = 2 (Caution) and 5381 mod 6 = 5
        // (Teal).
        for (const auto& c : cases) {
            QCOMPARE(AppAvatar::hash(c.name), c.hash);
            QCOMPARE(AppAvatar::tint(c.name), c.tint);
        }
    }

    void paletteIndexAtTheEdges()
    {
        // The hash is read as a signed 64-bit value, and the result is its magnitude modulo 6.
        const struct {
            std::uint64_t hash;
            int index;
        } cases[] = {
            {0, 0},
            {5, 5},
            {6, 0},
            {std::uint64_t(-1), 1},                    // −1 → 1
            {std::uint64_t(-7), 1},                    // −7 → 7 → 1
            {0x7FFFFFFFFFFFFFFFull, 1},                // 2^63 − 1
            {0x8000000000000000ull, 2},                // −2^63 has no int64 magnitude; 2^63 mod 6
            {0x8000000000000001ull, 1},                // −(2^63 − 1)
        };
        for (const auto& c : cases)
            QCOMPARE(AppAvatar::paletteIndex(c.hash), c.index);
    }
};

QTEST_MAIN(AppAvatarTest)
#include "AppAvatarTest.moc"
