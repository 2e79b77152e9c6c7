#include "OstrelApp/shell/PackageManagedUpdater.h"

#include "OstrelApp/design/DialogWindow.h"

#include <QApplication>
#include <QMessageBox>

namespace ostrel::app {

namespace {

void showMessageBox(const QString& text)
{
    // Over the window the command came from, like a sheet; from the tray, on its own.
    auto* box
        = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok, QApplication::activeWindow());
    setUpSheet(box, QStringLiteral("Tessik"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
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
