#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <QWidget>

namespace ostrel::app {

class ToggleSwitch;

// The "Community" tab: the one switch of community sharing, the preference "communityEnabled"
// (on unless false is stored). The form only writes the preference; the engine's next rank run
// and the gap sheet read it.
class CommunityForm : public QWidget {
    Q_OBJECT
public:
    explicit CommunityForm(const AppContext& context, QWidget* parent = nullptr);

    // Whether the switch shows sharing on.
    bool isSharing() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    AppContext m_context;
    ToggleSwitch* m_switch;
};

} // namespace ostrel::app
