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
//
// Where the runtime folder is missing or takes no lock (read-only, not the user's), lock and socket
// go to a folder of the user's own instead, so that one program per user still holds.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the program (also when no folder could hold the lock: see isLocked()).
        first,
        // The running program showed its main window.
        handedOver,
        // Another process holds the lock but did not answer in time.
        unanswered,
        // Another process holds the lock but could not listen on its socket, so none can ask it.
        unreachable,
    };

    // `folder` holds the lock and the socket; by default the user's runtime folder
    // ($XDG_RUNTIME_DIR). `ownFolder` holds them when `folder` cannot; by default the database's
    // folder, made when missing. It must be a folder of this user's.
    explicit SingleInstance(QString folder = {}, QString ownFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or asks the process holding it to show its window. While the holder cannot
    // answer yet (starting) or any more (quitting), tries again for at most `patience`: a program
    // that is quitting lets the lock go as it ends, and this launch then takes it.
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(20));
    // After claim() gave `first`: whether this process holds the lock.
    bool isLocked() const { return m_lock >= 0; }

    // After claim() gave `first`: answers later launches from now on, in place of a socket file a
    // crashed program left. False when the socket cannot be made (listenError() says why): the lock
    // still keeps later launches out, and they are told at once that nobody can answer them.
    bool listen();
    QString listenError() const { return m_listenError; }
    // Stops answering: later launches wait for the lock, which goes with this process.
    void stopListening();

    // The paths in the folder in use (before claim(), the first choice).
    QString lockPath() const;
    QString socketPath() const;

signals:
    // A later launch asks for the main window; it is told so once the connected slots returned.
    void activationRequested();

private:
    // What the lock file tells later launches: nothing, or that its holder cannot be reached.
    void noteUnreachable(bool unreachable);

    QString m_folder;
    QString m_ownFolder;
    int m_lock = -1;
    QLocalServer* m_server = nullptr;
    QString m_listenError;
};

} // namespace ostrel::app
