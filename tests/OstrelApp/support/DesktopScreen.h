#pragma once

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QTest>

#include <filesystem>

namespace ostrel::app::test {

// Makes the offscreen platform show one desktop-sized screen (1920 × 1080) instead of its own
// 800 × 800, which is narrower than the main window's minimum: a program started there would place
// its window as on no real desktop. Call before the QApplication exists; the screen's description
// is written into `dir`. False when it cannot be written.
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
