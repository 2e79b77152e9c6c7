#pragma once

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QList>
#include <QSize>
#include <QTest>

#include <filesystem>

namespace ostrel::app::test {

// The size of a desktop's screen.
inline constexpr QSize kDesktopScreen(1920, 1080);

// Makes the offscreen platform show screens of `sizes` (each as the program sees it: at the
// QT_SCALE_FACTOR it runs at, when one is set), side by side from left to right, the first the
// primary, instead of its own 800 × 800. That one is narrower than the main window's minimum: a
// program started there would place its window as on no real desktop; and at twice the pixels it
// is 400 × 400, too short for a sheet. Call before the QApplication exists; the screens'
// description is written into `dir`. False when it cannot be written.
bool useScreens(const std::filesystem::path& dir, const QList<QSize>& sizes);

// One screen of a desktop's size.
bool useDesktopScreen(const std::filesystem::path& dir);

// A Qt Test main for tests that start the whole program: the test class runs on that screen.
template<class Test>
int runOnDesktopScreen(int argc, char* argv[])
{
    const ostrel::test::TempDir dir;
    if (!useDesktopScreen(dir.path()))
        return 1;
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace ostrel::app::test
