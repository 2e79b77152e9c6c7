#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/design/VerdictStyle.h"
#include "OstrelKit/analysis/Verdict.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

using ostrel::app::Theme;
using Scheme = Theme::Scheme;
using Role = Theme::Role;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Theme::Scheme)
Q_DECLARE_METATYPE(Theme::Role)

namespace {

bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// WCAG's contrast ratio of `ink`, laid over `ground` with its opacity, against `ground`.
double contrast(const QColor& ink, const QColor& ground)
{
    const auto luminance = [](double r, double g, double b) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const double a = ink.alphaF();
    const auto over = [a](double top, double below) { return a * top + (1 - a) * below; };
    const double front = luminance(over(ink.redF(), ground.redF()), over(ink.greenF(), ground.greenF()),
                                   over(ink.blueF(), ground.blueF()));
    const double back = luminance(ground.redF(), ground.greenF(), ground.blueF());
    return (std::max(front, back) + 0.05) / (std::min(front, back) + 0.05);
}

QImage symbolImage(const QString& name)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ostrel::app::Symbol::paint(p, QRectF(2, 2, 20, 20), name, Qt::black);
    return image;
}

// The style sheet's colours go through its text with three decimals of opacity: one step of alpha
// either way is the same colour.
bool sameColour(const QColor& actual, const QColor& expected)
{
    return actual.rgb() == expected.rgb() && std::abs(actual.alpha() - expected.alpha()) <= 1;
}

// Counts the style changes Qt tells a widget of.
class StyleChanges : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};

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
        auto* field = new QLineEdit(&second);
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
        // The style sheet's field fill follows too.
        QCOMPARE(field->palette().color(QPalette::Base), Theme::color(Role::ControlBackground, expected));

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

    // A switch restyles the widgets the style sheet styles, wherever they are: shown, hidden when
    // it happens, not yet polished, or made after it. It leaves every other widget's style alone:
    // restyling all of them, which Qt does when the application's sheet changes, made a switch of
    // the filled main window take 70 ms and more.
    void switchRestylesWhatTheSheetStylesAndNothingElse()
    {
        Theme& theme = Theme::instance();
        QString stored = QStringLiteral("light");
        theme.setAppearanceSource([&stored] { return stored; });

        // Some levels deep, as in a window: Qt restyles each widget once per level above it.
        QWidget window;
        QWidget* parent = &window;
        for (int level = 0; level < 4; ++level) {
            auto* box = new QWidget(parent);
            new QVBoxLayout(box);
            if (parent->layout())
                parent->layout()->addWidget(box);
            parent = box;
        }
        auto* plain = new StyleChanges(parent);
        auto* shown = new QLineEdit(parent);
        auto* button = new QPushButton(QStringLiteral("Done"), parent);
        auto* hidden = new QLineEdit(parent);
        auto* menu = new QMenu(&window);
        menu->addAction(QStringLiteral("Item"));
        for (QWidget* widget : std::initializer_list<QWidget*>{plain, shown, button, hidden})
            parent->layout()->addWidget(widget);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        hidden->hide();
        menu->ensurePolished();
        auto* unpolished = new QLineEdit(parent);
        QVERIFY(!unpolished->testAttribute(Qt::WA_WState_Polished));
        plain->changes = 0;

        for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
            stored = scheme == Scheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            theme.reloadAppearance();
            QCOMPARE(theme.scheme(), scheme);
            const QColor control = Theme::color(Role::ControlBackground, scheme);
            const QColor primary = Theme::color(Role::Primary, scheme);
            QCOMPARE(shown->palette().color(QPalette::Base), control);
            QVERIFY(sameColour(shown->palette().color(QPalette::Text), primary));
            QCOMPARE(hidden->palette().color(QPalette::Base), control);
            QCOMPARE(menu->palette().color(QPalette::Window), control);
            QVERIFY(sameColour(button->palette().color(QPalette::ButtonText), primary));
            QVERIFY(sameColour(button->palette().color(QPalette::Button), theme.primaryFill(0.05)));
            auto* later = new QLineEdit(parent);
            later->show();
            QCOMPARE(later->palette().color(QPalette::Base), control);
            delete later;
            // Made before the first switch and shown for the first time after it.
            unpolished->show();
            QCOMPARE(unpolished->palette().color(QPalette::Base), control);
            QCOMPARE(plain->changes, 0);
        }
        theme.setAppearanceSource({});
    }

    // A sheet rule takes only the widgets marked with the scheme, so a class the sheet names but
    // the theme does not mark would keep Fusion's look. Every class named by a selector is made
    // here (a new one fails until it is added) and must take the scheme it was polished in.
    void everyClassTheSheetNamesTakesTheScheme()
    {
        Theme& theme = Theme::instance();
        QString stored = QStringLiteral("light");
        theme.setAppearanceSource([&stored] { return stored; });

        QWidget window;
        const QMap<QString, std::function<QWidget*()>> make{
            {QStringLiteral("QLineEdit"), [&] { return new QLineEdit(&window); }},
            {QStringLiteral("QPlainTextEdit"), [&] { return new QPlainTextEdit(&window); }},
            {QStringLiteral("QTextEdit"), [&] { return new QTextEdit(&window); }},
            {QStringLiteral("QPushButton"), [&] { return new QPushButton(&window); }},
            {QStringLiteral("QMenu"), [&] { return new QMenu(&window); }},
            {QStringLiteral("QScrollBar"), [&] { return new QScrollBar(&window); }},
            {QStringLiteral("QToolTip"), [&]() -> QWidget* {
                 QToolTip::showText(QPoint(10, 10), QStringLiteral("Tip"), &window);
                 const QWidgetList tops = QApplication::topLevelWidgets();
                 const auto tip = std::find_if(tops.begin(), tops.end(),
                                               [](QWidget* w) { return w->inherits("QTipLabel") && w->isVisible(); });
                 return tip == tops.end() ? nullptr : *tip;
             }},
        };
        QSet<QString> named;
        static const QRegularExpression selectorClass(QStringLiteral("(?:^|,)\\s*([A-Za-z_]\\w*)"));
        for (const QString& rule : Theme::styleSheet(Scheme::Light).split(u'\n', Qt::SkipEmptyParts))
            for (auto match = selectorClass.globalMatch(rule.left(rule.indexOf(u'{'))); match.hasNext();)
                named.insert(match.next().captured(1));
        QVERIFY(!named.isEmpty());

        QList<QPointer<QWidget>> widgets;
        for (const QString& name : named) {
            if (!make.contains(name))
                QFAIL(qPrintable(QStringLiteral("the style sheet names %1: make one here").arg(name)));
            widgets << make[name]();
            QVERIFY2(widgets.last(), qPrintable(name));
        }
        // A class of the project's own inherits its base's rules.
        widgets << new ostrel::app::ProminentButton(QStringLiteral("Add"), ostrel::app::ProminentButton::Size::Small, &window);
        for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
            stored = scheme == Scheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            theme.reloadAppearance();
            for (const QPointer<QWidget>& widget : widgets) {
                QVERIFY(widget);
                widget->ensurePolished();
                QCOMPARE(widget->property("ostrelScheme").toString(), stored);
            }
        }
        QToolTip::hideText();
        theme.setAppearanceSource({});
    }

    // Every widget draws with the palette: its text must read on its surfaces in both schemes
    // (WCAG AA, 4.5 to 1), and disabled and placeholder text must look fainter and still show.
    void paletteTextReadsOnItsSurfaces()
    {
        for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
            const QPalette p = Theme::palette(scheme);
            const struct {
                const char* name;
                QPalette::ColorRole ink, ground;
            } pairs[] = {
                {"window text", QPalette::WindowText, QPalette::Window},
                {"text", QPalette::Text, QPalette::Base},
                {"button text", QPalette::ButtonText, QPalette::Button},
                {"selected text", QPalette::HighlightedText, QPalette::Highlight},
                {"tool tip", QPalette::ToolTipText, QPalette::ToolTipBase},
            };
            for (const auto& pair : pairs)
                QVERIFY2(contrast(p.color(pair.ink), p.color(pair.ground)) >= 4.5, pair.name);

            const double text = contrast(p.color(QPalette::Text), p.color(QPalette::Base));
            const double disabled
                = contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base));
            const double placeholder = contrast(p.color(QPalette::PlaceholderText), p.color(QPalette::Base));
            for (const double faint : {disabled, placeholder}) {
                QVERIFY(faint < text);
                QVERIFY(faint > 1.2);
            }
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

    // Each verdict in its colour role and with its symbol: a loss in the loss colour, never green.
    void verdictHasItsColourAndSymbol_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Role>("color");
        QTest::addColumn<QString>("symbol");
        const struct {
            const char* key;
            Role color;
            const char* symbol;
        } rows[] = {
            {"cannibalization", Role::Caution, "arrow.triangle.branch"},
            {"bid_opportunity", Role::Opportunity, "target"},
            {"losing_money", Role::Loss, "arrow.down.right"},
            {"money_pit", Role::Loss, "flame.fill"},
            {"overpaying", Role::Caution, "exclamationmark.triangle.fill"},
            {"true_double_down", Role::Win, "arrow.up.forward"},
            {"double_down", Role::Win, "arrow.up.forward"},
            {"ok", Role::Neutral, "checkmark"},
            {"collecting", Role::Neutral, "hourglass"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.key) << QString::fromUtf8(row.key) << row.color << QString::fromUtf8(row.symbol);
    }
    void verdictHasItsColourAndSymbol()
    {
        QFETCH(QString, key);
        QFETCH(Role, color);
        QFETCH(QString, symbol);
        const auto style = ostrel::app::verdictStyle(key.toStdString());
        QVERIFY(style);
        QCOMPARE(style->color, color);
        QCOMPARE(style->icon, symbol);
        QVERIFY(ostrel::app::Symbol::codepoint(style->icon));
    }

    // Every verdict of the core has a style: the core's own label (the notifications use it too),
    // a colour for the actionable ones only, and a symbol that draws. Apart from the two double
    // downs, which share their look on purpose, no two verdicts share a symbol.
    void everyVerdictHasAStyleOfItsOwn()
    {
        using ostrel::app::verdictStyle;
        QSet<QString> icons;
        for (int i = 0; i <= int(ostrel::Verdict::collecting); ++i) {
            const auto verdict = ostrel::Verdict(i);
            const std::string key(ostrel::key(verdict));
            const std::string_view label = ostrel::label(verdict);
            const auto style = verdictStyle(key);
            QVERIFY2(style, key.c_str());
            QCOMPARE(style->label, QString::fromUtf8(label.data(), qsizetype(label.size())));
            QVERIFY2((style->color != Role::Neutral) == ostrel::isActionable(verdict), key.c_str());
            QVERIFY2(hasInk(symbolImage(style->icon)), key.c_str());
            if (verdict != ostrel::Verdict::doubleDown)
                icons.insert(style->icon);
        }
        QCOMPARE(icons.size(), int(ostrel::Verdict::collecting));
        QVERIFY(verdictStyle("double_down") == verdictStyle("true_double_down"));
        QVERIFY(!verdictStyle("cannibalizing"));
        QVERIFY(!verdictStyle(""));
    }
};

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
