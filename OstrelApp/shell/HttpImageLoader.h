#pragma once

#include "OstrelApp/design/ImageLoader.h"
#include "OstrelKit/net/HttpClient.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace ostrel::app {

// App icons over the program's HTTP transport. Downloads and decoding run on the background pool;
// pictures are kept in memory (bounded by size), so an icon shown in several places is fetched once.
// Loads of a URL already on its way wait for that download. A failure is not remembered: the next
// load tries again. Only absolute http and https URLs are fetched; anything else fails at once.
// Lives on the GUI thread; destroying it cancels the downloads in flight.
class HttpImageLoader final : public QObject, public ImageLoader {
    Q_OBJECT
public:
    // Pictures larger than this on either side are shrunk to it: icons are drawn under 64 px, at
    // most twice that on dense screens, and the App Store's artwork is 512 px.
    static constexpr int kMaxSide = 256;
    // What the cache may hold, in bytes of decoded pixels.
    static constexpr qsizetype kCacheBytes = qsizetype(48) << 20;

    explicit HttpImageLoader(std::function<std::shared_ptr<HttpClient>()> http, QObject* parent = nullptr);
    ~HttpImageLoader() override;

    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) override;

    // Decodes a downloaded picture, shrunk to kMaxSide; a null image when the bytes are none.
    static QImage decode(const Bytes& bytes);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };

    void finished(const QString& key, const QImage& image);

    std::function<std::shared_ptr<HttpClient>()> m_http;
    QCache<QString, QImage> m_cache;
    QHash<QString, std::vector<Waiter>> m_waiting;
    std::stop_source m_stop;
};

} // namespace ostrel::app
