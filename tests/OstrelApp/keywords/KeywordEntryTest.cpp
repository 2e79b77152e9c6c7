#include "OstrelApp/keywords/KeywordEntry.h"

#include <QTest>

#include <string>
#include <vector>

using ostrel::app::canSubmitKeywords;
using ostrel::app::keywordEntries;

using Entries = std::vector<std::string>;

class KeywordEntryTest : public QObject {
    Q_OBJECT
private slots:
    void splitsTrimsAndLowerCases()
    {
        const struct {
            QString text;
            Entries entries;
        } cases[] = {
            {"Cat, dog ,, cat", {"cat", "dog", "cat"}}, // repeats stay; the insert skips them
            {" , ,, ", {}},
            {"", {}},
            {"Two  Inner  Blanks", {"two  inner  blanks"}},
            {"\tCAFÉ\t", {"café"}},
            // Pasted lists: line breaks separate like commas, and never reach a keyword.
            {"a, b\nc", {"a", "b", "c"}},
            {"one\r\ntwo\rthree\u2028four", {"one", "two", "three", "four"}},
            {"\n\n", {}},
            // Other control characters go, also a tab inside a keyword.
            {"cat\u0007 food\u0000", {"cat food"}},
            {"cat\tfood", {"catfood"}},
            {"İstanbul", {"i̇stanbul"}}, // lower-cased without a locale
        };
        for (const auto& c : cases)
            QCOMPARE(keywordEntries(c.text), c.entries);
    }

    void addNeedsMoreThanBlanks()
    {
        QVERIFY(!canSubmitKeywords(""));
        QVERIFY(!canSubmitKeywords("  \t "));
        QVERIFY(canSubmitKeywords(","));
        QVERIFY(canSubmitKeywords(" a "));
    }
};

QTEST_GUILESS_MAIN(KeywordEntryTest)
#include "KeywordEntryTest.moc"
