/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that only write the signal number as one byte
 * into a non-blocking pipe. A socket notifier on the read end drains the pipe inside the event
 * loop and emits quitRequested. The pipe and the saved earlier handlers are file-level globals, so
 * only one object may exist per process. The destructor puts the earlier handlers back and closes
 * the pipe.
 */
#include "OstrelApp/app/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::app {

namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the write end is all the handler touches.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kQuitSignals.size()];
bool g_installed[kQuitSignals.size()] = {};

extern "C" void onQuitSignal(int signal)
{
    // write may change errno, and the interrupted code could be reading it.
    const int saved = errno;
    const char byte = char(signal);
    // A full pipe already holds a quit.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (g_pipe[0] >= 0)
        throw std::logic_error("QuitSignals exists already");
    // O_NONBLOCK keeps the handler from blocking on a full pipe, and lets the drain loop end once
    // the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        throw std::runtime_error("QuitSignals could not make its pipe");
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        bool received = false;
        // Several signals that arrive together give a single quitRequested.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0)
            received = true;
        if (received)
            emit quitRequested();
    });

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut short by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        struct sigaction current = {};
        if (::sigaction(kQuitSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        g_installed[i] = ::sigaction(kQuitSignals[i], &action, &g_previous[i]) == 0;
    }
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (g_installed[i])
            ::sigaction(kQuitSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    // The notifier goes before its descriptor is closed.
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // Resetting to -1 lets a later QuitSignals pass the check in the constructor.
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace ostrel::app
