#pragma once

#include <QObject>

namespace ostrel::app {

// The application's in-process events. One instance lives as long as the application; the forms
// that change a connection emit, the engine facade and open sheets listen. Emitting is safe from any thread;
// receivers connected with a context object get the call on that object's thread.
class AppEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // An Apple Ads organisation was saved: collect Search Ads now.
    void tessikASACredentialsChanged();
    // A RevenueCat project was saved, chosen automatically or disconnected: collect revenue now.
    void tessikRevenueCatProjectChanged();
    // An App Store Connect key was saved: sheets that need it read again.
    void tessikASCCredentialsChanged();
};

} // namespace ostrel::app
