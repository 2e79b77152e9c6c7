#pragma once

#include "OstrelApp/design/PlainButton.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Tint.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ostrel::app {

class SymbolLabel;

// A plain-text label whose colour follows a tint through scheme changes; the tint may change.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, const QFont& font, Tint tint, QWidget* parent = nullptr);

    void setTint(Tint tint);
    Tint tint() const { return m_tint; }

private:
    void applyTint();

    Tint m_tint;
};

// A box behind its children: a rounded rectangle (radius 8) filled with a tint, and optionally a
// 1-pt stroke inside its edge. The caller gives its layout the padding.
class FilledBox : public QWidget {
    Q_OBJECT
public:
    FilledBox(std::optional<Tint> fill, std::optional<Tint> stroke = std::nullopt, QWidget* parent = nullptr);

    void setFill(std::optional<Tint> fill);
    void setStroke(std::optional<Tint> stroke);
    std::optional<Tint> fill() const { return m_fill; }
    std::optional<Tint> stroke() const { return m_stroke; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tint> m_fill;
    std::optional<Tint> m_stroke;
};

// A symbol before a wrapping text, both in one colour: warnings and error lines.
class SymbolLine : public QWidget {
    Q_OBJECT
public:
    SymbolLine(const QString& symbol, const QString& text, qreal fontSize, Theme::Role role, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLabel* label() const { return m_text; }

private:
    SymbolLabel* m_symbol;
    ThemedLabel* m_text;
};

// A checkbox drawn in the app's look: a rounded box, accent-filled with a white check when on,
// its label after it; dimmed while disabled. The whole widget takes the click.
class TickBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TickBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

// Text that wraps anywhere (a keyword field has no blanks to wrap at) and is as tall as its lines,
// up to `maxLines` when given, scrolling beyond. Bare: no frame, no fill; the caller paints the well.
// Read-only instances can still be selected and copied.
class WrappingText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit WrappingText(const QFont& font, std::optional<int> maxLines = std::nullopt, QWidget* parent = nullptr);

    void setTint(Tint tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    void applyTint();

    std::optional<int> m_maxLines;
    Tint m_tint{Theme::Role::Primary, 1};
};

// One labelled value: the label in a 118-pt column, then the value, selectable. An empty value
// reads "empty" in the hint style; a muted value is secondary, any other primary.
class ValueLine : public QWidget {
    Q_OBJECT
public:
    ValueLine(const QString& label, const QString& value, bool muted, QWidget* parent = nullptr);

    void setValue(const QString& value, bool muted);
    QString label() const { return m_label->text(); }
    // What the line shows: the value, or "empty".
    QString shownText() const;
    bool isMuted() const { return m_muted; }

private:
    ThemedLabel* m_label;
    WrappingText* m_value;
    QString m_text;
    bool m_muted = false;
};

} // namespace ostrel::app
