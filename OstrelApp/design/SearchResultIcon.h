#pragma once

#include "OstrelApp/design/ImageLoader.h"
#include "OstrelKit/appstore/SearchResult.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace ostrel::app {

// A search result's artwork (the 512 one, else the 100 one) in a rounded square: loaded while on
// screen when its URL is a usable web address (AppIcon's rule), a quiet grey square until then,
// when it fails and when there is nothing to load. Lets clicks through to the row under it.
class SearchResultIcon : public QWidget {
    Q_OBJECT
public:
    SearchResultIcon(const SearchResult& result, ImageLoader* images, qreal size, qreal radius,
                     QWidget* parent = nullptr);

    // A symbol drawn on the grey square when there is no usable URL ("" for none, the default).
    void setPlaceholderSymbol(const QString& name);

    const std::optional<QUrl>& url() const { return m_url; }
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ImageLoader* m_images;
    qreal m_size;
    qreal m_radius;
    QString m_placeholderSymbol;
    std::optional<QUrl> m_url;
    QImage m_image;
    bool m_requested = false;
};

} // namespace ostrel::app
