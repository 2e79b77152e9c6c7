#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

namespace ostrel::app::test {

// Saves a picture of `widget` as `<name>-<scheme>.png` in `dir`. Layouts settle through posted
// events, and a grab does not wait for them, so those run first.
inline bool saveGalleryPicture(QWidget* widget, const QDir& dir, const QString& name, const QString& scheme)
{
    QApplication::processEvents();
    return widget->grab().save(dir.filePath(QStringLiteral("%1-%2.png").arg(name, scheme)));
}

// Runs a gallery test at twice the pixels unless QT_SCALE_FACTOR is set, so the pictures are sharp
// enough to judge (and 2× artwork is used); QT_SCALE_FACTOR=1 shows what a 1× screen gets.
// `prepare` runs once the application exists.
template<class Gallery>
int runGallery(int argc, char* argv[], const std::function<void()>& prepare = {})
{
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    Gallery test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace ostrel::app::test

#define OSTREL_GALLERY_MAIN(Gallery)                                                                                   \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        return ostrel::app::test::runGallery<Gallery>(argc, argv);                                                     \
    }
