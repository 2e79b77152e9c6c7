#pragma once

#include "OstrelApp/design/FocusRing.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/shell/AppContext.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace ostrel::app {

// The thin "SET UP" strip above the selected app's keywords: the own app, keywords, a competitor,
// and one connection at a time (Apple Ads first, RevenueCat once Apple Ads is connected), each
// ticked off when done. It draws nothing (and takes no room) once everything is done, and never
// again once hidden with its close button ("setupChecklistDismissed").
//
// The three data steps come from the main window (setProgress). Whether Apple Ads and RevenueCat
// are connected is read from the secret store when the strip is made, and again each time the
// application becomes active while the strip is on screen: a connection made in the settings
// window shows after the user has left the application and come back. The reads run off the GUI
// thread (a keyring may hold a call while it asks for its password); until the first answer the
// connect step is not offered, and a strip with nothing else to do draws nothing.
class SetupChecklist : public QWidget {
    Q_OBJECT
public:
    // One step: its symbol and title, ticked off (green check, struck-through title, disabled)
    // when done. A step without an action does nothing when clicked.
    class Step : public QAbstractButton, public FocusRingOwner {
    public:
        Step(const QString& title, const QString& symbol, QWidget* parent = nullptr);

        void setDone(bool done);
        bool isDone() const { return m_done; }
        // The symbol drawn now: the check when done, else the step's own.
        QString shownSymbol() const;

        QSize sizeHint() const override;
        std::optional<FocusRing> focusRing() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QColor fill() const;

        QString m_symbol;
        bool m_done = false;
    };

    explicit SetupChecklist(const AppContext& context, QWidget* parent = nullptr);

    void setProgress(const MainWindow::SetupProgress& progress);
    // The application became active: while the strip is on screen it reads the two connection
    // flags again. Called by the application's state change; public for tests, since the desktop
    // stand-in for activation cannot be sent from a test.
    void applicationActivated();

    bool isASAConnected() const { return m_asaConnected; }
    bool isRevenueCatConnected() const { return m_rcConnected; }
    // Whether a read of the connections has answered yet.
    bool areConnectionsKnown() const { return m_connectionsKnown; }
    // Whether the strip draws its row (not hidden for good, and something still to do).
    bool isShown() const;

    Step* step(const QString& objectName) const;

signals:
    // A read of the two connection flags answered and the strip shows it.
    void connectionsRead();
    // "Add a competitor".
    void addCompetitorRequested();
    // The connect step: the settings window, on whatever tab it remembers.
    void openSettingsRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A failed read counts as not connected.
    void readConnections();
    bool isDismissed() const;
    void refresh();

    AppContext m_context;
    MainWindow::SetupProgress m_progress;
    bool m_asaConnected = false;
    bool m_rcConnected = false;
    bool m_connectionsKnown = false;
    std::uint64_t m_read = 0;

    Step* m_myApp;
    Step* m_keywords;
    Step* m_competitor;
    Step* m_connect;
};

} // namespace ostrel::app
