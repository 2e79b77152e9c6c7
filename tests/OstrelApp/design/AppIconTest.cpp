#include "OstrelApp/design/AppIcon.h"

#include <QImage>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using ostrel::TrackedApp;
using ostrel::app::AppIcon;

namespace {

// Records requests and answers them only when the test says so.
class FakeLoader : public ostrel::app::ImageLoader {
public:
    struct Request {
        QUrl url;
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };

    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) override
    {
        requests.push_back({url, context, std::move(done)});
    }

    void answer(std::size_t index, const QImage& image)
    {
        if (requests.at(index).context)
            requests.at(index).done(image);
    }

    std::vector<Request> requests;
};

TrackedApp app(std::optional<std::string> iconURL)
{
    TrackedApp a;
    a.name = "Demo App";
    a.iconURL = std::move(iconURL);
    return a;
}

QImage picture()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

class AppIconTest : public QObject {
    Q_OBJECT
private slots:
    void noRequestWithoutAUsableUrl()
    {
        const std::optional<std::string> urls[] = {
            std::nullopt, "", "not a url", "/relative/icon.png", "file:///etc/passwd", "ftp://example.com/i.png",
            "https://",
        };
        for (const auto& url : urls) {
            auto loader = std::make_shared<FakeLoader>();
            AppIcon icon(app(url), 40, loader);
            icon.show();
            QVERIFY(QTest::qWaitForWindowExposed(&icon));
            QVERIFY2(loader->requests.empty(), url ? url->c_str() : "(none)");
            QVERIFY(!icon.showsImage());
        }
    }

    void loadsWhileShownAndFallsBackOnFailure()
    {
        auto loader = std::make_shared<FakeLoader>();
        AppIcon icon(app("https://example.com/icon.png"), 40, loader);
        QVERIFY(loader->requests.empty()); // nothing before it is on screen
        icon.show();
        QCOMPARE(loader->requests.size(), std::size_t(1));
        QCOMPARE(loader->requests[0].url, QUrl("https://example.com/icon.png"));
        loader->answer(0, QImage()); // failed: the avatar stays
        QVERIFY(!icon.showsImage());

        // Shown again after a failure, it tries again; this time the picture arrives.
        icon.hide();
        icon.show();
        QCOMPARE(loader->requests.size(), std::size_t(2));
        loader->answer(1, picture());
        QVERIFY(icon.showsImage());

        // Once loaded, showing again asks for nothing more.
        icon.hide();
        icon.show();
        QCOMPARE(loader->requests.size(), std::size_t(2));
    }

    void staleRepliesAreIgnored()
    {
        auto loader = std::make_shared<FakeLoader>();
        AppIcon icon(app("https://example.com/old.png"), 40, loader);
        icon.show();
        icon.setApp(app("https://example.com/new.png"));
        QCOMPARE(loader->requests.size(), std::size_t(2));
        QCOMPARE(loader->requests[1].url, QUrl("https://example.com/new.png"));
        loader->answer(0, picture()); // the old URL's picture must not show for the new app
        QVERIFY(!icon.showsImage());
        loader->answer(1, picture());
        QVERIFY(icon.showsImage());

        // Dropping the URL drops the picture and asks for nothing.
        icon.setApp(app(std::nullopt));
        QVERIFY(!icon.showsImage());
        QCOMPARE(loader->requests.size(), std::size_t(2));
    }

    void loadDroppedWhenHidden()
    {
        auto loader = std::make_shared<FakeLoader>();
        AppIcon icon(app("https://example.com/icon.png"), 40, loader);
        icon.show();
        icon.hide();
        loader->answer(0, picture()); // arrives after the icon left the screen
        QVERIFY(!icon.showsImage());
        icon.show();
        QCOMPARE(loader->requests.size(), std::size_t(2));
    }
};

QTEST_MAIN(AppIconTest)
#include "AppIconTest.moc"
