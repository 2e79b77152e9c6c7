#include "tests/OstrelApp/support/DesktopScreen.h"

#include <QFile>
#include <QString>

namespace ostrel::app::test {

bool useDesktopScreen(const std::filesystem::path& dir)
{
    const QString config = QString::fromStdString((dir / "screen.json").string());
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            < 0)
        return false;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    return true;
}

} // namespace ostrel::app::test
