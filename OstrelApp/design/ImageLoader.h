#pragma once

#include <QImage>
#include <QUrl>

#include <functional>

class QObject;

namespace ostrel::app {

// Loads pictures (app icons) for the views. The program gives its views one loader; tests give a
// fake, so no view ever reaches the network on its own.
class ImageLoader {
public:
    virtual ~ImageLoader() = default;

    // Starts loading `url`. `done` runs on `context`'s thread with the picture, or with a null image
    // when it could not be loaded: at once when the loader already holds it, else later; never once
    // `context` is destroyed. Call from the GUI thread.
    virtual void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) = 0;
};

} // namespace ostrel::app
