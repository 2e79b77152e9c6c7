/*
 * Describes offscreen screens in a JSON file and points QT_QPA_PLATFORM at that file, so a
 * QApplication created afterwards sees those screens. useDesktopScreen is the one-screen case.
 */
#include "tests/OstrelApp/support/DesktopScreen.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cmath>

namespace ostrel::app::test {

bool useScreens(const std::filesystem::path& dir, const QList<QSize>& sizes)
{
    // The platform's screens are in device pixels: the program sees each at its place there, at
    // its size there divided by the factor.
    bool numeric = false;
    // With QT_SCALE_FACTOR=2, a 1920 × 1080 size is written as 3840 × 2160. An unset, non-numeric,
    // zero or negative factor counts as 1.
    double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&numeric);
    if (!numeric || factor <= 0)
        factor = 1;
    QStringList described;
    // Each screen starts where the one before it ends: two 1920-wide screens at factor 1 sit at x
    // 0 and x 1920.
    long x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const long width = std::lround(sizes.at(i).width() * factor);
        described << QStringLiteral(R"({"name": "screen%1", "x": %2, "y": 0, "width": %3, "height": %4,)"
                                    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
                         .arg(i)
                         .arg(x)
                         .arg(width)
                         .arg(std::lround(sizes.at(i).height() * factor));
        x += width;
    }
    const QString config = QString::fromStdString((dir / "screens.json").string());
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write((QStringLiteral(R"({"screens": [)") + described.join(QStringLiteral(", ")) + QStringLiteral("]}"))
                          .toUtf8())
            < 0)
        return false;
    file.close();
    // This is set only once the file is written; on a failed open or write the function returns
    // false and leaves the platform as it was.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    return true;
}

bool useDesktopScreen(const std::filesystem::path& dir)
{
    return useScreens(dir, {kDesktopScreen});
}

} // namespace ostrel::app::test
