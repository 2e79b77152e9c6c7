#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

namespace ostrel::app {

// The app-wide look: colour roles for the light and dark scheme, the application palette and style
// sheet, and the appearance override. One instance per process; every window follows it at once.
// Painted widgets read colours when they paint and drop anything cached on schemeChanged().
class Theme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Light, Dark };

    enum class Role {
        // The brand roles every view draws with.
        Accent,
        Win,
        Loss,
        Caution,
        Opportunity,
        Neutral,
        Up,   // = Win
        Down, // = Loss
        // Text levels.
        Primary,
        Secondary,
        Tertiary,
        Quaternary,
        // Surfaces.
        WindowBackground,
        ControlBackground,
        Separator,
        // Only in the avatar palette.
        Pink,
        Teal,
    };

    // Gives the stored "appearanceOverride" preference ("system" when unset).
    using AppearanceSource = std::function<QString()>;

    // The process's theme, created on first use. Creating it sets the Fusion style, the
    // application font, palette and style sheet; the system scheme is taken from the platform
    // palette as it is at that moment.
    static Theme& instance();

    // A text field holding the focus outlines itself in the accent at this strength: the style
    // sheet's framed fields, and the frame around a bare field that draws its frame itself.
    static constexpr qreal kFieldFocusOpacity = 0.7;

    // The colour of a role in a scheme.
    static QColor color(Role role, Scheme scheme);
    // "X@a": the colour with its opacity multiplied by `opacity`.
    static QColor withOpacity(QColor color, qreal opacity);
    // "rgba(r, g, b, a)" for style sheets, which know no alpha in #rrggbb.
    static QString css(const QColor& color);
    // "dark" and "light" (exactly, case counts) force that scheme; anything else follows the system.
    static Scheme schemeFor(const QString& appearanceOverride, Scheme system);
    static QPalette palette(Scheme scheme);
    static QString styleSheet(Scheme scheme);

    Scheme scheme() const { return m_scheme; }
    bool isDark() const { return m_scheme == Scheme::Dark; }
    Scheme systemScheme() const { return m_system; }
    QColor color(Role role) const { return color(role, m_scheme); }
    // "primary@a" fills and strokes: black (light) or white (dark) at exactly `opacity`.
    QColor primaryFill(qreal opacity) const;

    // Where the override comes from; read at once and again on every reloadAppearance().
    void setAppearanceSource(AppearanceSource source);

public slots:
    // Re-reads the override (call when the preference changed); switches every window when the
    // resulting scheme differs.
    void reloadAppearance();

signals:
    void schemeChanged();

private:
    Theme();
    void apply();

    AppearanceSource m_source;
    Scheme m_system = Scheme::Light;
    Scheme m_scheme = Scheme::Light;
};

} // namespace ostrel::app
