/*
 * Tests StorefrontPicker and its matching function. storefrontMatches filters a fixed table of 64
 * storefronts by query, keeping table order with "us" first. The popup shows one row per
 * storefront, hides rows that don't match, picks on Return or on a click through the picked
 * signal, and marks the current storefront with a checkmark. The last test drives
 * setCompositingAvailable to check how the popup's corners depend on compositing, then clears the
 * override.
 */
#include "OstrelApp/keywords/StorefrontPicker.h"
#include "OstrelApp/design/PopupCorners.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;

namespace {

// Reduces the matches to their codes so a whole result compares as one QStringList.
QStringList codes(const std::vector<Storefront>& storefronts)
{
    QStringList out;
    for (const Storefront& sf : storefronts)
        out << QString::fromStdString(sf.code);
    return out;
}

} // namespace

class StorefrontPickerTest : public QObject {
    Q_OBJECT
private slots:
    void queriesMatchNameOrCodeInTableOrder()
    {
        const std::vector<Storefront> all = storefrontMatches(QString());
        // An empty query matches every storefront.
        QCOMPARE(all.size(), std::size_t(64));
        QCOMPARE(all.front().code, std::string("us"));

        // Matching ignores case, finds the query inside either the code or the name, and keeps
        // table order. The query is not trimmed, so " us" finds nothing while " " matches every
        // name containing a blank.
        const struct {
            const char* query;
            QStringList codes;
        } cases[] = {
            {"us", {"us", "au", "ru", "at", "cy"}}, // by code or inside the name
            {"US", {"us", "au", "ru", "at", "cy"}},
            {"de", {"de", "dk", "se"}},
            {"uk", {"ua"}}, // the United Kingdom is "gb"
            {"zz", {}},
            {" ", {"us", "gb", "kr", "hk", "nz", "ae", "sa", "za"}}, // not trimmed: names with a blank
            {" us", {}},
            {"kingdom", {"gb"}},
        };
        // QVERIFY2 labels a failure with its query so the failing case is named.
        for (const auto& c : cases)
            QVERIFY2(codes(storefrontMatches(QString::fromUtf8(c.query))) == c.codes, c.query);
    }

    void returnPicksTheFirstMatch()
    {
        QWidget anchor;
        anchor.resize(30, 20);
        anchor.show();
        StorefrontPicker picker(&anchor);
        QSignalSpy picked(&picker, &StorefrontPicker::picked);
        // For "zz" nothing matches, so Return emits nothing and the popup stays open, showing the
        // no-match label.
        const struct {
            const char* query;
            const char* code; // nullptr: nothing is picked
        } cases[] = {{"us", "us"}, {"de", "de"}, {"uk", "ua"}, {" ", "us"}, {"zz", nullptr}};
        for (const auto& c : cases) {
            // Each round reopens the same picker after hide, so the reopening itself must reset
            // the query and bring back all 64 matches.
            picker.popup(&anchor);
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            auto* field = picker.findChild<QLineEdit*>(QStringLiteral("search"));
            QCOMPARE(field->placeholderText(), QStringLiteral("Search countries\u2026"));
            QCOMPARE(picker.query(), QString()); // each opening starts empty
            QCOMPARE(picker.matches().size(), std::size_t(64));
            QTest::keyClicks(field, QString::fromUtf8(c.query));
            // Cleared after typing so that only what Return emits is counted.
            picked.clear();
            QTest::keyClick(field, Qt::Key_Return);
            if (c.code) {
                QCOMPARE(picked.size(), 1);
                QCOMPARE(picked.at(0).at(0).toString(), QString::fromUtf8(c.code));
            } else {
                QCOMPARE(picked.size(), 0);
                QVERIFY(picker.isVisible());
                QVERIFY(picker.findChild<QLabel*>(QStringLiteral("noMatch"))->isVisible());
            }
            picker.hide();
        }
    }

    void rowsCarryTheCheckMarkAndPickOnClick()
    {
        QWidget anchor;
        anchor.resize(30, 20);
        anchor.show();
        StorefrontPicker picker(&anchor);
        QSignalSpy picked(&picker, &StorefrontPicker::picked);
        // setCurrent can run before popup, and the checkmark reflects it once shown; std::nullopt
        // removes it while the popup is open.
        picker.setCurrent("de");
        picker.popup(&anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const auto checked = [&](const char* code) {
            return picker.row(code)->findChild<QWidget*>(QStringLiteral("checkmark"))->isVisible();
        };
        QVERIFY(checked("de"));
        QVERIFY(!checked("us"));
        picker.setCurrent(std::nullopt);
        QVERIFY(!checked("de"));

        // Rows only hide while filtered; a hidden row for a match never shows.
        QTest::keyClicks(picker.findChild<QLineEdit*>(QStringLiteral("search")), QStringLiteral("uk"));
        QVERIFY(picker.row("ua")->isVisible());
        // Under "uk" only "ua" matches, so "gb" is hidden, although its name holds the word
        // Kingdom.
        QVERIFY(!picker.row("gb")->isVisible());
        QTest::mouseClick(static_cast<QAbstractButton*>(picker.row("ua")), Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), QStringLiteral("ua"));
    }

    // Where the desktop composites, the corners are rounded and show what lies behind; without a
    // compositing manager they would come out black, so the popup is opaque and square. The
    // desktop's answer is asked at every opening.
    void cornersFollowCompositing()
    {
        // Cycling false, true, false checks that translucency and rounding are switched back off,
        // not only on.
        QWidget anchor;
        anchor.resize(30, 20);
        anchor.show();
        StorefrontPicker picker(&anchor);
        const auto cornerAlpha = [&] {
            // grab renders the widget into a pixmap; pixel (0, 0) lies in the corner, so it is
            // transparent when rounded and opaque when square.
            const QImage image = picker.grab().toImage();
            return qAlpha(image.pixel(0, 0));
        };
        for (const bool composited : {false, true, false}) {
            setCompositingAvailable(composited);
            picker.popup(&anchor);
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QCOMPARE(picker.testAttribute(Qt::WA_TranslucentBackground), composited);
            QCOMPARE(picker.cornerRadius() > 0, composited);
            if (composited)
                QCOMPARE(cornerAlpha(), 0);
            else
                QCOMPARE(cornerAlpha(), 255);
            picker.hide();
        }
        // std::nullopt drops the override so the platform's own answer applies again.
        setCompositingAvailable(std::nullopt);
        QVERIFY(compositingAvailable()); // the offscreen platform composites
    }
};

QTEST_MAIN(StorefrontPickerTest)
#include "StorefrontPickerTest.moc"
