#pragma once

#include "OstrelApp/shell/UpdaterBackend.h"

#include <functional>

namespace ostrel::app {

// The program is installed and updated by the system's package manager, so it never checks for
// updates itself: a check tells the user where updates come from and reports itself aborted.
class PackageManagedUpdater final : public UpdaterBackend {
public:
    using Presenter = std::function<void(const QString& message)>;

    static const QString& message();

    // `present` shows the message; by default a message box that does not block.
    explicit PackageManagedUpdater(Presenter present = {});

    void start(Delegate& delegate) override { m_delegate = &delegate; }
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override;

private:
    Presenter m_present;
    Delegate* m_delegate = nullptr;
};

} // namespace ostrel::app
