#pragma once

#include "OstrelApp/design/ImageLoader.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel::app {

// An app's artwork in a rounded square. The picture is loaded through the given loader while the
// icon is on screen; until it arrives, when it fails, and for an app without a usable icon URL
// (no request is made then) the app's avatar stands in.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const TrackedApp& app, qreal size, std::shared_ptr<ImageLoader> loader, QWidget* parent = nullptr);

    // Shows another app; a new icon URL drops the old picture and loads the new one.
    void setApp(const TrackedApp& app);

    // The URL a request would go to: only absolute http and https URLs are loaded, since the text
    // comes from outside and must not make the program open local files or other schemes.
    static std::optional<QUrl> iconUrl(const TrackedApp& app);

    bool showsImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();

    TrackedApp m_app;
    qreal m_size;
    std::shared_ptr<ImageLoader> m_loader;
    std::optional<QUrl> m_url;
    QImage m_image;
    // Tells a late reply for an earlier URL, or for a load dropped on hide, from the current one.
    std::uint64_t m_generation = 0;
    bool m_loading = false;
};

} // namespace ostrel::app
