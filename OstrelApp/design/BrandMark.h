#pragma once

#include "OstrelKit/base/PackagedResource.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

class QLabel;

namespace ostrel::app {

// The product's logo and name. The logo comes from the files "BrandIcon.png" and
// "BrandIcon@2x.png" in the resource bundle; without them an accent-coloured rounded square stands
// in.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kResourceBundle = "Ostrel_OstrelApp.bundle";

    // `size` is the base size: the logo is 1.4 × size, the name 0.9 × size.
    explicit BrandMark(qreal size, QWidget* parent = nullptr);
    // Looks for the logo in `mainBundle` instead of the running program's own.
    BrandMark(qreal size, Bundle mainBundle, QWidget* parent = nullptr);

    // The running program's bundle: the folder that holds its executable.
    static Bundle programBundle();
    // The logo file for a screen of the given pixel ratio: the 2× picture from a ratio of 2 on.
    static std::optional<std::filesystem::path> logoFile(qreal devicePixelRatio, const Bundle& mainBundle);

    QString name() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Logo;
    QRectF logoRect() const;
    const QImage& logoImage(qreal devicePixelRatio);

    qreal m_size;
    Bundle m_bundle;
    QLabel* m_name;
    QWidget* m_logo;
    std::optional<std::filesystem::path> m_loadedPath;
    QImage m_image;
};

} // namespace ostrel::app
