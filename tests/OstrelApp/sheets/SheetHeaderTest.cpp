/*
 * Checks SheetHeader in three ways: the title and subtitle read back as given; a header made
 * without a subtitle reports none and hides its "sheetSubtitle" label; and in a narrow header,
 * long text wraps while the symbol tile keeps a fixed 36 by 36 size and position.
 */
#include "OstrelApp/sheets/SheetHeader.h"

#include <QLabel>

#include <algorithm>
#include <QTest>

using ostrel::app::SheetHeader;
using ostrel::app::Theme;

class SheetHeaderTest : public QObject {
    Q_OBJECT
private slots:
    void showsTitleAndOptionalSubtitle()
    {
        SheetHeader withSubtitle(QStringLiteral("plus.app.fill"), Theme::Role::Accent, QStringLiteral("Add App"),
                                 QStringLiteral("Search the App Store by name, or paste an App Store ID."));
        QCOMPARE(withSubtitle.title(), QStringLiteral("Add App"));
        QCOMPARE(withSubtitle.subtitle().value_or(QString()),
                 QStringLiteral("Search the App Store by name, or paste an App Store ID."));

        SheetHeader titleOnly(QStringLiteral("plus.app.fill"), Theme::Role::Accent, QStringLiteral("Movers"));
        QVERIFY(!titleOnly.subtitle().has_value());
        QVERIFY(titleOnly.findChild<QLabel*>(QStringLiteral("sheetSubtitle"))->isHidden());
    }

    // Long texts wrap onto more lines; the tile keeps its size beside them.
    void longTextsWrapBesideAFixedTile()
    {
        const QString longTitle = QStringLiteral("A title long enough that a narrow sheet must wrap it onto more lines");
        SheetHeader header(QStringLiteral("sparkles"), Theme::Role::Opportunity, longTitle, QStringLiteral("Subtitle"));
        // Sized to the height heightForWidth reports for 240 pixels, so the title label gets room
        // for its wrapped lines; a title at least two line spacings tall means it wrapped.
        header.resize(240, header.heightForWidth(240));
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));

        const auto* title = header.findChild<QLabel*>(QStringLiteral("sheetTitle"));
        QVERIFY(title->height() >= 2 * title->fontMetrics().lineSpacing());
        const auto tiles = header.findChildren<QWidget*>();
        // The tile is found through its "symbol" property, which holds the symbol name given to
        // the constructor.
        const auto tile = std::find_if(tiles.begin(), tiles.end(),
                                       [](QWidget* w) { return w->property("symbol").toString() == "sparkles"; });
        QVERIFY(tile != tiles.end());
        QCOMPARE((*tile)->size(), QSize(36, 36));
        QCOMPARE((*tile)->x(), 20);
    }
};

QTEST_MAIN(SheetHeaderTest)
#include "SheetHeaderTest.moc"
