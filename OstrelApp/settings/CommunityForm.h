#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <QWidget>

namespace ostrel::app {

class ToggleSwitch;

// The "Community" tab: the one switch of community sharing, the preference "communityEnabled"
// (on unless false is stored). The form only writes the preference; the engine's next rank run
// and the gap sheet read it. A build without a community service shares nothing: the switch shows
// off and cannot be moved, and the stored preference is left as it is.
class CommunityForm : public QWidget {
    Q_OBJECT
public:
    explicit CommunityForm(const AppContext& context, QWidget* parent = nullptr);

    // Whether the switch shows sharing on.
    bool isSharing() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Whether this build has a community service to share with.
    bool hasService() const;
    void sync();

    AppContext m_context;
    ToggleSwitch* m_switch;
};

} // namespace ostrel::app
