/*
 * Tests ErrorText inside a vertical column with no spacing. Only an absent message hides the line:
 * an empty string still shows it. A shown line opens a gap between its neighbours and carries a
 * visible warning-triangle symbol, and clearing the message closes the gap again. A separate test
 * checks that the message label is drawn in the theme's Loss colour.
 */
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/sheets/ErrorText.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using ostrel::app::ErrorText;
using ostrel::app::Theme;

class ErrorTextTest : public QObject {
    Q_OBJECT
private slots:
    // Only an absent message hides the line, and a hidden line leaves no gap in its column.
    void onlyAnAbsentMessageHidesTheLine_data()
    {
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<QString>("message");
        // An absent message and an empty one are different cases: the empty string still counts as
        // a message and must show the line.
        QTest::addRow("absent") << false << QString();
        QTest::addRow("empty") << true << QString();
        QTest::addRow("text") << true << QStringLiteral("Couldn't add: the app is already tracked.");
    }

    void onlyAnAbsentMessageHidesTheLine()
    {
        QFETCH(bool, hasMessage);
        QFETCH(QString, message);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        // With no spacing, any space between the two labels can only come from the error line.
        layout->setSpacing(0);
        auto* above = new QLabel(QStringLiteral("above"), &column);
        auto* error = new ErrorText(std::nullopt, &column);
        auto* below = new QLabel(QStringLiteral("below"), &column);
        layout->addWidget(above);
        layout->addWidget(error);
        layout->addWidget(below);
        layout->addStretch(1);
        error->setMessage(hasMessage ? std::optional(message) : std::nullopt);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));

        QCOMPARE(error->isVisible(), hasMessage);
        // QRect::bottom() is top + height − 1, so the extra −1 makes two touching widgets give a
        // gap of 0.
        const int gap = below->geometry().top() - above->geometry().bottom() - 1;
        if (hasMessage) {
            QVERIFY(gap > 0);
            QCOMPARE(error->findChild<QLabel*>(QStringLiteral("errorMessage"))->text(), message);
            const auto children = error->findChildren<QWidget*>();
            // At least one visible child must carry the warning-triangle symbol name in its
            // "symbol" property.
            QVERIFY(std::any_of(children.begin(), children.end(), [](const QWidget* child) {
                return child->isVisible()
                    && child->property("symbol").toString() == QStringLiteral("exclamationmark.triangle.fill");
            }));
        } else {
            QCOMPARE(gap, 0);
        }

        // Clearing it again closes the gap.
        error->setMessage(std::nullopt);
        // QTRY because the column is laid out again only after the hide has been processed, not at
        // once.
        QTRY_COMPARE(below->geometry().top() - above->geometry().bottom() - 1, 0);
    }

    void messageIsInTheLossColour()
    {
        QWidget parent;
        ErrorText error(QStringLiteral("failed"), &parent);
        const auto* label = error.findChild<QLabel*>(QStringLiteral("errorMessage"));
        // Compares the label's text colour with whatever the theme currently gives for the Loss
        // role.
        QCOMPARE(label->palette().color(QPalette::WindowText), Theme::instance().color(Theme::Role::Loss));
    }
};

QTEST_MAIN(ErrorTextTest)
#include "ErrorTextTest.moc"
