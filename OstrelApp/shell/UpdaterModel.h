#pragma once

#include "OstrelApp/shell/UpdaterBackend.h"

#include <functional>
#include <memory>

namespace ostrel::app {

// The program's link to its updater: the manual "Check for Updates…" and a system-log line for
// each check and each outcome the updater reports.
class UpdaterModel final : public UpdaterBackend::Delegate {
public:
    using LogSink = std::function<void(const QString& line)>;

    // The one instance, made at first use with the package-managed updater and the system log.
    static UpdaterModel& shared();

    // Starts the backend at once.
    UpdaterModel(std::unique_ptr<UpdaterBackend> backend, LogSink log);
    UpdaterModel(const UpdaterModel&) = delete;
    UpdaterModel& operator=(const UpdaterModel&) = delete;

    // Logs whether a check can start now, then asks for the check in any case: the updater decides.
    void checkForUpdates();

    void feedLoaded(qint64 itemCount) override;
    void foundValidUpdate(const QString& version) override;
    void noUpdateFound(const QString& errorDescription) override;
    void checkAborted(const QString& errorDescription) override;

    // One line to the system log (syslog), under the ident "Tessik".
    static void writeToSystemLog(const QString& line);

private:
    std::unique_ptr<UpdaterBackend> m_backend;
    LogSink m_log;
};

} // namespace ostrel::app
