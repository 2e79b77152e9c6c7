#include "OstrelApp/app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrel::app {

namespace {

// The one request and its answer, a line each.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
constexpr qint64 kLongestLine = 64;
// Between two tries while the holder of the lock cannot answer.
constexpr unsigned long kRetryMs = 50;

enum class Lock { taken, held, unavailable };

// flock(2): the lock belongs to the open file and ends with the process. The file itself is never
// removed: a launch that opened it just before could otherwise lock a file nobody else sees.
Lock takeLock(const QString& path, int& fd)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Lock::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::taken;
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error == EWOULDBLOCK ? Lock::held : Lock::unavailable;
}

// Asks the program listening at `path` to show its window; true once it said it did.
bool askToShow(const QString& path, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const auto remaining = [&] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    if (!socket.waitForConnected(remaining()))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(remaining()))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remaining()))
            return false;
    }
    return socket.readLine(kLongestLine) == kShownAnswer;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("tessik.lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("tessik.socket"));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience)
{
    if (m_lock >= 0)
        return Claim::first;
    if (m_folder.isEmpty())
        return Claim::first;
    const QDeadlineTimer deadline(patience);
    for (;;) {
        switch (takeLock(lockPath(), m_lock)) {
        case Lock::taken:
            return Claim::first;
        case Lock::unavailable:
            // No lock can be made here (a read-only or missing folder): run rather than refuse.
            return Claim::first;
        case Lock::held:
            break;
        }
        if (askToShow(socketPath(), deadline))
            return Claim::handedOver;
        if (deadline.hasExpired())
            return Claim::unanswered;
        QThread::msleep(kRetryMs);
    }
}

bool SingleInstance::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever holds the lock owns the socket's name: a socket file still there is a crashed
    // program's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kLongestLine)
                        socket->abort();
                    return;
                }
                if (socket->readLine(kLongestLine) != kShowRequest) {
                    socket->abort();
                    return;
                }
                emit activationRequested();
                socket->write(kShownAnswer);
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

void SingleInstance::stopListening()
{
    if (m_server)
        m_server->close();
}

} // namespace ostrel::app
