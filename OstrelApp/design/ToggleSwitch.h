#pragma once

#include <QAbstractButton>

namespace ostrel::app {

// An on/off switch drawn as a pill with a white knob. React to clicked(bool), which only the user
// causes; setChecked() only brings the switch in line with the stored state.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { Mini, Small };

    explicit ToggleSwitch(Size size = Size::Small, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
};

} // namespace ostrel::app
