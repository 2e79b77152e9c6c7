#pragma once

#include "OstrelApp/design/FocusRing.h"
#include "OstrelKit/engine/EngineState.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QAbstractButton>

#include <memory>
#include <optional>

class QLabel;

namespace ostrel::app {

class AnimatedValue;
class AppIcon;
class ElidedLabel;
class ImageLoader;
class Spinner;

// One app in the sidebar: icon, name and a short status at the trailing edge, on a rounded
// highlight when selected or hovered. The whole row takes clicks.
class SidebarAppRow : public QAbstractButton, public FocusRingOwner {
    Q_OBJECT
public:
    struct State {
        TrackedApp app;
        int count = 0;                              // tracked keywords, every market together
        std::optional<DiscoveryProgress> discovery; // while a discovery is queued or running
        std::optional<DiscoveryOutcome> summary;    // shortly after one ended
        bool selected = false;
        bool operator==(const State&) const = default;
    };

    SidebarAppRow(const State& state, std::shared_ptr<ImageLoader> images, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    void setState(const State& state);

    // What the status place shows ("" when nothing).
    QString statusText() const;
    bool isHovered() const { return m_hover; }
    // How strongly the hover highlight shows (0 … 1): it fades with motion on.
    qreal hoverLevel() const;
    std::optional<FocusRing> focusRing() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyState();
    QColor fill() const;

    State m_state;
    bool m_hover = false;
    AnimatedValue* m_hoverLevel;
    AppIcon* m_icon;
    ElidedLabel* m_name;
    QLabel* m_status;
    Spinner* m_spinner;
};

} // namespace ostrel::app
