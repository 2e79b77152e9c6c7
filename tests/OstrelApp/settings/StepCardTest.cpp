/*
 * Tests two small wizard widgets. StepCard is checked in a 300-pixel column: it creates a subtitle
 * label only when given one, spans the column even around narrow content, places content below the
 * title block, and shows a wrapped subtitle at full height. WizardField is checked plain and
 * masked: its caption is upper-cased, its placeholder and echo mode are applied, each keystroke
 * emits textEdited, and setText emits none.
 */
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace ostrel::app;

class StepCardTest : public QObject {
    Q_OBJECT
private slots:
    void cardShowsSubtitleOnlyWhenGivenAndFillsItsContainer()
    {
        QWidget container;
        container.resize(300, 400);
        auto* column = new QVBoxLayout(&container);
        auto* plain = new StepCard(1, QStringLiteral("Create an API key"));
        const QString explanation = QStringLiteral("A long explanation that has to wrap onto several lines because "
                                                   "the card is far narrower than the text is long.");
        auto* explained = new StepCard(2, QStringLiteral("Enter the key details"), explanation);
        // A one-letter label as content makes sure the card's width comes from the column and not
        // from what it holds.
        auto* narrow = new QLabel(QStringLiteral("x"));
        explained->addContent(narrow);
        column->addWidget(plain);
        column->addWidget(explained);
        column->addStretch(1);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));

        // With no subtitle, none is stored and no "stepSubtitle" label is created at all, not
        // merely hidden.
        QCOMPARE(plain->subtitle(), std::nullopt);
        QVERIFY(!plain->findChild<QLabel*>(QStringLiteral("stepSubtitle")));
        QCOMPARE(explained->subtitle(), std::optional<QString>(explanation));
        auto* subtitle = explained->findChild<QLabel*>(QStringLiteral("stepSubtitle"));
        QVERIFY(subtitle);
        QCOMPARE(subtitle->text(), explanation);

        // As wide as the container even with narrow content; the content sits below the title block.
        QCOMPARE(explained->width(), plain->width());
        // The 30-pixel slack allows for the layout's margins inside the 300-pixel container.
        QVERIFY(explained->width() >= container.width() - 30);
        // Requires at least ten pixels between the bottom of the subtitle and the top of the
        // content.
        QVERIFY(narrow->geometry().top() >= subtitle->geometry().bottom() + 10);
        // The whole wrapped subtitle is shown, never cut.
        QVERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
        // Taller than two lines of text means the explanation wrapped onto at least three lines at
        // this width and every line is shown.
        QVERIFY(subtitle->height() > 2 * subtitle->fontMetrics().height());
    }

    // Runs the keystroke test twice, once with a plain field and once with a masked one.
    void wizardFieldCapitalisesCaptionAndPassesEveryKeystroke_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("plain") << false;
        QTest::newRow("masked") << true;
    }

    void wizardFieldCapitalisesCaptionAndPassesEveryKeystroke()
    {
        QFETCH(bool, secure);
        WizardField field(QStringLiteral("Client ID"), QStringLiteral("SEARCHADS.xxxxxxxx-…"), secure);
        field.show();
        QCOMPARE(field.findChild<QLabel*>(QStringLiteral("wizardCaption"))->text(), QStringLiteral("CLIENT ID"));
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("SEARCHADS.xxxxxxxx-…"));
        QCOMPARE(field.lineEdit()->echoMode(), secure ? QLineEdit::Password : QLineEdit::Normal);

        QSignalSpy edits(&field, &WizardField::textEdited);
        field.lineEdit()->setFocus();
        QTest::keyClicks(field.lineEdit(), QStringLiteral("abc"));
        // Three typed characters give three signals, and the last one carries the whole text,
        // "abc".
        QCOMPARE(edits.count(), 3);
        QCOMPARE(edits.last().at(0).toString(), QStringLiteral("abc"));

        // The caller's own value coming back is not announced as an edit.
        field.setText(QStringLiteral("restored"));
        // The count stays at three, so setText emitted no textEdited even though the text changed.
        QCOMPARE(edits.count(), 3);
        QCOMPARE(field.text(), QStringLiteral("restored"));
    }
};

QTEST_MAIN(StepCardTest)
#include "StepCardTest.moc"
