#pragma once

#include "OstrelApp/design/Theme.h"

#include <QLabel>
#include <QMargins>
#include <QString>

#include <optional>

namespace ostrel::app {

// Gives the label's text a colour role at an opacity and keeps it in step with the scheme. The
// role is remembered so tests can ask which tint a text got (toneOf).
void setTone(QLabel* label, Theme::Role role, qreal opacity = 1);
std::optional<Theme::Role> toneOf(const QLabel* label);

// A plain-text label in a font and a colour role.
QLabel* makeLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent, qreal opacity = 1);

// A word-wrapping label that asks its layout for the height its lines need at its present width.
// A plain wrapping label reports the height of a guessed narrower width, so box layouts give it
// room for lines it does not have.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, const QFont& font, Theme::Role role, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A text on a capsule of its own colour: the text in the role's colour, the capsule filled with
// it at `fillOpacity` (0 for none). The padding sits between text and capsule edge.
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    CapsuleLabel(const QString& text, const QFont& font, Theme::Role role, qreal fillOpacity, QMargins padding,
                 QWidget* parent = nullptr);

    Theme::Role role() const { return m_role; }
    void setRole(Theme::Role role);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::Role m_role;
    qreal m_fillOpacity;
};

} // namespace ostrel::app
