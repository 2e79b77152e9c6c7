#include "OstrelApp/shell/PackageManagedUpdater.h"

#include <QMessageBox>

namespace ostrel::app {

namespace {

void showMessageBox(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tessik"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

const QString& PackageManagedUpdater::message()
{
    static const QString text = QStringLiteral("Updates for Tessik come from your system's package manager.");
    return text;
}

PackageManagedUpdater::PackageManagedUpdater(Presenter present)
    : m_present(present ? std::move(present) : Presenter(showMessageBox))
{
}

void PackageManagedUpdater::checkForUpdates()
{
    m_present(message());
    if (m_delegate)
        m_delegate->checkAborted(message());
}

} // namespace ostrel::app
