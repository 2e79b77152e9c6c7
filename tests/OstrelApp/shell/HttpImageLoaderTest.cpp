/*
 * Tests HttpImageLoader, which fetches pictures through an HttpClient from a factory and hands
 * them to callbacks tied to a QObject context. FakeHttpClient serves queued replies or a handler,
 * and onRequest hooks that wait on a shared future keep a download open so the test can act while
 * it runs. The tests cover one download shared among callers, caching of decoded images, null
 * images on failure followed by a retry, refusal of addresses that are not web addresses,
 * callbacks dropped when their context is destroyed, and downloads cancelled when the loader goes.
 */
#include "OstrelApp/shell/HttpImageLoader.h"
#include "tests/support/FakeHttpClient.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::test::FakeHttpClient;

namespace {

// Encodes a solid image as PNG bytes to use as a reply body. Red by default, so pixel checks have
// a known colour.
Bytes png(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Counts how often a callback ran and keeps the last image, so a test sees both whether and how
// often it fired.
struct Loaded {
    int calls = 0;
    QImage image;
};

} // namespace

class HttpImageLoaderTest : public QObject {
    Q_OBJECT
private slots:
    void fetchesAnIconOnceForEveryoneWhoAsks()
    {
        auto http = std::make_shared<FakeHttpClient>();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        FakeHttpClient::Reply reply;
        reply.body = png(64, 64);
        // The request blocks until release is set, so both loads below are made while the first
        // download is still running.
        reply.onRequest = [released] { released.wait(); };
        http->enqueue(reply);
        HttpImageLoader loader([http] { return std::static_pointer_cast<HttpClient>(http); });

        const QUrl url(QStringLiteral("https://is1.example.com/image/thumb/a b/512x512bb.png"));
        QObject context;
        Loaded first, second, third;
        loader.load(url, &context, [&](const QImage& image) { first = {first.calls + 1, image}; });
        // A second load for the same URL during the download must join it, not start another
        // request.
        loader.load(url, &context, [&](const QImage& image) { second = {second.calls + 1, image}; });
        QCOMPARE(first.calls, 0); // nothing arrives before the download ends
        release.set_value();
        // Both callbacks run once after the download is released. QTRY waits for delivery back on
        // the test thread.
        QTRY_COMPARE(first.calls, 1);
        QCOMPARE(second.calls, 1);
        QCOMPARE(first.image.size(), QSize(64, 64));
        QCOMPARE(first.image.pixelColor(10, 10), QColor(Qt::red));

        // Held in memory: the next one is answered at once, without a request.
        loader.load(url, &context, [&](const QImage& image) { third = {third.calls + 1, image}; });
        // No QTRY is needed: a cached image is delivered inside load() itself.
        QCOMPARE(third.calls, 1);
        QCOMPARE(third.image.size(), QSize(64, 64));
        QCOMPARE(http->requestCount(), std::size_t(1));
        // The URL with a space is expected to be requested in its fully encoded form.
        QCOMPARE(QString::fromStdString(http->requests().front().url.text()), url.toString(QUrl::FullyEncoded));
        QCOMPARE(http->requests().front().method, std::string("DATA"));
    }

    void failuresGiveANullPictureAndAreTriedAgain()
    {
        auto http = std::make_shared<FakeHttpClient>();
        // Replies are used in order: a 404, a body that is not an image, then a 1024×512 picture.
        http->reply("", 404);
        http->reply("this is no picture");
        http->reply(png(1024, 512, Qt::blue));
        HttpImageLoader loader([http] { return std::static_pointer_cast<HttpClient>(http); });
        const QUrl url(QStringLiteral("https://example.com/icon.png"));
        QObject context;

        // Each failed load takes one reply and gives a null image. Failures are not cached,
        // otherwise the later loads would never reach the picture.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Loaded loaded;
            loader.load(url, &context, [&](const QImage& image) { loaded = {loaded.calls + 1, image}; });
            QTRY_COMPARE(loaded.calls, 1);
            QVERIFY(loaded.image.isNull());
        }
        // A large picture is kept shrunk, its shape unchanged.
        Loaded loaded;
        loader.load(url, &context, [&](const QImage& image) { loaded = {loaded.calls + 1, image}; });
        QTRY_COMPARE(loaded.calls, 1);
        // 1024×512 comes back as kMaxSide × kMaxSide/2, keeping the 2:1 ratio.
        QCOMPARE(loaded.image.size(), QSize(HttpImageLoader::kMaxSide, HttpImageLoader::kMaxSide / 2));
        // Three requests show that each load after a failure asked again.
        QCOMPARE(http->requestCount(), std::size_t(3));
    }

    // Rows cover non-web schemes, a relative path and https with no host.
    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("relative") << QStringLiteral("/icon.png");
        QTest::newRow("no host") << QStringLiteral("https:///icon.png");
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/icon.png");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA");
    }
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, url);
        auto http = std::make_shared<FakeHttpClient>();
        HttpImageLoader loader([http] { return std::static_pointer_cast<HttpClient>(http); });
        QObject context;
        Loaded loaded;
        loader.load(QUrl(url), &context, [&](const QImage& image) { loaded = {loaded.calls + 1, image}; });
        // No QTRY is needed: a refused address is answered at once with a null image.
        QCOMPARE(loaded.calls, 1);
        QVERIFY(loaded.image.isNull());
        QCOMPARE(http->requestCount(), std::size_t(0));
    }

    // Two contexts wait on one download, and the first is destroyed before it ends.
    void nothingArrivesForAViewThatWentAway()
    {
        auto http = std::make_shared<FakeHttpClient>();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        FakeHttpClient::Reply reply;
        reply.body = png(32, 32);
        reply.onRequest = [released] { released.wait(); };
        http->enqueue(reply);
        HttpImageLoader loader([http] { return std::static_pointer_cast<HttpClient>(http); });
        const QUrl url(QStringLiteral("https://example.com/icon.png"));

        auto gone = std::make_unique<QObject>();
        QObject staying;
        int goneCalls = 0;
        Loaded stayed;
        loader.load(url, gone.get(), [&](const QImage&) { ++goneCalls; });
        loader.load(url, &staying, [&](const QImage& image) { stayed = {stayed.calls + 1, image}; });
        gone.reset();
        release.set_value();
        QTRY_COMPARE(stayed.calls, 1);
        // Only the callback of the surviving context runs. The destroyed one is skipped, not
        // called with a stale target.
        QCOMPARE(goneCalls, 0);
    }

    void aLoaderThatGoesCancelsItsDownloads()
    {
        auto http = std::make_shared<FakeHttpClient>();
        std::promise<std::stop_token> seen;
        auto cancelled = std::make_shared<std::promise<bool>>();
        // The handler reports the request's stop token, then waits until that token is stopped and
        // answers 500.
        http->setHandler([&seen, cancelled](const FakeHttpClient::Request& request) {
            seen.set_value(request.stop);
            FakeHttpClient::Reply reply;
            // Waits like a transfer until its caller stops it.
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            std::stop_token stop = request.stop;
            wake.wait(lock, stop, [] { return false; });
            cancelled->set_value(stop.stop_requested());
            reply.status = 500;
            return reply;
        });
        int calls = 0;
        {
            HttpImageLoader loader([http] { return std::static_pointer_cast<HttpClient>(http); });
            QObject context;
            loader.load(QUrl(QStringLiteral("https://example.com/slow.png")), &context,
                        [&](const QImage&) { ++calls; });
            // Makes sure the request has started before the loader is destroyed.
            seen.get_future().wait();
        }
        // True means the wait ended because destroying the loader requested a stop.
        QVERIFY(cancelled->get_future().get());
        // Flushes any queued delivery. calls stays 0, so the 500 reply reached no callback.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(HttpImageLoaderTest)
#include "HttpImageLoaderTest.moc"
