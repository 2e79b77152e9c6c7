#pragma once

#include <QObject>

class QSocketNotifier;

namespace ostrel::app {

// SIGTERM (kill, a logout, a shutdown), SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal
// closed) end the program as its Quit command does. The handler only writes to a pipe; the event
// loop reads it and emits quitRequested(), so the quit runs where every other one does. A signal
// the program was started with ignored (nohup, a background job) stays ignored. One at a time per
// process; destroying it gives the signals back their earlier handling.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ostrel::app
