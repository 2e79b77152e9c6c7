// Renders the keyword screen in the main window on a seeded database (many keywords in two
// markets, every verdict, absent figures), with a hovered row, the keyboard's row, each control
// holding the keyboard's focus, the verdict
// popover, the relevance menu and the row menu open, the Delete key's question, a filter without a
// match, and an own app and a competitor without keywords, in the light and the dark scheme, into
// the build folder's gallery/ for people to look at. Nothing here compares pixels.
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/keywords/KeywordColumnHeader.h"
#include "OstrelApp/keywords/KeywordDeleteDialog.h"
#include "OstrelApp/keywords/KeywordRowDelegate.h"
#include "OstrelApp/keywords/KeywordScreen.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelApp/keywords/KeywordTable.h"
#include "OstrelApp/keywords/KeywordTableModel.h"
#include "OstrelApp/keywords/KeywordTopBar.h"
#include "OstrelApp/keywords/KpiRow.h"
#include "OstrelApp/keywords/VerdictPopover.h"
#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/shell/TranslationBackend.h"
#include "OstrelKit/engine/Preferences.h"
#include "tests/OstrelApp/keywords/KeywordScreenFixture.h"
#include "tests/OstrelApp/support/FocusCheck.h"
#include "tests/OstrelApp/support/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::app;
using namespace ostrel::app::test;

namespace {

// English glosses for the German keywords, answered at once.
class Glossary final : public TranslationBackend {
public:
    bool isAvailable() const override { return true; }
    std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration&) override
    {
        struct Session final : TranslationSession {
            void translate(const QStringList& texts, Completion done) override
            {
                static const QHash<QString, QString> words = {
                    {QStringLiteral("haushaltsbuch"), QStringLiteral("household book")},
                    {QStringLiteral("budget planer"), QStringLiteral("budget planner")},
                    {QStringLiteral("sparziel"), QStringLiteral("savings goal")},
                };
                QList<TranslationResponse> answers;
                for (const QString& text : texts)
                    answers.append({text, words.value(text, text)});
                done(answers);
            }
        };
        return std::make_unique<Session>();
    }
};

// Many more keywords beside the fixture's: rank histories with releases and a push inside them.
void seedMore(TestAppContext& app, const FinanceApp& f)
{
    KeywordSeeder s{app};
    const std::int64_t id = *f.app.id;
    const char* texts[] = {"budget tracker",
                           "monthly budget",
                           "spending tracker",
                           "expense report",
                           "family budget",
                           "debt payoff",
                           "net worth",
                           "budgeting app for couples",
                           "cash envelope",
                           "zero based budget",
                           "subscription tracker",
                           "tax deductions",
                           "paycheck planner",
                           "grocery budget",
                           "bill organizer",
                           "money tracker app",
                           "financial goals",
                           "allowance",
                           "side hustle income",
                           "emergency fund"};
    int n = 0;
    for (const char* text : texts) {
        ++n;
        const auto pop = n % 6 == 0 ? std::nullopt : std::optional<int>(1 + n % 5);
        const auto diff = n % 7 == 0 ? std::nullopt : std::optional<int>(1 + (n * 3) % 10);
        const auto rel = n % 3 == 0 ? std::nullopt : std::optional<int>(1 + (n * 2) % 5);
        const std::int64_t kw = s.keyword(id, text, "us", pop, diff, rel);
        std::vector<std::optional<int>> ranks;
        int rank = 5 + (n * 17) % 120;
        for (int i = 0; i < 12; ++i) {
            rank = std::max(1, rank + ((i + n) % 4 == 0 ? 9 : -4) * (n % 2 == 0 ? 1 : -1));
            ranks.push_back(rank > 200 || (n % 9 == 0 && i % 5 == 2) ? std::nullopt : std::optional<int>(rank));
        }
        if (n % 10 != 4)
            s.ranks(kw, id, ranks);
    }
    s.ranks(s.keyword(id, "sparziel", "de", 4, 3, 5), id, {40, 22, 18, 11, 9});
    s.version(id, "2.4", std::chrono::hours(20 * 8));
    s.version(id, "2.5", std::chrono::hours(20 * 3));
    s.push(id, std::chrono::hours(20 * 5 + 5));
}

class KeywordScreenGalleryTest : public QObject {
    Q_OBJECT
public:
    QDir out = galleryDirectory();

    void save(QWidget* window, const QString& name, const QString& scheme)
    {
        saveGalleryPicture(window, out, QStringLiteral("keywords-") + name, scheme);
    }

    QImage grab(QWidget* widget)
    {
        QApplication::processEvents();
        return widget->grab().toImage();
    }

    // The window with a popup drawn at `at` (window coordinates): a grab of the window leaves
    // popups out, and the offscreen screen is smaller than the window, so Qt moves them.
    void saveWithPopup(QWidget* window, QWidget* popup, QPoint at, const QString& name, const QString& scheme)
    {
        QImage image = grab(window);
        QPainter p(&image);
        p.drawPixmap(at, popup->grab());
        p.end();
        saveGalleryImage(image, {window, popup}, out, QStringLiteral("keywords-") + name, scheme);
    }

    // Paints the window, then waits until the trend cells on screen have read their series.
    bool settled(QWidget* window, KeywordTable* table)
    {
        grab(window);
        const KeywordTableModel* model = table->keywordModel();
        const int first = table->rowAt(0);
        int last = table->rowAt(table->viewport()->height() - 1);
        if (last < 0)
            last = model->rowCount() - 1;
        return first < 0 || QTest::qWaitFor([&] {
                   for (int row = first; row <= last; ++row) {
                       if (!model->rankSeries(model->advisorRow(row).id()))
                           return false;
                   }
                   return true;
               });
    }

private slots:
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void initTestCase() { QVERIFY(out.mkpath(QStringLiteral("."))); }

    void rendersTheKeywordScreen()
    {
        for (const QString& scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            TestAppContext app;
            app.preferences.setString(preference_key::appearanceOverride, scheme.toStdString());
            app.preferences.setBool(preference_key::onboardingComplete, true);
            Theme::instance().setAppearanceSource([scheme] { return scheme; });
            const FinanceApp f = seedFinanceApp(app);
            seedMore(app, f);
            const TrackedApp empty = app.addApp("Fresh Start", true, 5003);
            const TrackedApp quiet = app.addApp("Quiet Rival", false, 5004);

            Glossary glossary;
            MainWindow window(app.context());
            KeywordScreen* screen = KeywordScreen::install(window, &glossary);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.selectApp(f.app.id);
            QVERIFY(waitForLoad(screen->controller(), f.app));
            KeywordTable* table = screen->table();
            // Let the visible trend cells read their series.
            QVERIFY(settled(&window, table));
            save(&window, QStringLiteral("screen"), scheme);

            table->setHoveredRow(2);
            save(&window, QStringLiteral("hover"), scheme);
            table->setHoveredRow(std::nullopt);

            // The keyboard's row, as Tab and the arrows leave it.
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, Qt::Key_Down);
            QTest::keyClick(table, Qt::Key_Down);
            QCOMPARE(table->focusRow(), std::optional<int>(2));
            save(&window, QStringLiteral("focused-row"), scheme);
            table->clearFocus();

            // Each control of the screen that paints its own focus, holding it; one verdict chip
            // filters (filled).
            auto* chip = screen->findChild<QAbstractButton*>(QStringLiteral("chip-bid"));
            QVERIFY(chip);
            QTest::mouseClick(chip, Qt::LeftButton);
            QList<QWidget*> controls;
            for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)
                    && dynamic_cast<FocusRingOwner*>(button))
                    controls.append(button);
            }
            saveGalleryImage(focusPictures(&window, controls), {&window}, out, QStringLiteral("keywords-focus"),
                             scheme);
            QTest::mouseClick(chip, Qt::LeftButton);
            window.setFocus();

            table->setHoveredRow(2);
            VerdictPopover* popover = table->openVerdictPopover(2);
            QVERIFY(QTest::qWaitForWindowExposed(popover));
            // At the pill it opened from: under it, or above it where the window ends first (as
            // the popover does at the screen's edge).
            const QRect verdict = table->visualRect(screen->model()->index(2, int(KeywordColumn::verdict)));
            const QRect pill = KeywordRowDelegate::verdictPillRect(verdict, screen->model()->advisorRow(2))
                                   .toAlignedRect()
                                   .translated(table->viewport()->mapTo(&window, QPoint()));
            QPoint under(pill.center().x() - popover->width() / 2, pill.bottom() + 4);
            if (under.y() + popover->height() > window.height())
                under.setY(pill.top() - 4 - popover->height());
            under.setX(std::clamp(under.x(), 0, window.width() - popover->width()));
            saveWithPopup(&window, popover, under, QStringLiteral("popover"), scheme);
            popover->close();

            QMenu* relevance = table->openRelevanceMenu(5);
            QVERIFY(QTest::qWaitForWindowExposed(relevance));
            const QRect cell = table->visualRect(screen->model()->index(5, int(KeywordColumn::relevance)));
            saveWithPopup(&window, relevance, table->viewport()->mapTo(&window, cell.bottomLeft()),
                          QStringLiteral("relevance-menu"), scheme);
            relevance->close();

            table->setHoveredRow(3);
            QMenu* rowMenu = table->openContextMenu(3, table->viewport()->mapToGlobal(QPoint(200, 140)));
            QVERIFY(QTest::qWaitForWindowExposed(rowMenu));
            saveWithPopup(&window, rowMenu, table->viewport()->mapTo(&window, QPoint(200, 140)),
                          QStringLiteral("row-menu"), scheme);
            rowMenu->close();

            // The Delete key's question, over the window where it opens.
            table->setHoveredRow(std::nullopt);
            KeywordDeleteDialog* question = table->confirmDelete(3);
            QVERIFY(QTest::qWaitForWindowExposed(question));
            saveWithPopup(&window, question,
                          QPoint((window.width() - question->width()) / 2, (window.height() - question->height()) / 3),
                          QStringLiteral("delete-question"), scheme);
            question->reject();

            // Scrolled sideways to where a label runs under the pinned Verdict column: it ends in "…".
            {
                KeywordColumnHeader* header = table->columnHeader();
                QScrollBar* sideways = table->horizontalScrollBar();
                const auto coveredLabel = [&] {
                    for (int column = 0; column < kKeywordColumnCount; ++column) {
                        const QString shown = header->shownLabel(column).text;
                        if (!KeywordColumnHeader::isPinned(column) && shown.endsWith(QChar(0x2026)) && shown.size() > 3)
                            return true;
                    }
                    return false;
                };
                int x = 0;
                for (sideways->setValue(x); !coveredLabel() && x < sideways->maximum(); sideways->setValue(++x)) {
                }
                QVERIFY(coveredLabel());
                save(&window, QStringLiteral("label-under-verdict"), scheme);
                sideways->setValue(0);
            }

            // Sorted by value, scrolled to the right end, typing in the add bar.
            table->setHoveredRow(std::nullopt);
            screen->controller().cycleValueSort();
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
            screen->controller().setNewKeywords(QStringLiteral("budget calendar, bills"));
            QVERIFY(settled(&window, table));
            save(&window, QStringLiteral("sorted-scrolled"), scheme);
            table->horizontalScrollBar()->setValue(0);
            screen->controller().setNewKeywords(QString());
            screen->controller().cycleValueSort();
            screen->controller().cycleValueSort();

            // The second market, with its English glosses.
            screen->controller().setSelectedMarket("de");
            QTRY_VERIFY(!screen->state().translations.isEmpty());
            QVERIFY(settled(&window, table));
            save(&window, QStringLiteral("market-de"), scheme);

            // RevenueCat connected: revenue beside spend in the cards and the chart.
            screen->controller().setSelectedMarket("us");
            screen->controller().context().secrets->saveRevenueCatKey("sk_test");
            emit app.events.tessikRevenueCatProjectChanged();
            QTRY_VERIFY(screen->state().rcConnected);
            QVERIFY(settled(&window, table));
            save(&window, QStringLiteral("revenue"), scheme);

            // A filter that matches nothing.
            screen->controller().setSearch(QStringLiteral("zebra"));
            save(&window, QStringLiteral("no-match"), scheme);
            screen->controller().setSearch(QString());

            // A competitor: no verdicts.
            window.selectApp(f.competitor.id);
            QVERIFY(waitForLoad(screen->controller(), f.competitor));
            screen->controller().setSelectedMarket("us");
            QVERIFY(settled(&window, table));
            save(&window, QStringLiteral("competitor"), scheme);

            window.selectApp(empty.id);
            QVERIFY(waitForLoad(screen->controller(), empty));
            save(&window, QStringLiteral("empty-app"), scheme);
            // Looked at in Germany: the discovery's market is on its button.
            screen->controller().setSelectedMarket("de");
            window.selectApp(quiet.id);
            QVERIFY(waitForLoad(screen->controller(), quiet));
            save(&window, QStringLiteral("empty-competitor"), scheme);
        }
        Theme::instance().setAppearanceSource({});
    }
};

} // namespace

OSTREL_GALLERY_MAIN(KeywordScreenGalleryTest)

#include "KeywordScreenGalleryTest.moc"
