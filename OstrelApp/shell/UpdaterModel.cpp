/*
 * Links the updater backend to the system log. The model owns the backend, starts it with itself
 * as delegate, and turns each request and report into one log line.
 */
#include "OstrelApp/shell/UpdaterModel.h"

#include "OstrelApp/shell/PackageManagedUpdater.h"

#include <mutex>

#include <syslog.h>

namespace ostrel::app {

UpdaterModel& UpdaterModel::shared()
{
    // Built once, on the first call, even when several threads ask together.
    static UpdaterModel model(std::make_unique<PackageManagedUpdater>(), &UpdaterModel::writeToSystemLog);
    return model;
}

UpdaterModel::UpdaterModel(std::unique_ptr<UpdaterBackend> backend, LogSink log)
    : m_backend(std::move(backend)), m_log(std::move(log))
{
    // The model owns the backend, so the delegate handed over outlives it.
    m_backend->start(*this);
}

void UpdaterModel::checkForUpdates()
{
    // With the package-managed backend this logs canCheck=0; its check then calls checkAborted,
    // adding an "aborted:" line.
    m_log(QStringLiteral("TessikUpdater: manual check (canCheck=%1)").arg(m_backend->canCheckForUpdates() ? 1 : 0));
    m_backend->checkForUpdates();
}

void UpdaterModel::feedLoaded(qint64 itemCount)
{
    m_log(QStringLiteral("TessikUpdater: appcast loaded, %1 items").arg(itemCount));
}

void UpdaterModel::foundValidUpdate(const QString& version)
{
    m_log(QStringLiteral("TessikUpdater: found update ") + version);
}

void UpdaterModel::noUpdateFound(const QString& errorDescription)
{
    m_log(QStringLiteral("TessikUpdater: no update: ") + errorDescription);
}

void UpdaterModel::checkAborted(const QString& errorDescription)
{
    m_log(QStringLiteral("TessikUpdater: aborted: ") + errorDescription);
}

void UpdaterModel::writeToSystemLog(const QString& line)
{
    // openlog runs once per process, on whichever thread logs first.
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("Tessik", LOG_PID, LOG_USER); });
    // The line is data, never the format: it may hold text from the update feed.
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

} // namespace ostrel::app
