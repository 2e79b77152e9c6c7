#include "OstrelApp/app/SingleInstance.h"

#include "OstrelKit/store/AppDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Written into the lock file by a holder that could not listen, with its process id.
constexpr char kUnreachableNote[] = "unreachable ";

// flock(2): the lock belongs to the open file and ends with the process. The file itself is never
// removed: a launch that opened it just before could otherwise lock a file nobody else sees. When
// the lock is held, `note` gets what its holder wrote into the file.
Lock takeLock(const QString& path, int& fd, QByteArray& note)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Lock::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::taken;
    const int error = errno;
    if (error == EWOULDBLOCK) {
        char bytes[64];
        const ssize_t read = ::pread(fd, bytes, sizeof bytes, 0);
        note = QByteArray(bytes, int(std::max<ssize_t>(read, 0)));
    }
    ::close(fd);
    fd = -1;
    return error == EWOULDBLOCK ? Lock::held : Lock::unavailable;
}

// The holder said it cannot be reached, and it still runs: a note a crashed program left (the next
// holder clears it as it takes the lock) does not count.
bool holderUnreachable(const QByteArray& note)
{
    if (!note.startsWith(kUnreachableNote))
        return false;
    bool ok = false;
    const pid_t pid = note.mid(int(sizeof kUnreachableNote) - 1).trimmed().toInt(&ok);
    return ok && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The folder for lock and socket when the runtime folder takes none: `folder`, or the database's
// folder; only a folder that this user owns, so that nobody else can hold or answer in its place.
QString ownFolderIn(QString folder)
{
    if (folder.isEmpty()) {
        try {
            folder = QFile::decodeName(AppDatabase::folder(AppDatabase::applicationSupportDirectory()).c_str());
        } catch (const std::exception&) {
            return {};
        }
    }
    struct stat info = {};
    if (!QDir::isAbsolutePath(folder) || ::stat(QFile::encodeName(folder).constData(), &info) != 0
        || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    return folder;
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

SingleInstance::SingleInstance(QString folder, QString ownFolder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_ownFolder(std::move(ownFolder))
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
    const QDeadlineTimer deadline(patience);
    bool inOwnFolder = false;
    for (;;) {
        QByteArray note;
        // A relative folder would put the socket wherever the program was started.
        Lock lock = QDir::isAbsolutePath(m_folder) ? takeLock(lockPath(), m_lock, note) : Lock::unavailable;
        if (lock == Lock::unavailable && !inOwnFolder) {
            // No runtime folder, or one that takes no file: every launch would count as the first.
            inOwnFolder = true;
            const QString own = ownFolderIn(m_ownFolder);
            if (own.isEmpty())
                return Claim::first;
            m_folder = own;
            lock = takeLock(lockPath(), m_lock, note);
        }
        switch (lock) {
        case Lock::taken:
            // What a holder before this one wrote is not about this one.
            noteUnreachable(false);
            return Claim::first;
        case Lock::unavailable:
            // Not even a folder of the user's own takes the lock: run rather than refuse.
            return Claim::first;
        case Lock::held:
            break;
        }
        if (holderUnreachable(note))
            return Claim::unreachable;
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
    // Only the holder of the lock owns the socket's name.
    if (m_lock < 0) {
        m_listenError = QStringLiteral("this program holds no lock");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file still there is a crashed program's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_listenError = m_server->errorString();
        // Later launches find the lock held: they are told at once that asking is no use.
        noteUnreachable(true);
        return false;
    }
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
    // Quitting: a later launch waits for the lock and becomes the next program.
    noteUnreachable(false);
}

void SingleInstance::noteUnreachable(bool unreachable)
{
    if (m_lock < 0)
        return;
    [[maybe_unused]] const int emptied = ::ftruncate(m_lock, 0);
    if (!unreachable)
        return;
    const std::string note = kUnreachableNote + std::to_string(::getpid()) + "\n";
    [[maybe_unused]] const ssize_t written = ::pwrite(m_lock, note.data(), note.size(), 0);
}

} // namespace ostrel::app
