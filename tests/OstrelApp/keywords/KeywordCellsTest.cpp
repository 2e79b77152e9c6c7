/*
 * Checks the text and tooltip that KeywordCells::of builds for each KeywordColumn of an
 * AdvisorRow. It also covers the standalone helpers rankDelta, relevanceLabel and ratioText. A
 * helper makes a row for one keyword in the "us" storefront with only rank history and check count
 * set, and tests override the other fields before calling of. "—" marks an absent figure
 * throughout. No widgets are created, so the test runs GUI-less.
 */
#include "OstrelApp/keywords/KeywordCells.h"

#include <QTest>

#include <optional>

using namespace ostrel;
using namespace ostrel::app;

namespace {

// By default there are no ranks and zero checks, which the rank column reads as never checked.
AdvisorRow row(std::optional<int> latest = std::nullopt, std::optional<int> previous = std::nullopt,
               std::int64_t checks = 0)
{
    AdvisorRow r;
    r.keyword.id = 1;
    r.keyword.text = "cat food";
    r.keyword.storefront = "us";
    r.keyword.latestRank = latest;
    r.keyword.previousRank = previous;
    r.keyword.snapshotCount = checks;
    return r;
}

Decimal dec(const char* text)
{
    // Dereferences the parse result, so the text must be a valid decimal.
    return *Decimal::parse(text);
}

} // namespace

class KeywordCellsTest : public QObject {
    Q_OBJECT
private slots:
    void rankAndChange()
    {
        // The rank text is "#N" when ranked. A null latest rank with at least one check shows
        // "200+", and no checks shows "—". The delta text is the unsigned size of the move.
        // signedDelta is previous minus latest, so 15→12 gives +3 (climbed) and 12→15 gives −3;
        // equal or missing ranks give none.
        const struct {
            std::optional<int> latest, previous;
            std::int64_t checks;
            QString rank, delta;
            std::optional<int> signedDelta;
        } cases[] = {
            {10, 10, 2, "#10", "—", std::nullopt},
            {11, std::nullopt, 1, "#11", "—", std::nullopt},
            {12, 15, 2, "#12", "3", 3}, // climbed
            {15, 12, 2, "#15", "3", -3}, // fell
            {std::nullopt, 40, 2, "200+", "—", std::nullopt}, // checked, not in the first 200
            {std::nullopt, std::nullopt, 0, "—", "—", std::nullopt}, // never checked
        };
        for (const auto& c : cases) {
            const AdvisorRow r = row(c.latest, c.previous, c.checks);
            const KeywordCells cells = KeywordCells::of(r);
            QCOMPARE(cells[KeywordColumn::rank].text, c.rank);
            QCOMPARE(cells[KeywordColumn::delta].text, c.delta);
            QCOMPARE(rankDelta(r.keyword), c.signedDelta);
        }
    }

    void ratingsAndValue()
    {
        // Value = popularity × relevance ÷ difficulty. For example, 3×5÷2 = 7.5 and 5×5÷3 = 8.33 →
        // "8.3". The cell drops a trailing ".0" ("10") while the tip keeps one decimal ("10.0"). A
        // zero difficulty or a missing rating yields "—" instead of a division.
        const struct {
            std::optional<int> popularity, difficulty, relevance;
            QString value, valueTip;
        } cases[] = {
            {4, 2, 5, "10", "Keyword value 10.0 = popularity × relevance ÷ difficulty"},
            {3, 2, 5, "7.5", "Keyword value 7.5 = popularity × relevance ÷ difficulty"},
            {5, 3, 5, "8.3", "Keyword value 8.3 = popularity × relevance ÷ difficulty"},
            {5, 5, 5, "5", "Keyword value 5.0 = popularity × relevance ÷ difficulty"},
            {5, 0, 5, "—", "Needs popularity, relevance and difficulty to compute"},
            {5, 3, std::nullopt, "—", "Needs popularity, relevance and difficulty to compute"},
        };
        for (const auto& c : cases) {
            AdvisorRow r = row();
            r.keyword.popularity = c.popularity;
            r.keyword.difficulty = c.difficulty;
            r.keyword.relevance = c.relevance;
            const KeywordCells cells = KeywordCells::of(r);
            QCOMPARE(cells[KeywordColumn::value], (KeywordCell{c.value, c.valueTip}));
        }

        AdvisorRow r = row();
        r.keyword.popularity = 3;
        r.keyword.difficulty = 7;
        r.keyword.relevance = 4;
        KeywordCells cells = KeywordCells::of(r);
        // The tips give each scale: popularity out of 5, difficulty out of 10, and relevance out
        // of 5 with its relevanceLabel.
        QCOMPARE(cells[KeywordColumn::popularity], (KeywordCell{"3", "Apple search popularity 3/5"}));
        QCOMPARE(cells[KeywordColumn::difficulty],
                 (KeywordCell{"7", "Keyword difficulty 7/10: strength of the current top 10"}));
        QCOMPARE(cells[KeywordColumn::relevance], (KeywordCell{"4", "Relevance 4/5: Extremely relevant"}));

        // On an unrated row, every rating shows "—", and only relevance gets a tip inviting the
        // user to set it.
        cells = KeywordCells::of(row());
        QCOMPARE(cells[KeywordColumn::popularity], (KeywordCell{"—", ""}));
        QCOMPARE(cells[KeywordColumn::difficulty], (KeywordCell{"—", ""}));
        QCOMPARE(cells[KeywordColumn::relevance], (KeywordCell{"—", "Set relevance (5 = north star … 1 = low)"}));
    }

    void relevanceLabels()
    {
        QCOMPARE(relevanceLabel(5), QStringLiteral("North star"));
        QCOMPARE(relevanceLabel(4), QStringLiteral("Extremely relevant"));
        QCOMPARE(relevanceLabel(3), QStringLiteral("Relevant"));
        QCOMPARE(relevanceLabel(2), QStringLiteral("Somewhat relevant"));
        QCOMPARE(relevanceLabel(1), QStringLiteral("Low relevance"));
        // Values outside 1–5, such as 0 and 9, fall back to the lowest label.
        QCOMPARE(relevanceLabel(0), QStringLiteral("Low relevance"));
        QCOMPARE(relevanceLabel(9), QStringLiteral("Low relevance"));
    }

    void moneyAndCounts()
    {
        AdvisorRow r = row();
        KeywordCells cells = KeywordCells::of(r);
        // Zero spend is an amount; zero revenue and no suggested bid are absent figures.
        QCOMPARE(cells[KeywordColumn::spend].text, QStringLiteral("$0.00"));
        QCOMPARE(cells[KeywordColumn::revenue].text, QStringLiteral("—"));
        QCOMPARE(cells[KeywordColumn::installs].text, QStringLiteral("0"));
        QCOMPARE(cells[KeywordColumn::suggestedBid].text, QStringLiteral("—"));
        QCOMPARE(cells[KeywordColumn::verdict].text, QStringLiteral("Collecting"));

        r.spend30d = dec("1234.5");
        r.revenue30d = dec("-3.2");
        r.installs30d = 12345;
        r.suggestedBidMax = dec("0.125");
        r.verdict = Verdict::moneyPit;
        cells = KeywordCells::of(r);
        QCOMPARE(cells[KeywordColumn::spend].text, QStringLiteral("$1,234.50"));
        QCOMPARE(cells[KeywordColumn::revenue].text, QStringLiteral("—"));
        // Installs show without a thousands separator, unlike money.
        QCOMPARE(cells[KeywordColumn::installs].text, QStringLiteral("12345"));
        // A bid of 0.125 is shown with two decimals as "$0.12".
        QCOMPARE(cells[KeywordColumn::suggestedBid].text, QStringLiteral("$0.12"));
        QCOMPARE(cells[KeywordColumn::verdict].text, QStringLiteral("Money pit"));

        r.revenue30d = dec("0.01");
        QCOMPARE(KeywordCells::of(r)[KeywordColumn::revenue].text, QStringLiteral("$0.01"));
    }

    void storeCell()
    {
        AdvisorRow r = row();
        // A known storefront gives its flag plus the upper-case code, with the country name as
        // tip. An unknown code gets a fixed flag symbol, and the code itself as tip.
        QCOMPARE(KeywordCells::of(r)[KeywordColumn::store],
                 (KeywordCell{QStringLiteral("🇺🇸 US"), QStringLiteral("United States")}));
        r.keyword.storefront = "xx";
        QCOMPARE(KeywordCells::of(r)[KeywordColumn::store],
                 (KeywordCell{QString::fromUtf8("\U0001F3F3\uFE0F XX"), QStringLiteral("XX")}));
    }

    void ratios()
    {
        // Ratios show at most two decimals, drop trailing zeros and append "×". 2.345 → 2.35 while
        // 2.344999 → 2.34, so rounding works on the decimal digits. Halves move away from zero:
        // 0.995 → 1 and −1.005 → −1.01.
        const struct {
            const char* ratio;
            QString text;
        } cases[] = {
            {"2.345", "2.35×"}, {"1.5", "1.5×"}, {"4", "4×"},          {"2.344999", "2.34×"},
            {"0.995", "1×"},    {"0.004", "0×"}, {"-1.005", "-1.01×"}, {"0.71428571428571428571", "0.71×"},
        };
        for (const auto& c : cases)
            QCOMPARE(ratioText(dec(c.ratio)), c.text);
    }
};

QTEST_GUILESS_MAIN(KeywordCellsTest)
#include "KeywordCellsTest.moc"
