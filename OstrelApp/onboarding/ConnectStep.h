#pragma once

#include <QWidget>

namespace ostrel::app {

class ProminentButton;
class QuietButton;

// The first run's last page: ranks, keywords and reviews already track; connecting Apple Ads and
// RevenueCat adds the money. It can open the settings window (on the tab it showed last) or enter
// the app. Reads and writes nothing.
class ConnectStep : public QWidget {
    Q_OBJECT
public:
    explicit ConnectStep(QWidget* parent = nullptr);

    QuietButton* openConnections() const { return m_openConnections; }
    ProminentButton* enter() const { return m_enter; }

signals:
    // "Open Connections": the settings window, on whatever tab it remembers.
    void openSettingsRequested();
    // "Enter Tessik".
    void finishRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QuietButton* m_openConnections;
    ProminentButton* m_enter;
};

} // namespace ostrel::app
