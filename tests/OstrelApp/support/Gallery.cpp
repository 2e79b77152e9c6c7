/*
 * Saves gallery pictures, checks the layout of the widgets each one shows, and holds the problems
 * until a test verifies them. saveGalleryPicture settles layouts and grabs the widget, then hands
 * the image to saveGalleryImage. That function saves the PNG, gathers the layout faults of each
 * shown widget and weighs them against the expected list through galleryProblems. Problems gather
 * in one shared static list. verifyGalleryPictures takes and clears that list, so any problem
 * still in it when the program ends makes the exit fail.
 */
#include "tests/OstrelApp/support/Gallery.h"

#include "tests/OstrelApp/support/GalleryExpectedFaults.h"
#include "tests/OstrelApp/support/LayoutCheck.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ostrel::app::test {

// Both paths are defined for this source alone: an absolute path in the flags of every gallery
// test would keep a clone in another folder from reusing the compiler cache.
QDir galleryDirectory()
{
    return QDir(QStringLiteral(OSTREL_GALLERY_DIR));
}

QString appResourcesDirectory()
{
    return QStringLiteral(OSTREL_APP_RESOURCES);
}

namespace {

bool matches(const ExpectedLayoutFault& expected, const QString& picture)
{
    // Qt's wildcard conversion anchors the pattern, so it must cover the whole picture name:
    // "keywords-screen-*" matches "keywords-screen-dark" but not "old-keywords-screen-dark".
    const QString pattern = QRegularExpression::wildcardToRegularExpression(QLatin1String(expected.pictures));
    return QRegularExpression(pattern).match(picture).hasMatch();
}

bool matches(const ExpectedLayoutFault& expected, const LayoutFault& fault)
{
    // The kind must be equal, while the entry's widget text need only appear somewhere in the
    // fault's widget description.
    return expected.kind == fault.kind && fault.widget.contains(QLatin1String(expected.widget));
}

// Problems of pictures saved but not yet verified.
struct Unverified {
    QStringList problems;

    ~Unverified()
    {
        if (problems.isEmpty())
            return;
        std::fprintf(stderr, "Layout faults no test verified (call verifyGalleryPictures() from cleanup()):\n%s\n",
                     qPrintable(problems.join(QLatin1Char('\n'))));
        // _Exit ends the process at once, without running the remaining exit handlers, so the
        // failure status is what the run reports.
        std::_Exit(EXIT_FAILURE);
    }
};

Unverified& unverified()
{
    // A function-local static is built on first use and destroyed at normal exit, which is when
    // the destructor reports leftovers.
    static Unverified pictures;
    return pictures;
}

} // namespace

QString galleryProblems(const QString& picture, const std::vector<LayoutFault>& faults,
                        const std::vector<ExpectedLayoutFault>& expectedFaults)
{
    std::vector<const ExpectedLayoutFault*> expected;
    for (const ExpectedLayoutFault& entry : expectedFaults) {
        if (matches(entry, picture))
            expected.push_back(&entry);
    }
    // One fault may satisfy several entries, and one entry may cover any number of faults; seen
    // marks each entry that matched at least once.
    std::vector<bool> seen(expected.size(), false);
    QStringList found;
    for (const LayoutFault& fault : faults) {
        bool isExpected = false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (matches(*expected[i], fault)) {
                seen[i] = true;
                isExpected = true;
            }
        }
        if (!isExpected)
            found << describe(fault);
    }
    // An entry for this picture that matched no fault is stale and fails the picture too.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!seen[i])
            found << QStringLiteral("expected %1 of \"%2\" (%3) no longer shows: take it off the list")
                         .arg(faultKindName(expected[i]->kind), QLatin1String(expected[i]->widget),
                              QLatin1String(expected[i]->issue));
    }
    if (found.isEmpty())
        return {};
    // For example, two problems read "name-dark:\n    first\n    second".
    return picture + QStringLiteral(":\n    ") + found.join(QStringLiteral("\n    "));
}

void saveGalleryPicture(QWidget* widget, const QDir& dir, const QString& name, const QString& scheme)
{
    // A grab does not wait for posted layout events, so they are delivered first.
    settleLayouts();
    saveGalleryImage(widget->grab().toImage(), {widget}, dir, name, scheme);
}

void saveGalleryImage(const QImage& image, const QList<QWidget*>& shown, const QDir& dir, const QString& name,
                      const QString& scheme)
{
    const QString picture = QStringLiteral("%1-%2").arg(name, scheme);
    const QString file = dir.filePath(picture + QStringLiteral(".png"));
    // On a failed save, QVERIFY2 returns from this function, and no faults are checked.
    QVERIFY2(image.save(file), qPrintable(file));
    std::vector<LayoutFault> faults;
    for (const QWidget* widget : shown) {
        for (LayoutFault& fault : layoutFaults(widget))
            faults.push_back(std::move(fault));
    }
    if (const QString problems = galleryProblems(picture, faults); !problems.isEmpty())
        unverified().problems << problems;
}

void verifyGalleryPictures()
{
    // Emptying the list keeps the next test from reporting the same problems and leaves nothing
    // for the exit check.
    const QStringList problems = std::exchange(unverified().problems, {});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

} // namespace ostrel::app::test
