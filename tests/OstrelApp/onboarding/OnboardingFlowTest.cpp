#include "OstrelApp/onboarding/OnboardingFlow.h"
#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/AddAppStep.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/onboarding/ConnectStep.h"
#include "OstrelApp/onboarding/DiscoveringStep.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/onboarding/OnboardingPlacement.h"
#include "OstrelApp/onboarding/WelcomePane.h"
#include "OstrelKit/store/RankSnapshot.h"
#include "tests/OstrelApp/support/FinishAnimations.h"
#include "tests/OstrelApp/support/LayoutCheck.h"
#include "tests/OstrelApp/support/TestAppContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

using namespace ostrel;
using namespace ostrel::app;
using ostrel::app::test::appStoreReply;
using ostrel::app::test::finishAnimations;
using ostrel::app::test::httpReply;
using ostrel::app::test::settleLayouts;
using ostrel::app::test::TestAppContext;
using ostrel::test::FakeHttpClient;
using Step = OnboardingFlow::Step;

Q_DECLARE_METATYPE(OnboardingFlow::Step)
Q_DECLARE_METATYPE(std::optional<OnboardingFlow::Step>)

namespace {

SearchResult match(std::int64_t id, const char* name)
{
    SearchResult r;
    r.trackId = id;
    r.trackName = name;
    r.bundleId = std::string("com.example.") + std::to_string(id);
    return r;
}

// Keys in one burst, as the window system hands them over: each to the widget that has the focus
// when it arrives, with no other event handled in between. Lower-case letters, space and Return.
void typeAtOnce(const QString& text)
{
    for (const QChar c : text) {
        const int key = c == u'\r' ? int(Qt::Key_Return)
            : c == u' '            ? int(Qt::Key_Space)
                                   : int(Qt::Key_A) + (c.unicode() - u'a');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

bool complete(TestAppContext& app)
{
    return app.preferences.boolValue(preference_key::onboardingComplete, false);
}

// Picks the match with this App Store id on the flow's add-app page.
void pickMatch(OnboardingFlow* flow, std::int64_t id)
{
    auto* add = qobject_cast<AddAppStep*>(flow->stepView());
    QVERIFY(add);
    add->search()->field()->clear();
    QTest::keyClicks(add->search()->field(), QStringLiteral("mi"));
    add->findChild<QTimer*>(QStringLiteral("searchDebounce"))->setInterval(0);
    QTRY_COMPARE(add->search()->results().size(), std::size_t(2));
    for (QAbstractButton* row : add->findChildren<QAbstractButton*>(QStringLiteral("result"))) {
        if (row->property("trackId").toLongLong() == id)
            QTest::mouseClick(row, Qt::LeftButton);
    }
}

// The keywords of `appID` with the rank of their one check, as discovery stores them.
void discovered(TestAppContext& app, std::int64_t appID, int count)
{
    app.db.write([&](Database& d) {
        for (int i = 1; i <= count; ++i) {
            Keyword keyword;
            keyword.appID = appID;
            keyword.text = "sleep sounds " + std::to_string(i);
            keyword.storefront = "us";
            insert(d, keyword);
            RankSnapshot snapshot{std::nullopt, *keyword.id, appID, 3 * i, TimePoint{std::chrono::hours(1)}};
            insert(d, snapshot);
        }
    });
}

// One flow shown on its own, driven through its pages as a user would.
struct Flow {
    explicit Flow(TestAppContext& context) : app(context), flow(new OnboardingFlow(context.context()))
    {
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({match(501, "Rival"), match(502, "Mine")}));
        });
        flow->resize(1100, 680);
        flow->show();
    }
    ~Flow() { delete flow.data(); }

    template<class T>
    T* button(const char* name) const
    {
        return flow->findChild<T*>(QLatin1String(name));
    }

    // Picks the match with this App Store id on the add-app page.
    void pick(std::int64_t id) { pickMatch(flow, id); }

    void driveTo(Step step)
    {
        if (step == Step::Welcome)
            return;
        QTest::mouseClick(button<ProminentButton>("getStarted"), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), Step::AddApp);
        if (step == Step::AddApp)
            return;
        pick(502);
        QTRY_COMPARE(flow->step(), Step::Discovering);
        if (step == Step::Discovering)
            return;
        // The fake engine publishes no entry: discovery reads as ended at once.
        QTest::mouseClick(button<ProminentButton>("continue"), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), Step::Connect);
    }

    TestAppContext& app;
    QPointer<OnboardingFlow> flow;
};

} // namespace

class OnboardingFlowTest : public QObject {
    Q_OBJECT
private slots:
    // Each page's way out, "Skip setup" where it is offered, and the rail on every page.
    void stepTransitions_data()
    {
        QTest::addColumn<Step>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("skipOffered");
        QTest::addColumn<std::optional<Step>>("to"); // absent: finished

        QTest::addRow("welcome, Get started") << Step::Welcome << "getStarted" << true << std::optional(Step::AddApp);
        QTest::addRow("welcome, skip") << Step::Welcome << "skipSetup" << true << std::optional<Step>();
        QTest::addRow("add app, a match") << Step::AddApp << "pick" << true << std::optional(Step::Discovering);
        QTest::addRow("add app, skip") << Step::AddApp << "skipSetup" << true << std::optional<Step>();
        QTest::addRow("discovering, Continue")
            << Step::Discovering << "continue" << false << std::optional(Step::Connect);
        QTest::addRow("connect, Enter Tessik") << Step::Connect << "enterTessik" << true << std::optional<Step>();
        QTest::addRow("connect, skip") << Step::Connect << "skipSetup" << true << std::optional<Step>();
    }

    void stepTransitions()
    {
        QFETCH(Step, from);
        QFETCH(QString, action);
        QFETCH(bool, skipOffered);
        QFETCH(std::optional<Step>, to);
        TestAppContext app;
        Flow f(app);
        f.driveTo(from);
        QCOMPARE(f.flow->step(), from);
        QCOMPARE(f.flow->skipButton()->isVisible(), skipOffered);
        QCOMPARE(f.flow->skipButton()->text(), QStringLiteral("Skip setup"));
        // The dot of the page on screen is the one wide accent dot; the rest, before or after, are small.
        const int current = int(std::find(OnboardingFlow::kSteps.begin(), OnboardingFlow::kSteps.end(), from)
                                - OnboardingFlow::kSteps.begin());
        for (int i = 0; i < int(OnboardingFlow::kSteps.size()); ++i) {
            QCOMPARE(f.flow->rail()->isCurrent(i), i == current);
            QCOMPARE(f.flow->rail()->dotSize(i), i == current ? QSize(22, 7) : QSize(7, 7));
        }

        if (action == QLatin1String("pick"))
            f.pick(502);
        else
            QTest::mouseClick(f.button<QAbstractButton>(action.toLatin1().constData()), Qt::LeftButton);

        if (to) {
            QTRY_COMPARE(f.flow->step(), *to);
            QVERIFY(!complete(app));
        } else {
            QVERIFY(complete(app));
            QCOMPARE(f.flow->step(), from);
        }
        // Skipping on the first page adds nothing; from the second on, the app added stays.
        QCOMPARE(app.count("trackedApp"), from == Step::Welcome || (from == Step::AddApp && !to) ? 0 : 1);
    }

    // With motion on the page and the rail change at once; only the old page's picture fades.
    void pagesChangeAtOnceUnderAFade()
    {
        TestAppContext app;
        Flow f(app);
        QVERIFY(QTest::qWaitForWindowExposed(f.flow));
        Motion::setEnabled(true);
        const auto off = qScopeGuard([] { Motion::setEnabled(false); });
        QTest::mouseClick(f.button<ProminentButton>("getStarted"), Qt::LeftButton);
        QCOMPARE(f.flow->step(), Step::AddApp);
        QVERIFY(qobject_cast<AddAppStep*>(f.flow->stepView()));
        QVERIFY(f.flow->rail()->isCurrent(1));
        QCOMPARE(f.flow->rail()->dotSize(1), QSize(22, 7));
        const auto ghosts = [&] { return f.flow->findChildren<QWidget*>(QStringLiteral("motionGhost")); };
        QCOMPARE(ghosts().size(), 1);
        finishAnimations(f.flow);
        QVERIFY(ghosts().isEmpty());
        QVERIFY(!f.flow->findChild<QWidget*>(QStringLiteral("onboardingContent"))->graphicsEffect());
    }

    // Return presses "Get started", and what is typed at once, while the pages still fade, reaches
    // the search field whole and in order.
    void keysTypedRightAfterGetStartedReachTheSearch()
    {
        TestAppContext app;
        Flow f(app);
        QVERIFY(QTest::qWaitForWindowActive(f.flow));
        Motion::setEnabled(true);
        const auto off = qScopeGuard([] { Motion::setEnabled(false); });
        QCOMPARE(QApplication::focusWidget(), f.button<QWidget>("getStarted"));
        typeAtOnce(QStringLiteral("\r"));
        QCOMPARE(f.flow->step(), Step::AddApp);
        auto* content = f.flow->findChild<QWidget*>(QStringLiteral("onboardingContent"));
        QVERIFY(Motion::transition(content));
        typeAtOnce(QStringLiteral("pocket budget"));
        QVERIFY(Motion::transition(content));
        auto* add = qobject_cast<AddAppStep*>(f.flow->stepView());
        QVERIFY(add);
        QCOMPARE(add->search()->field()->text(), QStringLiteral("pocket budget"));
    }

    // Return presses the page's default button wherever the focus is on the cover, as in a dialog; a
    // focused button takes it itself.
    void returnPressesThePagesDefaultButton_data()
    {
        QTest::addColumn<Step>("from");
        QTest::addColumn<bool>("discoveryRuns");
        QTest::addColumn<QString>("focus"); // a control's name, or "cover"
        QTest::addColumn<std::optional<Step>>("to"); // absent: finished
        QTest::addColumn<bool>("settingsAsked");

        QTest::addRow("welcome, Get started")
            << Step::Welcome << false << "getStarted" << std::optional(Step::AddApp) << false;
        QTest::addRow("add app, the search field")
            << Step::AddApp << false << "search" << std::optional(Step::AddApp) << false;
        QTest::addRow("discovering, the cover")
            << Step::Discovering << false << "cover" << std::optional(Step::Connect) << false;
        QTest::addRow("discovering while it runs")
            << Step::Discovering << true << "cover" << std::optional(Step::Discovering) << false;
        QTest::addRow("connect, Enter Tessik")
            << Step::Connect << false << "enterTessik" << std::optional<Step>() << false;
        QTest::addRow("connect, the cover") << Step::Connect << false << "cover" << std::optional<Step>() << false;
        QTest::addRow("connect, Open Connections")
            << Step::Connect << false << "openConnections" << std::optional(Step::Connect) << true;
        QTest::addRow("connect, Skip setup") << Step::Connect << false << "skipSetup" << std::optional<Step>() << false;
    }

    void returnPressesThePagesDefaultButton()
    {
        QFETCH(Step, from);
        QFETCH(bool, discoveryRuns);
        QFETCH(QString, focus);
        QFETCH(std::optional<Step>, to);
        QFETCH(bool, settingsAsked);
        TestAppContext app;
        Flow f(app);
        QVERIFY(QTest::qWaitForWindowActive(f.flow));
        f.driveTo(from);
        if (discoveryRuns) {
            EngineState state;
            state.discovery[*f.flow->myApp()->id] = DiscoveryProgress{3, 12};
            app.engine.setState(state);
        }
        QWidget* focused = focus == QLatin1String("cover")
            ? f.flow.data()
            : f.flow->findChild<QWidget*>(focus, Qt::FindChildrenRecursively);
        QVERIFY(focused);
        focused->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), focused);
        QSignalSpy asked(f.flow.data(), &OnboardingFlow::openSettingsRequested);

        QTest::keyClick(f.flow->windowHandle(), Qt::Key_Return);
        if (to) {
            QTRY_COMPARE(f.flow->step(), *to);
            QVERIFY(!complete(app));
        } else {
            QVERIFY(complete(app));
        }
        QCOMPARE(asked.size(), settingsAsked ? 1 : 0);
    }

    // Tab and Shift+Tab go round the page's controls and "Skip setup", never to the window's under
    // the cover (the welcome pane's search field among them), where nothing would show the focus.
    void tabGoesRoundTheCover()
    {
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({match(501, "Rival"), match(502, "Mine")}));
        });
        MainWindow window(app.context());
        placeOnboarding(window, app.context(), [] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* flow = window.findChild<OnboardingFlow*>();
        const auto walk = [&](Qt::KeyboardModifiers modifiers) {
            QStringList names;
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(window.windowHandle(), Qt::Key_Tab, modifiers);
                QWidget* focused = QApplication::focusWidget();
                names << (focused && flow->isAncestorOf(focused) ? focused->objectName() : QStringLiteral("(under)"));
            }
            return names;
        };
        QCOMPARE(walk(Qt::NoModifier), (QStringList{"skipSetup", "getStarted", "skipSetup", "getStarted"}));

        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(flow->step(), Step::AddApp);
        pickMatch(flow, 502);
        QTRY_COMPARE(flow->step(), Step::Discovering);
        QTest::mouseClick(flow->findChild<QAbstractButton*>(QStringLiteral("continue")), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), Step::Connect);
        QCOMPARE(QApplication::focusWidget(), flow->findChild<QWidget*>(QStringLiteral("enterTessik")));
        QCOMPARE(walk(Qt::NoModifier), (QStringList{"skipSetup", "openConnections", "enterTessik", "skipSetup"}));
        QCOMPARE(walk(Qt::ShiftModifier), (QStringList{"enterTessik", "openConnections", "skipSetup", "enterTessik"}));
    }

    // The add sequence: the stored record, discovery for it, then the discovering page with it.
    void addingAnAppStartsDiscoveryAndMovesOn()
    {
        TestAppContext app;
        Flow f(app);
        f.driveTo(Step::AddApp);
        f.pick(502);
        QTRY_COMPARE(f.flow->step(), Step::Discovering);
        QVERIFY(f.flow->myApp().has_value());
        const TrackedApp& mine = *f.flow->myApp();
        QVERIFY(mine.id && mine.isMine);
        QCOMPARE(mine.appStoreID, 502);
        QCOMPARE(app.engine.discoveries.size(), std::size_t(1));
        QCOMPARE(app.engine.discoveries.front(), mine);
        QVERIFY(qobject_cast<DiscoveringStep*>(f.flow->stepView()));
    }

    // A match that is tracked already (here as a competitor) leaves the page and the engine alone.
    void aFailedAddStays()
    {
        TestAppContext app;
        app.addApp("Mine", false, 502);
        Flow f(app);
        f.driveTo(Step::AddApp);
        f.pick(502);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(f.flow->step(), Step::AddApp);
        QVERIFY(!f.flow->myApp());
        QVERIFY(app.engine.discoveries.empty());
        // Another match still works.
        f.pick(501);
        QTRY_COMPARE(f.flow->step(), Step::Discovering);
    }

    // "Open Connections" asks for the settings window and leaves the page as it is.
    void openConnectionsStays()
    {
        TestAppContext app;
        Flow f(app);
        f.driveTo(Step::Connect);
        QSignalSpy asked(f.flow.data(), &OnboardingFlow::openSettingsRequested);
        QTest::mouseClick(f.button<QAbstractButton>("openConnections"), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(f.flow->step(), Step::Connect);
        QVERIFY(!complete(app));
    }

    // In a small window, down to the least the window can be during the first run, the found
    // keywords stay whole rows (the list scrolls), the connect page's cards keep their lines apart,
    // and the rail's dots keep clear of the buttons.
    void pagesFitSmallWindows_data()
    {
        QTest::addColumn<QSize>("size"); // empty: the window's least
        QTest::addRow("921 × 518") << QSize(921, 518);
        QTest::addRow("least") << QSize();
    }

    void pagesFitSmallWindows()
    {
        QFETCH(QSize, size);
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({match(501, "Rival"), match(502, "Mine")}));
        });
        MainWindow window(app.context());
        KeywordScreen::install(window);
        placeOnboarding(window, app.context(), [] {});
        window.resize(921, 518);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* flow = window.findChild<OnboardingFlow*>();
        const auto fit = [&] {
            settleLayouts();
            const QSize wanted = size.isEmpty() ? window.minimumSize() : size;
            window.resize(wanted);
            settleLayouts();
            return window.size() == wanted;
        };
        const auto whole = [](const QWidget* widget) {
            return widget->height() >= std::max(widget->minimumSizeHint().height(), widget->sizeHint().height());
        };
        // From the lowest control of the page to the rail's dots.
        const auto railGap = [&] {
            int bottom = 0;
            for (const QWidget* part : flow->stepView()->findChildren<QWidget*>()) {
                if (part->isVisible())
                    bottom = std::max(bottom, part->mapTo(flow, QPoint(0, part->height())).y());
            }
            return flow->rail()->y() - bottom;
        };

        QTest::mouseClick(flow->findChild<QAbstractButton*>(QStringLiteral("getStarted")), Qt::LeftButton);
        pickMatch(flow, 502);
        QTRY_COMPARE(flow->step(), Step::Discovering);
        auto* discovering = qobject_cast<DiscoveringStep*>(flow->stepView());
        discovered(app, *flow->myApp()->id, 11);
        QTRY_COMPARE(discovering->found().size(), std::size_t(11));
        QVERIFY(fit());
        const auto rows = discovering->findChildren<QWidget*>(QStringLiteral("foundRow"));
        QCOMPARE(rows.size(), DiscoveringStep::kListedRows);
        for (const QWidget* row : rows) {
            const auto* text = row->findChild<QLabel*>(QStringLiteral("keywordText"));
            QVERIFY2(
                whole(row) && whole(text),
                qPrintable(QStringLiteral("row %1 px high, its text %2 px").arg(row->height()).arg(text->height())));
        }
        QVERIFY2(railGap() >= 16, qPrintable(QString::number(railGap())));

        QTest::mouseClick(discovering->findChild<QAbstractButton*>(QStringLiteral("continue")), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), Step::Connect);
        QVERIFY(fit());
        const auto cards = flow->stepView()->findChildren<InfoRow*>();
        QCOMPARE(cards.size(), 2);
        const auto inWindow
            = [&](const QWidget* widget, QRect box) { return box.translated(widget->mapTo(&window, QPoint(0, 0))); };
        const auto card = [&](const InfoRow* row) {
            const auto* frame = row->findChild<CardFrame*>();
            return inWindow(frame, frame->cardRect().toAlignedRect());
        };
        QVERIFY(!card(cards.at(0)).intersects(card(cards.at(1))));
        for (const InfoRow* row : cards) {
            const auto* title = row->findChild<QLabel*>(QStringLiteral("infoTitle"));
            const auto* detail = row->findChild<QLabel*>(QStringLiteral("infoDetail"));
            QVERIFY2(whole(title) && whole(detail)
                         && !inWindow(title, title->rect()).intersects(inWindow(detail, detail->rect())),
                     qPrintable(row->title()));
        }
        QVERIFY2(railGap() >= 16, qPrintable(QString::number(railGap())));
    }

    // The window's least size is one from the first page to the last, before and after the
    // newcomer's app is added and shows under the cover, and once the first run is over it leaves
    // the keyword screen of that app its room: a window made as small as it goes never grows by
    // itself.
    void leastSizeHoldsThroughTheFirstRun()
    {
        TestAppContext app;
        app.http->setHandler([](const FakeHttpClient::Request&) {
            return httpReply(appStoreReply({match(501, "Rival"), match(502, "Mine")}));
        });
        MainWindow window(app.context());
        KeywordScreen* screen = KeywordScreen::install(window);
        placeOnboarding(window, app.context(), [] {});
        window.resize(921, 518);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* flow = window.findChild<OnboardingFlow*>();
        settleLayouts();
        const QSize least = window.minimumSize();
        const auto holds = [&](const char* page) {
            settleLayouts();
            const QSize now = window.minimumSize();
            if (now == least)
                return true;
            qWarning("%s: %d × %d, on the welcome page %d × %d", page, now.width(), now.height(), least.width(),
                     least.height());
            return false;
        };

        QTest::mouseClick(flow->findChild<QAbstractButton*>(QStringLiteral("getStarted")), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), Step::AddApp);
        QVERIFY(holds("search"));
        pickMatch(flow, 502);
        QTRY_COMPARE(flow->step(), Step::Discovering);
        // The app under the cover, its record read.
        QTRY_VERIFY(screen->state().isMineApp);
        QVERIFY(holds("discovering"));
        auto* discovering = qobject_cast<DiscoveringStep*>(flow->stepView());
        discovered(app, *flow->myApp()->id, 11);
        QTRY_COMPARE(discovering->found().size(), std::size_t(11));
        QVERIFY(holds("discovering, keywords found"));
        QTest::mouseClick(discovering->findChild<QAbstractButton*>(QStringLiteral("continue")), Qt::LeftButton);
        QTRY_COMPARE(flow->step(), Step::Connect);
        QVERIFY(holds("connect"));

        QTest::mouseClick(flow->findChild<QAbstractButton*>(QStringLiteral("enterTessik")), Qt::LeftButton);
        QVERIFY(!window.isOnboardingCoverShown());
        settleLayouts();
        const QSize after = window.minimumSize();
        QVERIFY2(after.width() <= least.width() && after.height() <= least.height(),
                 qPrintable(QStringLiteral("%1 × %2").arg(after.width()).arg(after.height())));
    }

    // In the window: the cover goes when the flow finishes and is not built again.
    void finishedStaysFinished()
    {
        TestAppContext app;
        {
            MainWindow window(app.context());
            placeOnboarding(window, app.context(), [] {});
            window.show();
            QVERIFY(window.isOnboardingCoverShown());
            auto* flow = window.findChild<OnboardingFlow*>();
            // Typing goes to the cover, not to the welcome pane under it, until the cover goes.
            QVERIFY(flow->isAncestorOf(window.focusWidget()));
            QTest::mouseClick(flow->skipButton(), Qt::LeftButton);
            QVERIFY(complete(app));
            QVERIFY(!window.isOnboardingCoverShown());
            QCOMPARE(window.focusWidget(), window.findChild<WelcomePane*>()->search()->field());
        }
        // The preferences as the next start reads them from the file.
        app.preferences.flush(); // as the program does when it quits
        app::Preferences reread(app.preferences.fileName());
        AppContext context = app.context();
        context.preferences = &reread;
        MainWindow window(context);
        placeOnboarding(window, context, [] {});
        window.show();
        QVERIFY(!window.findChild<OnboardingFlow*>());
        QVERIFY(!window.isOnboardingCoverShown());
    }
};

QTEST_MAIN(OnboardingFlowTest)
#include "OnboardingFlowTest.moc"
