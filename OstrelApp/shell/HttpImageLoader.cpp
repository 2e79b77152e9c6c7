/*
 * Loads pictures from http and https addresses for views, decoding them off the GUI thread and
 * keeping them in a cache limited by bytes and keyed by the fully encoded URL. load() answers at
 * once from the cache, or with a null image for an unusable address. Otherwise it queues the
 * callback under its key, and only the first waiter for a key starts a download on the background
 * pool. finished() runs on the GUI thread, caches a non-null image and calls each waiter whose
 * context still lives. The destructor stops downloads in flight through the shared stop token.
 */
#include "OstrelApp/shell/HttpImageLoader.h"

#include "OstrelApp/shell/Background.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <exception>
#include <utility>

namespace ostrel::app {

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// A cost of at least one keeps every entry counted toward kCacheBytes.
qsizetype costOf(const QImage& image)
{
    return std::max<qsizetype>(1, image.sizeInBytes());
}

} // namespace

HttpImageLoader::HttpImageLoader(std::function<std::shared_ptr<HttpClient>()> http, QObject* parent)
    : QObject(parent), m_http(std::move(http))
{
    m_cache.setMaxCost(kCacheBytes);
}

HttpImageLoader::~HttpImageLoader()
{
    m_stop.request_stop();
}

QImage HttpImageLoader::decode(const Bytes& bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Readers that know the size up front decode straight at the reduced size: a picture twice
    // kMaxSide wide and kMaxSide tall comes out kMaxSide wide and half as tall.
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats without a size up front come out whole; shrink them here.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Every cached image has one pixel format, whatever the source was.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void HttpImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done)
{
    if (!done)
        return;
    if (!isWebAddress(url) || !m_http) {
        done(QImage());
        return;
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const QImage* cached = m_cache.object(key)) {
        done(*cached);
        return;
    }

    auto waiting = m_waiting.find(key);
    // A key already in m_waiting has a download running, so the new callback only joins its list;
    // two views asking for one icon cause one request.
    const bool started = waiting != m_waiting.end();
    if (!started)
        waiting = m_waiting.insert(key, {});
    waiting->push_back(Waiter{QPointer<QObject>(context), std::move(done)});
    if (started)
        return;

    std::shared_ptr<HttpClient> client;
    try {
        client = m_http();
    } catch (const std::exception&) {
    }
    // With no client, finished() passes a null image to the waiter just queued and frees the key,
    // so a later load tries again.
    if (!client) {
        finished(key, QImage());
        return;
    }
    QPointer<QObject> self(this);
    backgroundPool()->start([self, key, client, stop = m_stop.get_token()] {
        QImage image;
        try {
            image = decode(client->data(Url(key.toStdString()), stop));
        } catch (...) {
            // Unreachable, refused, cancelled or no picture: the waiters get a null image.
        }
        // The guard drops the result if the loader has been destroyed; a null image is never
        // cached, so a later load tries again.
        postToGui(self, [self, key, image] { static_cast<HttpImageLoader*>(self.data())->finished(key, image); });
    });
}

void HttpImageLoader::finished(const QString& key, const QImage& image)
{
    if (!image.isNull())
        m_cache.insert(key, new QImage(image), costOf(image));
    // take() removes the key before the callbacks run, so a callback that loads the same address
    // again hits the cache or starts a fresh download.
    const std::vector<Waiter> waiters = m_waiting.take(key);
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.done(image);
    }
}

} // namespace ostrel::app
