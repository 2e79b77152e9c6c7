#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace ostrel::app {

// A segmented control: a row of equal segments in a rounded track, exactly one of them chosen. The
// segments are checkable buttons in an exclusive group; a click or the arrow keys choose.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const;
    // Chooses a segment without emitting currentIndexChanged.
    void setCurrentIndex(int index);
    QList<QAbstractButton*> segments() const;

signals:
    // The user chose another segment.
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Segment;

    QButtonGroup* m_group;
    bool m_keyboardFocus = false;
};

} // namespace ostrel::app
