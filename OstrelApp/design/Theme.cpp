#include "OstrelApp/design/Theme.h"

#include "OstrelApp/design/Typography.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QProxyStyle>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace ostrel::app {

namespace {

QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

QColor gray(int level, qreal opacity)
{
    QColor c(level, level, level);
    c.setAlphaF(float(opacity));
    return c;
}

// The dynamic property naming the scheme whose style sheet rules a widget takes.
constexpr char kSchemeProperty[] = "ostrelScheme";

QString schemeName(Theme::Scheme scheme)
{
    return scheme == Theme::Scheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The widget classes the style sheet has rules for, read from its selectors, so that a rule for
// another class marks that class's widgets too. A tool tip is a QTipLabel, which the sheet calls
// QToolTip.
const QList<QByteArray>& sheetClasses()
{
    static const QList<QByteArray> classes = [] {
        QList<QByteArray> names;
        for (const QString& rule : Theme::styleSheet(Theme::Scheme::Light).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            for (const QString& selector : rule.left(rule.indexOf(QLatin1Char('{'))).split(QLatin1Char(','))) {
                const QString trimmed = selector.trimmed();
                qsizetype end = 0;
                while (end < trimmed.size() && (trimmed[end].isLetterOrNumber() || trimmed[end] == QLatin1Char('_')))
                    ++end;
                QByteArray name = trimmed.left(end).toLatin1();
                if (name == "QToolTip")
                    name = "QTipLabel";
                if (!name.isEmpty() && !names.contains(name))
                    names.append(name);
            }
        }
        return names;
    }();
    return classes;
}

bool styledBySheet(const QWidget* widget)
{
    const QList<QByteArray>& classes = sheetClasses();
    return std::any_of(classes.begin(), classes.end(),
                       [widget](const QByteArray& name) { return widget->inherits(name.constData()); });
}

// The rules of a sheet made to take only the widgets marked with `scheme`.
QString markedFor(const QString& sheet, Theme::Scheme scheme)
{
    // Each rule is one line; the mark goes after each selector's class name, before its states
    // and sub-controls: "QMenu::item" -> "QMenu[ostrelScheme=\"dark\"]::item".
    const QString mark = QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(kSchemeProperty), schemeName(scheme));
    QStringList rules;
    for (const QString& rule : sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype open = rule.indexOf(QLatin1Char('{'));
        QStringList selectors = rule.left(open).split(QLatin1Char(','));
        for (QString& selector : selectors) {
            selector = selector.trimmed();
            const qsizetype states = selector.indexOf(QLatin1Char(':'));
            selector.insert(states < 0 ? selector.size() : states, mark);
        }
        rules.append(selectors.join(QStringLiteral(", ")) + QLatin1Char(' ') + rule.mid(open));
    }
    return rules.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Fusion, marking each widget the style sheet styles with the theme's scheme as it is polished.
// The style sheet style polishes its base style first and matches its rules after, so a widget
// takes the rules of the scheme it was polished in.
class SchemeStyle : public QProxyStyle {
public:
    SchemeStyle(QStyle* base, const Theme& theme) : QProxyStyle(base), m_theme(theme) {}

    using QProxyStyle::polish;
    void polish(QWidget* widget) override
    {
        if (styledBySheet(widget)) {
            const QString scheme = schemeName(m_theme.scheme());
            if (widget->property(kSchemeProperty).toString() != scheme)
                widget->setProperty(kSchemeProperty, scheme);
        }
        QProxyStyle::polish(widget);
    }

private:
    const Theme& m_theme;
};

} // namespace

Theme::Theme()
{
    // The platform's own palette, before ours replaces it, tells whether the desktop is dark.
    m_system = QApplication::palette().color(QPalette::Window).lightness() < 128 ? Scheme::Dark : Scheme::Light;
    m_scheme = m_system;
    QApplication::setStyle(new SchemeStyle(QStyleFactory::create(QStringLiteral("Fusion")), *this));
    QApplication::setFont(uiFont(13));
    QApplication::setPalette(palette(m_scheme));
    // Both schemes' rules, set once: a change of the application's sheet makes Qt polish every
    // widget again, once for each level of its ancestry, which took most of a switch.
    qApp->setStyleSheet(styleSheet(Scheme::Light) + styleSheet(Scheme::Dark));
}

Theme& Theme::instance()
{
    // Parented to the application, so it goes with it; never created before the application.
    static Theme* theme = [] {
        auto* t = new Theme;
        t->setParent(qApp);
        return t;
    }();
    return *theme;
}

QColor Theme::color(Role role, Scheme scheme)
{
    const bool dark = scheme == Scheme::Dark;
    switch (role) {
    case Role::Accent:
        return rgb(dark ? 0x5E5CE6 : 0x5856D6);
    case Role::Win:
    case Role::Up:
        return rgb(dark ? 0x32D74B : 0x28CD41);
    case Role::Loss:
    case Role::Down:
        return rgb(dark ? 0xFF453A : 0xFF3B30);
    case Role::Caution:
        return rgb(dark ? 0xFF9F0A : 0xFF9500);
    case Role::Opportunity:
        return rgb(dark ? 0x0A84FF : 0x007AFF);
    case Role::Neutral:
    case Role::Secondary:
        return dark ? gray(255, 0.55) : gray(0, 0.50);
    case Role::Primary:
        return dark ? gray(255, 0.85) : gray(0, 0.85);
    case Role::Tertiary:
        return dark ? gray(255, 0.25) : gray(0, 0.26);
    case Role::Quaternary:
    case Role::Separator:
        return dark ? gray(255, 0.10) : gray(0, 0.10);
    case Role::WindowBackground:
        return rgb(dark ? 0x323232 : 0xECECEC);
    case Role::ControlBackground:
        return rgb(dark ? 0x1E1E1E : 0xFFFFFF);
    case Role::Pink:
        return rgb(dark ? 0xFF375F : 0xFF2D55);
    case Role::Teal:
        return rgb(dark ? 0x6AC4DC : 0x59ADC4);
    }
    return {};
}

QString Theme::css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QColor Theme::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor Theme::primaryFill(qreal opacity) const
{
    return isDark() ? gray(255, opacity) : gray(0, opacity);
}

Theme::Scheme Theme::schemeFor(const QString& appearanceOverride, Scheme system)
{
    if (appearanceOverride == QLatin1String("dark"))
        return Scheme::Dark;
    if (appearanceOverride == QLatin1String("light"))
        return Scheme::Light;
    return system;
}

QPalette Theme::palette(Scheme scheme)
{
    const auto c = [scheme](Role role) { return color(role, scheme); };
    const bool dark = scheme == Scheme::Dark;
    const QColor window = c(Role::WindowBackground);
    const QColor control = c(Role::ControlBackground);
    const QColor primary = c(Role::Primary);
    const QColor tertiary = c(Role::Tertiary);

    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, control);
        p.setColor(group, QPalette::AlternateBase, dark ? control.lighter(115) : window.lighter(104));
        p.setColor(group, QPalette::Button, control);
        const QColor text = group == QPalette::Disabled ? tertiary : primary;
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::PlaceholderText, tertiary);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, c(Role::Accent));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, c(Role::Accent));
        p.setColor(group, QPalette::LinkVisited, c(Role::Accent));
        p.setColor(group, QPalette::ToolTipBase, control);
        p.setColor(group, QPalette::ToolTipText, primary);
        // Fusion derives its frames and bevels from these; keep them quiet greys of the scheme.
        p.setColor(group, QPalette::Light, dark ? window.lighter(130) : Qt::white);
        p.setColor(group, QPalette::Midlight, dark ? window.lighter(115) : window.lighter(104));
        p.setColor(group, QPalette::Mid, dark ? window.darker(120) : window.darker(115));
        p.setColor(group, QPalette::Dark, dark ? window.darker(150) : window.darker(135));
        p.setColor(group, QPalette::Shadow, dark ? QColor(0, 0, 0) : window.darker(200));
    }
    return p;
}

// The application holds both schemes' rules from the start and never changes its sheet; each rule
// takes only the widgets marked with its scheme (SchemeStyle).
QString Theme::styleSheet(Scheme scheme)
{
    const auto c = [scheme](Role role) { return css(color(role, scheme)); };
    const auto ink = [scheme](qreal opacity) {
        return css(scheme == Scheme::Dark ? gray(255, opacity) : gray(0, opacity));
    };
    const QString accent = c(Role::Accent);
    QString sheet;
    sheet += QStringLiteral("QToolTip { color: %1; background-color: %2; border: 1px solid %3; padding: 3px 6px; }\n")
                 .arg(c(Role::Primary), c(Role::ControlBackground), c(Role::Separator));
    sheet += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { color: %1; background-color: %2; border: 1px solid %3;"
                            " border-radius: 7px; padding: 4px 7px; selection-background-color: %4;"
                            " selection-color: white; }\n")
                 .arg(c(Role::Primary), c(Role::ControlBackground), ink(0.12), accent);
    sheet += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 1px solid %1; }\n")
                 .arg(css(withOpacity(color(Role::Accent, scheme), kFieldFocusOpacity)));
    sheet += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %1; }\n")
                 .arg(c(Role::Tertiary));
    sheet += QStringLiteral("QPushButton { color: %1; background-color: %2; border: 1px solid %3; border-radius: 8px;"
                            " padding: 5px 14px; min-height: 16px; }\n")
                 .arg(c(Role::Primary), ink(0.05), ink(0.07));
    sheet += QStringLiteral("QPushButton:hover { background-color: %1; }\n").arg(ink(0.08));
    sheet += QStringLiteral("QPushButton:pressed { background-color: %1; }\n").arg(ink(0.13));
    sheet += QStringLiteral("QPushButton:default { color: white; background-color: %1; border: 1px solid %1; }\n")
                 .arg(accent);
    sheet += QStringLiteral("QPushButton:default:pressed { background-color: %1; }\n")
                 .arg(css(color(Role::Accent, scheme).darker(115)));
    sheet += QStringLiteral("QPushButton:disabled { color: %1; background-color: %2; border: 1px solid %2; }\n")
                 .arg(c(Role::Tertiary), ink(0.03));
    // Item text comes from the palette (primary), not from a colour here: a colour on the menu
    // would override every item, and destructive items draw in the loss colour.
    sheet += QStringLiteral("QMenu { background-color: %1; border: 1px solid %2; padding: 4px; }\n")
                 .arg(c(Role::ControlBackground), c(Role::Separator));
    sheet += QStringLiteral("QMenu::item { padding: 4px 18px; border-radius: 5px; }\n");
    sheet += QStringLiteral("QMenu::item:selected { color: white; background-color: %1; }\n").arg(accent);
    sheet += QStringLiteral("QMenu::item:disabled { color: %1; }\n").arg(c(Role::Tertiary));
    sheet += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 8px; }\n").arg(c(Role::Separator));
    // Thin overlay-like scroll bars: a rounded thumb on a clear track.
    sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
                            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
                            "QScrollBar::handle { background: %1; border-radius: 3px; }\n"
                            "QScrollBar::handle:hover { background: %2; }\n"
                            "QScrollBar::handle:vertical { min-height: 24px; }\n"
                            "QScrollBar::handle:horizontal { min-width: 24px; }\n"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }\n"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                 .arg(ink(0.22), ink(0.38));
    return markedFor(sheet, scheme);
}

void Theme::setAppearanceSource(AppearanceSource source)
{
    m_source = std::move(source);
    reloadAppearance();
}

void Theme::reloadAppearance()
{
    const QString value = m_source ? m_source() : QStringLiteral("system");
    const Scheme next = schemeFor(value, m_system);
    if (next == m_scheme)
        return;
    m_scheme = next;
    apply();
    emit schemeChanged();
}

void Theme::apply()
{
    // Under a style sheet Qt does not pass a new application palette on to every widget, so each
    // is told. Each widget the style sheet styles is polished again, which marks it with the new
    // scheme and matches that scheme's rules; one polished later (made, or shown for the first
    // time) is marked then.
    QApplication::setPalette(palette(m_scheme));
    const QString scheme = schemeName(m_scheme);
    QEvent paletteChange(QEvent::ApplicationPaletteChange);
    for (QWidget* widget : QApplication::allWidgets()) {
        QCoreApplication::sendEvent(widget, &paletteChange);
        const QVariant marked = widget->property(kSchemeProperty);
        if (marked.isValid() && marked.toString() != scheme) {
            widget->style()->polish(widget);
            widget->update();
        }
    }
}

} // namespace ostrel::app
