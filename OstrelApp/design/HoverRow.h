#pragma once

#include "OstrelApp/design/FocusRing.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <vector>

class QKeyEvent;

namespace ostrel::app {

// A list row that takes the click: flat until the pointer is over it, then a rounded fill of the
// primary ink. The keyboard reaches it too (a click leaves the focus where it was): focused, it is
// lit as under the pointer and ringed in the accent, and Return, Enter or Space clicks it.
// Subclasses lay out its content and restyle it in litChanged().
class HoverRow : public QAbstractButton, public FocusRingOwner {
    Q_OBJECT
public:
    explicit HoverRow(qreal radius, QWidget* parent = nullptr);

    bool isHovered() const { return m_hover; }
    void setHover(bool hover);
    // Under the pointer or holding the focus.
    bool isLit() const { return m_hover || hasFocus(); }

    std::optional<FocusRing> focusRing() const override;

protected:
    virtual void litChanged() {}

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal m_radius;
    bool m_hover = false;
};

// The keyboard's way between a search field and the rows of matches listed under it: Down (or
// Tab) goes from the field into the rows and on through them, Up back towards the field.
class RowWalk : public QObject {
    Q_OBJECT
public:
    RowWalk(QWidget* field, QObject* parent);

    // Forgets the rows, before they go; a row that held the focus hands it back to the field, where
    // the typing that replaced the rows was.
    void clear();
    // The next row in the list's order; Tab comes to it after the field or the row added before.
    void add(HoverRow* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the focus for an arrow key pressed on the field or a row; false for other keys.
    bool walk(QObject* from, const QKeyEvent& key);

    QWidget* m_field;
    std::vector<QPointer<HoverRow>> m_rows;
};

} // namespace ostrel::app
