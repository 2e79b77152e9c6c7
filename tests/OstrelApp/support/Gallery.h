#pragma once

#include "tests/OstrelApp/support/DesktopScreen.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

namespace ostrel::app::test {

// Where the gallery's pictures go: the build folder's gallery/, for people to look at.
QDir galleryDirectory();

// The application's resource folder in the source tree (the gallery shows the brand artwork).
QString appResourcesDirectory();

// Saves a picture of `widget` as `<name>-<scheme>.png` in `dir` and checks the widget's layout
// (LayoutCheck.h). A layout fault, or a fault listed as expected that no longer shows
// (GalleryExpectedFaults.cpp), is kept for verifyGalleryPictures() with the picture's name, so the
// test goes on to its next picture undisturbed. Layouts settle through posted events, and a grab
// does not wait for them, so the picture waits until they have (settleLayouts()).
void saveGalleryPicture(QWidget* widget, const QDir& dir, const QString& name, const QString& scheme);

// The same for a picture the test composed (a window with a popup drawn in, since a grab of the
// window leaves popups out): `image` is saved and each of `shown` is checked.
void saveGalleryImage(const QImage& image, const QList<QWidget*>& shown, const QDir& dir, const QString& name,
                      const QString& scheme);

// Fails the running test with the problems of every picture saved since the last call. Each test
// class that saves pictures calls it from its cleanup() slot, which Qt Test runs after each test
// function. (Failing at once would end every later wait of the same function at once too.) A
// program that ends with problems nobody verified fails on its way out.
void verifyGalleryPictures();

// Runs a gallery test at twice the pixels unless QT_SCALE_FACTOR is set, so the pictures are sharp
// enough to judge (and 2× artwork is used); QT_SCALE_FACTOR=1 shows what a 1× screen gets. On the
// offscreen platform the windows open on `screens` (a desktop's by default; DesktopScreen.h).
// `prepare` runs once the application exists.
template<class Gallery>
int runGallery(int argc, char* argv[], const std::function<void()>& prepare = {},
               const QList<QSize>& screens = {kDesktopScreen})
{
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    const ostrel::test::TempDir dir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !useScreens(dir.path(), screens))
        return 1;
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
