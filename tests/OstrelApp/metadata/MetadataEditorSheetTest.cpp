/*
 * Exercises MetadataEditorSheet, the per-storefront editor for an app's title, subtitle and
 * keyword field, against a MetadataFixture database. Editor opens and shows a sheet for one
 * storefront. Tests wait for it to load, change the field text, then read counters, warnings,
 * coverage and suggestion widgets by object name and check the draft row stored for the app and
 * storefront. Before reading the stored draft, tests wait on the global QThreadPool or poll with
 * QTRY; countDraftWrites and draftWrites count writes to the draft table through temporary
 * triggers.
 */
#include "OstrelApp/metadata/CoverageList.h"
#include "OstrelApp/metadata/MetadataEditorSheet.h"
#include "OstrelApp/metadata/MetadataField.h"
#include "OstrelApp/metadata/MetadataPushSheet.h"
#include "OstrelApp/metadata/MetadataStyle.h"
#include "OstrelApp/sheets/SheetHeader.h"
#include "tests/OstrelApp/metadata/MetadataFixture.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::MetadataFixture;

namespace {

// Aborts the whole run with qFatal when no descendant of type T has that object name, so a renamed
// widget fails loudly instead of causing a null dereference later.
template<class T>
T* child(QWidget* root, const char* name)
{
    auto* widget = root->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

struct Editor {
    // Defaults to the "us" storefront. The sheet is shown at once but may not be loaded yet, so
    // callers use waitLoaded before relying on loaded state.
    Editor(MetadataFixture& fx, const char* storefront = "us")
        : sheet(std::make_unique<MetadataEditorSheet>(fx.context, fx.appID, storefront))
    {
        sheet->show();
    }

    // Spins the event loop until the sheet reports loaded; returns false if qWaitFor's default
    // timeout passes first.
    bool waitLoaded() { return QTest::qWaitFor([this] { return sheet->isLoaded(); }); }
    MetadataField* field(const char* name) { return child<MetadataField>(sheet.get(), name); }
    // What the user does when typing or pasting: a change of the entry's text.
    void type(const char* name, const QString& text) { field(name)->entry()->setPlainText(text); }
    bool shown(const char* name) { return !child<QWidget>(sheet.get(), name)->isHidden(); }
    QString text(const char* name) { return child<QLabel>(sheet.get(), name)->text(); }

    // Held by unique_ptr so a test can destroy the sheet midway, as
    // fastTypingThenClosingStoresTheLastText does.
    std::unique_ptr<MetadataEditorSheet> sheet;
};

// Counts the writes reaching the draft table (one connection: temporary triggers see them all).
void countDraftWrites(MetadataFixture& fx)
{
    // Each insert or update of a metadataDraft row adds one row to draftWrites, so its count is
    // the number of draft writes made after this call; earlier writes are not counted.
    fx.app.db.write([](Database& d) {
        d.executeScript("CREATE TEMP TABLE draftWrites(n INTEGER);"
                        "CREATE TEMP TRIGGER draftInsert AFTER INSERT ON metadataDraft"
                        " BEGIN INSERT INTO draftWrites VALUES (1); END;"
                        "CREATE TEMP TRIGGER draftUpdate AFTER UPDATE ON metadataDraft"
                        " BEGIN INSERT INTO draftWrites VALUES (1); END;");
    });
}

std::int64_t draftWrites(MetadataFixture& fx)
{
    // Waits until every task on the global pool has finished, so queued draft saves are done
    // before the count is read.
    QThreadPool::globalInstance()->waitForDone();
    return fx.app.db.read(
        [](Database& d) { return d.fetchOne<std::int64_t>("SELECT COUNT(*) FROM draftWrites").value_or(0); });
}

} // namespace

class MetadataEditorSheetTest : public QObject {
    Q_OBJECT
private slots:
    void opensEmptyAndWritesNothingUntilAnEdit()
    {
        MetadataFixture fx;
        countDraftWrites(fx);
        Editor editor(fx);
        auto* push = child<QPushButton>(editor.sheet.get(), "push");
        // Push stays disabled until the sheet has loaded.
        QVERIFY(!push->isEnabled());
        QVERIFY(editor.waitLoaded());
        QVERIFY(push->isEnabled());
        QCOMPARE(editor.field("title")->counterText(), QStringLiteral("0/30"));
        QCOMPARE(editor.field("subtitle")->counterText(), QStringLiteral("0/30"));
        QCOMPARE(editor.field("keywordField")->counterText(), QStringLiteral("0/100"));
        // Opening with no stored draft writes nothing.
        QCOMPARE(draftWrites(fx), 0);

        editor.type("subtitle", QStringLiteral("Edit in seconds"));
        // A single setPlainText is one write; it creates the row with only the subtitle set.
        QCOMPARE(draftWrites(fx), 1);
        QCOMPARE(fx.storedDraft(), (MetadataDraft{fx.appID, "us", "", "Edit in seconds", ""}));
    }

    void aStoredDraftLoadsWithoutBeingWrittenAgain()
    {
        MetadataFixture fx;
        const MetadataDraft stored{fx.appID, "de", "Fotos", "Schnell bearbeiten", "foto,filter"};
        fx.app.db.write([&](Database& d) { upsert(d, stored); });
        // The triggers are created after the seed upsert, so only writes made by the sheet are
        // counted.
        countDraftWrites(fx);
        Editor editor(fx, "de");
        QVERIFY(editor.waitLoaded());
        QCOMPARE(editor.sheet->draft(), stored);
        QCOMPARE(draftWrites(fx), 0);
    }

    void countsCharactersAsTheyAppearAndMarksOverLimit_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("over");
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // thumbs up, medium skin tone
        // Characters are counted as they appear on screen, against a limit of 30. The skin-toned
        // emoji is two code points but counts as 1, so it plus 29 letters is 30/30. An e with a
        // combining accent and a two-symbol flag also count as 1 each.
        QTest::newRow("30 letters") << QString(30, QLatin1Char('a')) << "30/30" << false;
        QTest::newRow("31 letters") << QString(31, QLatin1Char('a')) << "31/30" << true;
        QTest::newRow("skin-tone emoji + 29") << thumb + QString(29, QLatin1Char('a')) << "30/30" << false;
        QTest::newRow("skin-tone emoji + 30") << thumb + QString(30, QLatin1Char('a')) << "31/30" << true;
        QTest::newRow("combining accent") << QStringLiteral("e\u0301") << "1/30" << false;
        QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA") << "1/30" << false;
    }

    void countsCharactersAsTheyAppearAndMarksOverLimit()
    {
        QFETCH(QString, title);
        QFETCH(QString, counter);
        QFETCH(bool, over);
        MetadataFixture fx;
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        editor.type("title", title);
        MetadataField* field = editor.field("title");
        QCOMPARE(field->counterText(), counter);
        QCOMPARE(field->isOverLimit(), over);
        auto* counterLabel = child<ThemedLabel>(field, "counter");
        // An over-limit counter switches its tint from Secondary to Loss.
        QCOMPARE(counterLabel->tint().role, over ? Theme::Role::Loss : Theme::Role::Secondary);
        // Never cut: stored as typed.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(QString::fromStdString(fx.storedDraft()->title), title);
    }

    void fastTypingThenClosingStoresTheLastText()
    {
        MetadataFixture fx;
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        const QString keywords = QStringLiteral("photo,editor,filter,collage,retouch,crop,vintage,film,grain,"
                                                "portrait,selfie,beauty,sky,replace,sunset,golden,hour,light");
        QTest::keyClicks(editor.field("title")->entry(), QStringLiteral("Sunset Photo Editor"));
        QTest::keyClicks(editor.field("keywordField")->entry(), keywords);
        // Backspace removes the title's last letter, so the title to be stored ends in "Edito".
        QTest::keyClick(editor.field("title")->entry(), Qt::Key_Backspace);
        // The sheet is destroyed right after the last keystroke. QTRY then waits until the stored
        // draft holds the final texts rather than an earlier state.
        editor.sheet.reset();

        QTRY_COMPARE(fx.storedDraft(),
                     (MetadataDraft{fx.appID, "us", "Sunset Photo Edito", "", keywords.toStdString()}));
    }

    void returnIsDone()
    {
        MetadataFixture fx;
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        QTest::keyClicks(editor.field("title")->entry(), QStringLiteral("Sunset"));
        // Return in the title entry accepts the dialog instead of inserting a line break; the
        // field keeps exactly "Sunset".
        QTest::keyClick(editor.field("title")->entry(), Qt::Key_Return);
        QVERIFY(!editor.sheet->isVisible());
        QCOMPARE(editor.sheet->result(), int(QDialog::Accepted));
        QCOMPARE(editor.field("title")->text(), QStringLiteral("Sunset"));
    }

    void warnsAboutRepeatedWordsAndSpacesAfterCommas_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("keywordField");
        // Repeats are found across title and keyword field after folding case and accents, and are
        // listed folded: "Photo Éditor" with "PHOTO,editor" gives "editor, photo".
        QTest::addColumn<QString>("repeated"); // empty: no such line
        QTest::addColumn<bool>("spaces");
        QTest::newRow("neither") << "Photo Editor" << "filter,collage" << "" << false;
        QTest::newRow("repeated across fields, case and accents folded")
            << "Photo Éditor" << "PHOTO,editor" << "Repeated words waste characters: editor, photo" << false;
        QTest::newRow("blank after comma") << "" << "photo, editor" << "" << true;
        QTest::newRow("both") << "Photo" << "photo, editor" << "Repeated words waste characters: photo" << true;
    }

    void warnsAboutRepeatedWordsAndSpacesAfterCommas()
    {
        QFETCH(QString, title);
        QFETCH(QString, keywordField);
        QFETCH(QString, repeated);
        QFETCH(bool, spaces);
        MetadataFixture fx;
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        editor.type("title", title);
        editor.type("keywordField", keywordField);
        // The warnings box shows whenever either of its lines does.
        QCOMPARE(editor.shown("warnings"), !repeated.isEmpty() || spaces);
        QCOMPARE(editor.shown("repeatedWords"), !repeated.isEmpty());
        if (!repeated.isEmpty())
            QCOMPARE(child<SymbolLine>(editor.sheet.get(), "repeatedWords")->text(), repeated);
        QCOMPARE(editor.shown("spacesAfterCommas"), spaces);
    }

    void coverageFollowsTheTexts()
    {
        MetadataFixture fx;
        fx.addKeyword("photo editor", "us");
        fx.addKeyword("Café", "us");
        fx.addKeyword("Photo  Editor", "us"); // same words: no row of its own
        fx.addKeyword("!!", "us");            // no words: no row
        fx.addKeyword("kamera", "de");        // another market
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        auto* model = child<CoverageList>(editor.sheet.get(), "coverageList")->model();
        auto* count = child<ThemedLabel>(editor.sheet.get(), "coverageCount");

        editor.type("title", QStringLiteral("Editor"));
        // Of the five keywords only two give rows: "Photo  Editor" folds into "photo editor", "!!"
        // has no words, and "kamera" belongs to de.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(count->text(), QStringLiteral("0 of 2 covered"));
        QCOMPARE(count->tint().role, Theme::Role::Secondary);
        // Ordered by text as stored: upper case first.
        QCOMPARE(model->index(0).data().toString(), QStringLiteral("Café"));
        // Row 1 is "photo editor". The title covers "editor", so only "photo" is missing.
        QCOMPARE(model->index(1).data(CoverageModel::MissingRole).toString(), QStringLiteral("missing: photo"));

        // "photo,cafe" covers "photo" and, with accents folded, "Café", making 2 of 2 with a Win
        // tint.
        editor.type("keywordField", QStringLiteral("photo,cafe"));
        QCOMPARE(count->text(), QStringLiteral("2 of 2 covered"));
        QCOMPARE(count->tint().role, Theme::Role::Win);
        QVERIFY(model->index(1).data(CoverageModel::CoveredRole).toBool());
        QCOMPARE(model->index(1).data(CoverageModel::MissingRole).toString(), QString());
        QVERIFY(!editor.shown("coverageEmpty"));
    }

    void aMarketWithoutKeywordsSaysSoAndSuggestsNothing()
    {
        MetadataFixture fx;
        fx.addKeyword("foto", "us");
        Editor editor(fx, "de");
        QVERIFY(editor.waitLoaded());
        editor.type("keywordField", QStringLiteral("foto"));
        // de has no tracked keywords, so the coverage count and list hide and the empty text names
        // the market instead. The suggest button and panel stay hidden too.
        QVERIFY(!editor.shown("coverageCount"));
        QVERIFY(!editor.shown("coverageList"));
        QCOMPARE(editor.text("coverageEmpty"),
                 QStringLiteral("Track keywords in Germany to see which ones your metadata covers."));
        QVERIFY(!editor.shown("suggest"));
        QVERIFY(!editor.shown("suggestionPanel"));
    }

    void suggestionShowsClosesOnEditAndAppliesAsOneEdit()
    {
        MetadataFixture fx;
        fx.addKeyword("photo editor", "us", 5, 5, 1);
        fx.addKeyword("collage maker", "us", 2);
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        editor.type("title", QStringLiteral("Photo"));
        editor.type("keywordField", QStringLiteral("filter"));
        QVERIFY(editor.shown("suggest"));
        QVERIFY(!editor.shown("suggestionPanel"));

        child<QAbstractButton>(editor.sheet.get(), "suggest")->click();
        QVERIFY(editor.shown("suggestionPanel"));
        QVERIFY(!editor.shown("suggest"));
        // The suggestion drops "filter" and adds only words the title lacks: "photo" is already in
        // the title. "editor,collage,maker" is 6+1+7+1+5 = 20 of 100 characters.
        QCOMPARE(child<WrappingText>(editor.sheet.get(), "suggestedField")->toPlainText(),
                 QStringLiteral("editor,collage,maker"));
        QCOMPARE(editor.text("suggestionCount"), QStringLiteral("20/100"));
        QCOMPARE(editor.text("suggestionAdded"), QStringLiteral("+ editor, collage, maker"));
        QCOMPARE(editor.text("suggestionRemoved"), QStringLiteral("- filter"));

        // Typing anywhere closes the panel; the button comes back for the new texts.
        QTest::keyClicks(editor.field("subtitle")->entry(), QStringLiteral("Fast"));
        QVERIFY(!editor.shown("suggestionPanel"));
        QVERIFY(editor.shown("suggest"));

        // Dismiss closes without a write of its own.
        child<QAbstractButton>(editor.sheet.get(), "suggest")->click();
        child<QAbstractButton>(editor.sheet.get(), "dismissSuggestion")->click();
        // After dismissing, suggestion() holds nothing, and the suggest button is offered again.
        QVERIFY(!editor.sheet->suggestion());
        QVERIFY(editor.shown("suggest"));

        child<QAbstractButton>(editor.sheet.get(), "suggest")->click();
        child<QAbstractButton>(editor.sheet.get(), "applySuggestion")->click();
        QCOMPARE(editor.field("keywordField")->text(), QStringLiteral("editor,collage,maker"));
        QVERIFY(!editor.shown("suggestionPanel"));
        // The field now is the suggestion: nothing left to suggest.
        QVERIFY(!editor.sheet->liveSuggestion());
        QVERIFY(!editor.shown("suggest"));
        // Applying is stored like an edit: the draft holds the keyword field together with the
        // title and subtitle typed earlier.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(fx.storedDraft(), (MetadataDraft{fx.appID, "us", "Photo", "Fast", "editor,collage,maker"}));
    }

    void anEmptySuggestionOffersToClearTheField()
    {
        MetadataFixture fx;
        fx.addKeyword("photo", "us");
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        editor.type("title", QStringLiteral("Photo"));
        editor.type("keywordField", QStringLiteral("filter"));
        editor.sheet->showSuggestion();
        // The only tracked keyword, "photo", is already in the title, so there is nothing to add.
        // The suggested field shows a dash placeholder, and applying it clears the keyword field.
        QCOMPARE(child<WrappingText>(editor.sheet.get(), "suggestedField")->toPlainText(), QStringLiteral("\u2014"));
        QVERIFY(!editor.shown("suggestionAdded"));
        QCOMPARE(editor.text("suggestionRemoved"), QStringLiteral("- filter"));
        editor.sheet->applySuggestion();
        QCOMPARE(editor.field("keywordField")->text(), QString());
    }

    void thePushSheetGetsTheTextsOnScreen()
    {
        MetadataFixture fx;
        Editor editor(fx);
        QVERIFY(editor.waitLoaded());
        // 120 characters is over the field's limit of 100, yet the push sheet still receives the
        // text uncut.
        const QString field(120, QLatin1Char('k'));
        editor.type("title", QStringLiteral("Sunset"));
        editor.type("keywordField", field);
        child<QPushButton>(editor.sheet.get(), "push")->click();
        auto* push = qobject_cast<MetadataPushSheet*>(editor.sheet->pushSheet());
        QVERIFY(push);
        QCOMPARE(push->draft(), (MetadataDraft{fx.appID, "us", "Sunset", "", field.toStdString()}));
        // The push sheet opens window-modal over the editor.
        QCOMPARE(push->windowModality(), Qt::WindowModal);
        push->close();
    }

    void experimentsOpensTheAppsSheet()
    {
        MetadataFixture fx;
        Editor editor(fx);
        QWidget* over = nullptr;
        // The factory records its parent so the test can check that the experiments sheet is
        // parented to the editor.
        editor.sheet->setExperimentsSheetFactory([&](QWidget* parent) {
            over = parent;
            return new QDialog(parent);
        });
        child<QPushButton>(editor.sheet.get(), "experiments")->click();
        QVERIFY(editor.sheet->experimentsSheet());
        QCOMPARE(over, editor.sheet.get());
        QCOMPARE(editor.sheet->experimentsSheet()->windowModality(), Qt::WindowModal);
        editor.sheet->experimentsSheet()->close();
    }

    void headerNamesTheMarket()
    {
        MetadataFixture fx;
        Editor known(fx, "de");
        QCOMPARE(known.sheet->findChild<SheetHeader*>()->subtitle(),
                 QStringLiteral("\U0001F1E9\U0001F1EA Germany. Character limits and keyword coverage, live."));
        // An unknown storefront code gets a fixed fallback symbol and the code in upper case in
        // place of a market name.
        Editor unknown(fx, "zz");
        QCOMPARE(unknown.sheet->findChild<SheetHeader*>()->subtitle(),
                 QStringLiteral("\U0001F3F3\uFE0F ZZ. Character limits and keyword coverage, live."));
    }
};

// Generates main with a QApplication and runs each private slot; the included moc file supplies
// the Q_OBJECT code for a class that is defined in a .cpp file.
QTEST_MAIN(MetadataEditorSheetTest)
#include "MetadataEditorSheetTest.moc"
