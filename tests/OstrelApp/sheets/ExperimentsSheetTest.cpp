/*
 * Tests the experiments sheet, which shows one card per metadata push of an app. A fixture records
 * three pushes with ranks and Apple Ads days around them, opens the sheet and waits for it to
 * load. The test then reads every label of each card in order, adding the tone of each rank
 * change. Further cases cover the text helpers for rank change and conversion, an unranked side,
 * an app with no pushes, and a failed read.
 */
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/sheets/ExperimentsSheet.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "tests/OstrelApp/sheets/SheetsFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

// Lets std::optional values be used as QTest data columns.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Three pushes of one app: an hour ago (every field, seven keywords moved around it), twenty days
// ago (two fields, Apple Ads taps only after it) and sixty days ago in Germany (installs without
// taps, nothing else).
struct ExperimentsFixture : SheetsFixture {
    TrackedApp mine = addApp("Sleep Sounds", true, 500);

    ExperimentsFixture()
    {
        // Times are relative to the fixture's now(); the expected card headers below put that now
        // at midnight UTC on 18 December 2024 (an hour earlier is Dec 17, 11:00 PM).
        const TimePoint latest = now() - hours(1);
        for (const char* field : {"title", "subtitle", "keywords"})
            pushed(*mine.id, "en-US", field, latest);
        // Records a rank two days before the push, when one is given, and always one thirty
        // minutes after it; the after rank may itself be absent.
        const auto moved = [&](const char* text, std::optional<int> before, std::optional<int> after) {
            const std::int64_t id = keyword(*mine.id, text);
            if (before)
                rank(id, *mine.id, *before, latest - days(2));
            rank(id, *mine.id, after, latest + minutes(30));
        };
        moved("alpha", 12, 8);
        moved("bravo", 8, 12);
        // "charlie" has no rank before the push, so it has no change and is the one keyword that
        // ends up outside the six shown.
        moved("charlie", std::nullopt, 8);
        moved("delta", 20, 20);
        moved("echo", 50, 30);
        moved("foxtrot", 3, 1);
        moved("golf", 100, 60);

        const TimePoint earlier = now() - days(20);
        pushed(*mine.id, "en-US", "keywords", earlier);
        pushed(*mine.id, "en-US", "title", earlier);
        // 40 taps and 4 installs, all after the push: the card reads taps 0 → 40, installs 0 → 4,
        // and conversion — → 10.0% (4 / 40).
        adsDay(*mine.id, "alpha", earlier + days(2), 40, 4);

        const TimePoint oldest = now() - days(60);
        pushed(*mine.id, "de-DE", "subtitle", oldest);
        // Installs with no taps: there is no conversion on either side, yet the ads block still
        // shows.
        adsDay(*mine.id, "schlaf", oldest + days(3), 0, 3, "de");
    }
};

std::unique_ptr<ExperimentsSheet> openSheet(SheetsFixture& app, std::int64_t appID)
{
    auto sheet = std::make_unique<ExperimentsSheet>(app.context(), appID);
    sheet->show();
    // A load that never finishes only warns, so the test's own checks report what went wrong.
    if (!QTest::qWaitFor([&] { return sheet->results() || sheet->loadError(); }, 5000))
        qWarning("the experiments sheet did not load");
    return sheet;
}

QWidget* currentPage(ExperimentsSheet& sheet)
{
    return sheet.findChild<QStackedWidget*>(QStringLiteral("content"))->currentWidget();
}

// Every text of a card, top to bottom; a coloured figure carries its tint.
QStringList cardTexts(QWidget* card)
{
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        QString text = label->text();
        // A rank change's text gets its tone appended, so one list comparison checks both the text
        // and the colour.
        if (label->objectName() == QStringLiteral("rankDelta"))
            text += toneOf(label) == Theme::Role::Win ? " win"
                : toneOf(label) == Theme::Role::Loss  ? " loss"
                                                      : " faint";
        texts << text;
    }
    return texts;
}

} // namespace

class ExperimentsSheetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useUSEnglishInUTC(); }

    void oneCardPerPushNewestFirst()
    {
        ExperimentsFixture app;
        auto sheet = openSheet(app, *app.mine.id);
        QCOMPARE(currentPage(*sheet)->objectName(), QStringLiteral("cards"));
        const auto cards = sheet->findChildren<QWidget*>(QStringLiteral("experimentCard"));
        QCOMPARE(cards.size(), 3);

        const QString arrow = QStringLiteral(" \u2192 ");
        // The six keywords shown are ordered by the size of their change (40, 20, 4, 4, 2, 0), and
        // the seventh, charlie, is counted in "+1 more keywords". The window line reads 0 of 14
        // days because the push was an hour ago.
        QCOMPARE(cardTexts(cards[0]),
                 (QStringList{"Dec 17, 2024, 11:00 PM",
                              "en-US",
                              "Title",
                              "Subtitle",
                              "Keyword field",
                              "Changed every field at once \u2014 if ranks moved, you won't know which one did it.",
                              "After window still filling: 0 of 14 days.",
                              "Rank movement",
                              "golf",
                              "#100" + arrow + "#60",
                              "+40 win",
                              "echo",
                              "#50" + arrow + "#30",
                              "+20 win",
                              "alpha",
                              "#12" + arrow + "#8",
                              "+4 win",
                              "bravo",
                              "#8" + arrow + "#12",
                              "-4 loss",
                              "foxtrot",
                              "#3" + arrow + "#1",
                              "+2 win",
                              "delta",
                              "#20" + arrow + "#20",
                              "\u2013 faint",
                              "+1 more keywords"}));
        QCOMPARE(cardTexts(cards[1]),
                 (QStringList{"Nov 28, 2024, 12:00 AM", "en-US", "Title", "Keyword field", "Apple Ads", "Taps",
                              "0" + arrow + "40", "Installs", "0" + arrow + "4", "CVR", "\u2014" + arrow + "10.0%"}));
        // Installs without taps: the ads block shows, and so does the no-data line.
        QCOMPARE(cardTexts(cards[2]),
                 (QStringList{"Oct 19, 2024, 12:00 AM", "de-DE", "Subtitle", "Apple Ads", "Taps", "0" + arrow + "0",
                              "Installs", "0" + arrow + "3", "CVR", "\u2014" + arrow + "\u2014",
                              "No rank or ads data around this push yet."}));
    }

    void deltaAndConversionTexts_data()
    {
        QTest::addColumn<std::optional<int>>("delta");
        QTest::addColumn<QString>("deltaText");
        QTest::addRow("climbed") << std::optional(4) << "+4";
        QTest::addRow("fell, hyphen-minus") << std::optional(-4) << "-4";
        // No change and a missing side both give an en dash; a fall uses a hyphen-minus, not a
        // minus sign.
        QTest::addRow("unchanged") << std::optional(0) << "\u2013";
        QTest::addRow("a side unranked") << std::optional<int>() << "\u2013";
    }

    void deltaAndConversionTexts()
    {
        QFETCH(std::optional<int>, delta);
        QFETCH(QString, deltaText);
        QCOMPARE(ExperimentsSheet::deltaText(delta), deltaText);
        QCOMPARE(ExperimentsSheet::cvrText(std::nullopt), QStringLiteral("\u2014"));
        // Conversion is shown as a percentage with one decimal, so 0.1234 becomes "12.3%"; an
        // absent value becomes an em dash.
        QCOMPARE(ExperimentsSheet::cvrText(0.1234), QStringLiteral("12.3%"));
        QCOMPARE(ExperimentsSheet::cvrText(1.0), QStringLiteral("100.0%"));
    }

    void anUnrankedSideReadsAsADash()
    {
        SheetsFixture app;
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 500);
        const TimePoint at = app.now() - days(3);
        app.pushed(*mine.id, "en-US", "subtitle", at);
        const std::int64_t id = app.keyword(*mine.id, "nap");
        app.rank(id, *mine.id, 8, at + hours(1));
        auto sheet = openSheet(app, *mine.id);
        const auto card = sheet->findChild<QWidget*>(QStringLiteral("experimentCard"));
        // With no rank before the push, the left side is an em dash instead of a rank.
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("rankValues"))->text(), QStringLiteral("\u2014 \u2192 #8"));
        // A push three days ago has filled 3 of the 14 days of its after window.
        QCOMPARE(cardTexts(card).filter(QStringLiteral("filling")),
                 QStringList{"After window still filling: 3 of 14 days."});
    }

    void anAppWithoutPushesShowsTheEmptyState()
    {
        SheetsFixture app;
        const TrackedApp mine = app.addApp("Sleep Sounds", true, 500);
        auto sheet = openSheet(app, *mine.id);
        QCOMPARE(currentPage(*sheet)->objectName(), QStringLiteral("emptyState"));
        QVERIFY(currentPage(*sheet)->findChild<QLabel*>()->text().startsWith(QStringLiteral("No pushes yet.")));
        QCOMPARE(sheet->results()->size(), std::size_t(0));
    }

    void aFailedReadStopsTheSpinnerAndSaysWhy()
    {
        ExperimentsFixture app;
        // Makes reads of metadataPushLog fail, so the sheet reaches its error page; the message is
        // expected to name that table.
        app.breakTable("metadataPushLog");
        auto sheet = openSheet(app, *app.mine.id);
        QVERIFY(!sheet->results());
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("spinner"))->isVisible());
        auto* error = currentPage(*sheet)->findChild<ErrorText*>();
        QVERIFY(error && error->isVisible());
        QVERIFY(error->message()->startsWith(QStringLiteral("Couldn't load: ")));
        QVERIFY(error->message()->contains(QStringLiteral("metadataPushLog")));
        // The done button still closes the sheet after a failed load.
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("done")), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
    }
};

QTEST_MAIN(ExperimentsSheetTest)
#include "ExperimentsSheetTest.moc"
