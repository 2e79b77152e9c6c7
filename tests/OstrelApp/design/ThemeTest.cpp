#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/design/VerdictStyle.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <optional>

using ostrel::app::Theme;
using Scheme = Theme::Scheme;
using Role = Theme::Role;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Theme::Scheme)

namespace {

bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

QImage symbolImage(const QString& name)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ostrel::app::Symbol::paint(p, QRectF(2, 2, 20, 20), name, Qt::black);
    return image;
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void overrideChoosesScheme_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<Scheme>("system");
        QTest::addColumn<Scheme>("expected");
        QTest::newRow("dark on light") << "dark" << Scheme::Light << Scheme::Dark;
        QTest::newRow("light on dark") << "light" << Scheme::Dark << Scheme::Light;
        QTest::newRow("dark on dark") << "dark" << Scheme::Dark << Scheme::Dark;
        QTest::newRow("Dark is not dark") << "Dark" << Scheme::Light << Scheme::Light;
        QTest::newRow("LIGHT is not light") << "LIGHT" << Scheme::Dark << Scheme::Dark;
        QTest::newRow("system") << "system" << Scheme::Dark << Scheme::Dark;
        QTest::newRow("empty") << "" << Scheme::Light << Scheme::Light;
        QTest::newRow("padded") << " dark" << Scheme::Light << Scheme::Light;
    }
    void overrideChoosesScheme()
    {
        QFETCH(QString, value);
        QFETCH(Scheme, system);
        QFETCH(Scheme, expected);
        QCOMPARE(Theme::schemeFor(value, system), expected);
    }

    // The offscreen platform is light, so only "dark" exactly turns the windows dark.
    void overrideSwitchesEveryWindowAtOnce_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<Scheme>("expected");
        QTest::newRow("dark") << std::optional<QString>("dark") << Scheme::Dark;
        QTest::newRow("light") << std::optional<QString>("light") << Scheme::Light;
        QTest::newRow("Dark") << std::optional<QString>("Dark") << Scheme::Light;
        QTest::newRow("empty") << std::optional<QString>("") << Scheme::Light;
        QTest::newRow("unset") << std::optional<QString>() << Scheme::Light;
    }
    void overrideSwitchesEveryWindowAtOnce()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(Scheme, expected);
        Theme& theme = Theme::instance();
        QCOMPARE(theme.systemScheme(), Scheme::Light);
        theme.setAppearanceSource([] { return QStringLiteral("light"); });

        QWidget first;
        QWidget second;
        first.show();
        second.show();
        QSignalSpy changed(&theme, &Theme::schemeChanged);
        if (value)
            theme.setAppearanceSource([v = *value] { return v; });
        else
            theme.setAppearanceSource({});
        QCOMPARE(theme.scheme(), expected);
        QCOMPARE(changed.count(), expected == Scheme::Dark ? 1 : 0);
        const QColor window = Theme::color(Role::WindowBackground, expected);
        QCOMPARE(first.palette().color(QPalette::Window), window);
        QCOMPARE(second.palette().color(QPalette::Window), window);
        QCOMPARE(qApp->styleSheet(), Theme::styleSheet(expected));

        // Reading the same value again changes nothing and announces nothing.
        theme.reloadAppearance();
        QCOMPARE(changed.count(), expected == Scheme::Dark ? 1 : 0);
    }

    void preferenceChangeIsPickedUpOnReload()
    {
        Theme& theme = Theme::instance();
        QString stored = QStringLiteral("light");
        theme.setAppearanceSource([&stored] { return stored; });
        QSignalSpy changed(&theme, &Theme::schemeChanged);
        stored = QStringLiteral("dark");
        theme.reloadAppearance();
        QVERIFY(theme.isDark());
        stored = QStringLiteral("light");
        theme.reloadAppearance();
        QVERIFY(!theme.isDark());
        QCOMPARE(changed.count(), 2);
        theme.setAppearanceSource({});
    }

    void paletteMapsRoles()
    {
        for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
            const QPalette p = Theme::palette(scheme);
            QCOMPARE(p.color(QPalette::Window), Theme::color(Role::WindowBackground, scheme));
            QCOMPARE(p.color(QPalette::Base), Theme::color(Role::ControlBackground, scheme));
            QCOMPARE(p.color(QPalette::Text), Theme::color(Role::Primary, scheme));
            QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), Theme::color(Role::Tertiary, scheme));
            QCOMPARE(p.color(QPalette::PlaceholderText), Theme::color(Role::Tertiary, scheme));
            QCOMPARE(p.color(QPalette::Highlight), Theme::color(Role::Accent, scheme));
        }
        QVERIFY(Theme::styleSheet(Scheme::Light) != Theme::styleSheet(Scheme::Dark));
    }

    void figuresHaveTabularDigits()
    {
        using namespace ostrel::app;
        for (const FontWeight weight : {FontWeight::Regular, FontWeight::Semibold}) {
            const QFont font = uiFont(18, weight);
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
            const QFontMetricsF metrics(font);
            const qreal zero = metrics.horizontalAdvance(QStringLiteral("0"));
            for (const QChar digit : QStringLiteral("123456789"))
                QCOMPARE(metrics.horizontalAdvance(digit), zero);
        }
        QCOMPARE(QFontInfo(uiFont(12, FontWeight::Regular, FontDesign::Monospaced)).family(),
                 QStringLiteral("DejaVu Sans Mono"));
        QVERIFY(QFontInfo(uiFont(12, FontWeight::Regular, FontDesign::Rounded)).bold());
        // Sizes are pixels whatever the logical DPI.
        QCOMPARE(QFontInfo(uiFont(13)).pixelSize(), 13);
    }

    void everySymbolHasAGlyph()
    {
        using namespace ostrel::app;
        QVERIFY(Symbol::available());
        for (const QString& name : Symbol::names()) {
            QVERIFY2(Symbol::codepoint(name), qPrintable(name));
            QVERIFY2(hasInk(symbolImage(name)), qPrintable(name));
        }
        // An unknown name draws nothing rather than a wrong glyph.
        QVERIFY(!Symbol::codepoint(QStringLiteral("no.such.symbol")));
        QVERIFY(!hasInk(symbolImage(QStringLiteral("no.such.symbol"))));
    }

    void verdictStyles()
    {
        using ostrel::app::VerdictStyle;
        using ostrel::app::verdictStyle;
        const struct {
            const char* key;
            const char* label;
            Role color;
            const char* icon;
        } cases[] = {
            {"cannibalization", "Cannibalizing", Role::Caution, "arrow.triangle.branch"},
            {"bid_opportunity", "Bid opportunity", Role::Opportunity, "target"},
            {"losing_money", "Losing money", Role::Loss, "arrow.down.right"},
            {"money_pit", "Money pit", Role::Loss, "flame.fill"},
            {"overpaying", "Overpaying", Role::Caution, "exclamationmark.triangle.fill"},
            {"true_double_down", "Double down", Role::Win, "arrow.up.forward"},
            {"double_down", "Double down", Role::Win, "arrow.up.forward"},
            {"ok", "OK", Role::Neutral, "checkmark"},
            {"collecting", "Collecting", Role::Neutral, "hourglass"},
        };
        for (const auto& c : cases) {
            const auto style = verdictStyle(c.key);
            QVERIFY2(style, c.key);
            QCOMPARE(*style, (VerdictStyle{QString::fromUtf8(c.label), c.color, QString::fromUtf8(c.icon)}));
            QVERIFY2(ostrel::app::Symbol::codepoint(style->icon), c.key);
        }
        QVERIFY(!verdictStyle("cannibalizing"));
        QVERIFY(!verdictStyle(""));
    }
};

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
