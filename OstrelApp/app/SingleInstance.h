#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

namespace ostrel::app {

// One program per user. The running program holds an exclusive lock on a file in the user's
// runtime folder; the kernel lets the lock go when the process ends, however it ends, so a crash
// leaves nothing that keeps the next launch out. Once it can answer, the program also listens on a
// local socket beside the lock. A later launch finds the lock held, asks through the socket for
// the main window, and ends; it never opens the database. Works without a session bus.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the program (also when no lock can be made here at all).
        first,
        // The running program showed its main window.
        handedOver,
        // Another process holds the lock but did not answer in time.
        unanswered,
    };

    // `folder` holds the lock and the socket; by default the user's runtime folder
    // ($XDG_RUNTIME_DIR).
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or asks the process holding it to show its window. While the holder cannot
    // answer yet (starting) or any more (quitting), tries again for at most `patience`: a program
    // that is quitting lets the lock go as it ends, and this launch then takes it.
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(20));

    // After claim() gave `first`: answers later launches from now on, in place of a socket file a
    // crashed program left. False when the socket cannot be made (the lock still keeps them out).
    bool listen();
    // Stops answering: later launches wait for the lock, which goes with this process.
    void stopListening();

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A later launch asks for the main window; it is told so once the connected slots returned.
    void activationRequested();

private:
    QString m_folder;
    int m_lock = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace ostrel::app
