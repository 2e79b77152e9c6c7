#pragma once

#include "OstrelApp/design/PlainButton.h"
#include "OstrelApp/design/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace ostrel::app {

class ErrorText;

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

// A quiet rounded surface behind rows and cards: the primary ink at a low opacity.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(qreal radius, qreal fillOpacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_fillOpacity;
};

// What a sheet shows in place of an empty list: a symbol over one or more centred lines, and under
// them the error line of a read that failed (hidden while there is none). Fills its area and
// keeps its content in the middle.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, qreal symbolSize, Theme::Role symbolRole, int spacing, QWidget* parent = nullptr);

    // A centred, wrapping line; `maxWidth` 0 leaves the width to the area.
    QLabel* addLine(const QString& text, const QFont& font, Theme::Role role, int maxWidth = 0);
    void setError(std::optional<QString> message);
    ErrorText* errorText() const { return m_error; }

private:
    QVBoxLayout* m_lines;
    ErrorText* m_error;
};

// Centres a widget whose lines wrap: stretches on both sides, not an alignment flag, since a box
// layout works out an aligned item's height for the full width but gives it only its hinted width.
QHBoxLayout* centredBand(QWidget* widget);

// The sheets' "Done" button: it closes the sheet; `isDefault` makes it the Return action.
QPushButton* makeDoneButton(QDialog* sheet, bool isDefault, QWidget* parent);

// The text of a failed read under a sheet's empty state.
QString loadErrorText(const char* description);

} // namespace ostrel::app
