// Pictures of the menu bar's two menus, each drawn open over the corner of the main window, and of
// the About box, light and dark, in the build folder's gallery/ (menu-*.png, about-*.png).
#include "OstrelApp/app/Application.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/mainwindow/AboutBox.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/shell/CoreEngine.h"
#include "tests/OstrelApp/app/ProgramFixture.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

class MenuGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { verifyGalleryPictures(); }
    void rendersTheMenusAndTheAboutBox()
    {
        const QDir out = ostrel::app::test::galleryDirectory();
        QVERIFY(out.mkpath(QStringLiteral(".")));
        Program program;
        auto shell = program.start(false);
        MainWindow* window = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A laptop's window: the offscreen screen is smaller than any desktop, and the window placed
        // on it would sit at its minimum size.
        window->resize(1280, 800);
        auto* screen = window->findChild<KeywordScreen*>();
        QTRY_COMPARE(screen->state().appName, QStringLiteral("Sleep Sounds"));
        // The first rank run over, so that Refresh Now is on as a user mostly sees it.
        QTRY_VERIFY(shell->engine().state().lastRankSummary.has_value());
        QTRY_VERIFY(!shell->engine().state().isCollectingRanks);

        QMenuBar* bar = window->menuBar();
        for (const char* scheme : {"light", "dark"}) {
            program.preferences->setString(preference_key::appearanceOverride, scheme);
            QApplication::processEvents();
            const struct {
                int index;
                const char* name;
            } menus[] = {{0, "tessik"}, {1, "help"}};
            for (const auto& m : menus) {
                QAction* title = bar->actions().at(m.index);
                QMenu* menu = title->menu();
                const QRect item = bar->actionGeometry(title);
                menu->popup(bar->mapToGlobal(item.bottomLeft()));
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                bar->setActiveAction(title);
                QApplication::processEvents();
                // A grab of the window leaves popups out: the menu is drawn where it opened.
                QImage picture = window->grab().toImage();
                const QPoint at = bar->mapTo(window, item.bottomLeft());
                {
                    QPainter p(&picture);
                    p.drawPixmap(at, menu->grab());
                }
                const QRect corner(0, 0, at.x() + menu->width() + 160, at.y() + menu->height() + 60);
                const qreal ratio = picture.devicePixelRatio();
                const QImage cropped = picture.copy(QRect(corner.topLeft() * ratio, corner.size() * ratio));
                saveGalleryImage(cropped, {window, menu}, out, QStringLiteral("menu-") + QLatin1String(m.name),
                                 QLatin1String(scheme));
                menu->hide();
            }

            shell->showAbout();
            auto* about = window->findChild<AboutBox*>();
            QVERIFY(about);
            QVERIFY(QTest::qWaitForWindowExposed(about));
            saveGalleryPicture(about, out, QStringLiteral("about"), QLatin1String(scheme));
            about->reject();
            QTRY_VERIFY(!window->findChild<AboutBox*>());
        }
        program.preferences->remove(preference_key::appearanceOverride);
    }
};

OSTREL_GALLERY_MAIN(MenuGalleryTest)
#include "MenuGalleryTest.moc"
