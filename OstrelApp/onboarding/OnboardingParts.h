#pragma once

#include "OstrelApp/design/Theme.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace ostrel::app {

class ProminentButton;

// One explanatory line of the first-run pages: a symbol in a 24-wide column (so the texts of
// stacked rows start at one place), a title over a detail line, padded 16 h / 12 v, at most 440
// wide. Information only. `card` puts it on the shared card look.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 440;

    InfoRow(const QString& symbol, qreal symbolSize, Theme::Role tint, const QString& title, const QString& detail,
            bool card, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString title() const;
    QString detail() const;

private:
    QString m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
};

// A bare text button in a colour role (the flow's "Skip setup"). Focused, it takes Return as Space.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString& text, const QFont& font, Theme::Role role, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Theme::Role m_role;
};

// A quiet button: its text centred on a rounded fill of the primary ink at 0.06, a fixed width,
// padded 8 above and below ("Open Connections"). Focused, it takes Return as Space.
class QuietButton : public QAbstractButton {
    Q_OBJECT
public:
    QuietButton(const QString& text, int width, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A column of rows that is as tall as they are while there is room, and scrolls when the window is
// too short for them, down to the first `leastInView` rows (a list that shows no row whole reads as
// an empty one). Frameless, on whatever is behind it; the caller fills rows().
class RowList : public QScrollArea {
    Q_OBJECT
public:
    RowList(int spacing, int leastInView, QWidget* parent = nullptr);

    QVBoxLayout* rows() const { return m_rows; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_rows;
    int m_leastInView;
};

// The pages' leading action: a prominent accent button of the large control size, `width` wide.
// It is its page's default button: Return presses it wherever the focus is on the page (the flow
// sees to that), unless another focused button takes the key.
ProminentButton* makeLargeButton(const QString& text, int width, QWidget* parent);

// A centred, wrapping text of at most `maxWidth`, in its own band so it keeps its lines' height.
QLayout* centredText(QLabel* label, int maxWidth);

} // namespace ostrel::app
