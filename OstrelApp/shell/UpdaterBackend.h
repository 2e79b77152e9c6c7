#pragma once

#include <QString>
#include <QtGlobal>

namespace ostrel::app {

// The component that checks for and installs new versions of the program, with windows of its own.
class UpdaterBackend {
public:
    // What the updater reports about a check.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void feedLoaded(qint64 itemCount) = 0;
        virtual void foundValidUpdate(const QString& version) = 0;
        virtual void noUpdateFound(const QString& errorDescription) = 0;
        virtual void checkAborted(const QString& errorDescription) = 0;
    };

    virtual ~UpdaterBackend() = default;

    // Starts the updater; from then on it reports to the delegate, which must outlive it.
    virtual void start(Delegate& delegate) = 0;
    // Whether a check can start now.
    virtual bool canCheckForUpdates() const = 0;
    // The user-initiated check; the updater shows everything that follows itself.
    virtual void checkForUpdates() = 0;
};

} // namespace ostrel::app
