#pragma once

#include "OstrelApp/design/FocusRing.h"

#include <QAbstractButton>

namespace ostrel::app {

// An on/off switch drawn as a pill with a white knob. React to clicked(bool), which only the user
// causes; setChecked() only brings the switch in line with the stored state. Only the keyboard
// gives it the focus, which rings the track.
class ToggleSwitch : public QAbstractButton, public FocusRingOwner {
    Q_OBJECT
public:
    enum class Size { Mini, Small };

    explicit ToggleSwitch(Size size = Size::Small, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    std::optional<FocusRing> focusRing() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor trackColor() const;

    Size m_size;
};

} // namespace ostrel::app
