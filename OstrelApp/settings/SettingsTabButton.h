#pragma once

#include <QAbstractButton>

namespace ostrel::app {

// A toolbar-style tab of the settings window: the symbol above its label, accent and a soft plate
// when selected. A click takes the focus along with the selection, so a tab the keyboard reached
// before does not stay ringed beside the chosen one, and it hides the window's focus ring until
// the keyboard moves the focus again.
class SettingsTabButton : public QAbstractButton {
    Q_OBJECT
public:
    SettingsTabButton(const QString& label, const QString& symbol, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The tab has the focus, and the keyboard has moved the focus in this window since the last
    // click on a tab.
    bool showsFocusRing() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace ostrel::app
