// Renders every design component in the light and the dark scheme into the build folder's
// gallery/ for people to look at. Nothing here compares pixels.
#include "tests/OstrelApp/support/Gallery.h"
#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/design/AppAvatar.h"
#include "OstrelApp/design/AppIcon.h"
#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/HoverRow.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/RankSparkline.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/StatCard.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/design/VerdictPill.h"
#include "OstrelKit/base/MoneyText.h"
#include "tests/OstrelApp/support/FocusCheck.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <memory>

using namespace ostrel::app;
using namespace std::chrono_literals;

namespace {

// Answers at once with a made-up artwork, as a cache hit would.
class PictureLoader : public ImageLoader {
public:
    // Ignores both the URL and the context object: every request gets the same freshly painted 128
    // by 128 picture, and done runs before load returns, so the caller has the image within its
    // own call.
    void load(const QUrl&, QObject*, std::function<void(const QImage&)> done) override
    {
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs along the diagonal from the top-left corner to the bottom-right one,
        // so the two colour stops sit at opposite corners of the square.
        QLinearGradient g(0, 0, 128, 128);
        g.setColorAt(0, QColor(0xFF, 0xB3, 0x47));
        g.setColorAt(1, QColor(0xE8, 0x4A, 0x5F));
        p.fillRect(image.rect(), g);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // A white disc of radius 30, centred in the 128-pixel square, leaves a 34-pixel band of
        // gradient on each side, so the picture has a shape as well as a fill.
        p.drawEllipse(QPointF(64, 64), 30, 30);
        // The painter is ended before the image is handed on, so every stroke is already in the
        // image and nothing is still painting on it while done uses it.
        p.end();
        done(image);
    }
};

// The text colour is read from the theme once, when the label is made, so a caption shows the
// scheme that was current then; each scheme pass in the test builds new windows, so every caption
// matches the scheme of its picture.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(uiFont(10, FontWeight::Semibold, FontDesign::Default, 0.6));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::instance().color(Theme::Role::Tertiary));
    label->setPalette(p);
    return label;
}

// Sets only the name and the optional icon URL; every other field of the app keeps its default,
// and with no URL given iconURL stays empty.
ostrel::TrackedApp trackedApp(const char* name, std::optional<std::string> iconURL = std::nullopt)
{
    ostrel::TrackedApp app;
    app.name = name;
    app.iconURL = std::move(iconURL);
    return app;
}

// Lays out one rank sample an hour from a default time point, and places markers and pushes by
// their fraction of the span from the first sample to the last, not by clock time. Example: ten
// ranks span nine hours, so a marker at 0.3 falls 2.7 hours (2 h 42 min) after the first sample,
// and a push at 0.62 falls at 5.58 hours.
SparklineInput sparkline(std::vector<std::optional<int>> ranks, std::vector<double> markerAt = {},
                         std::vector<double> pushAt = {})
{
    struct Point {
        SparkTime fetchedAt;
        std::optional<int> rank;
    };
    const SparkTime t0{};
    std::vector<Point> series;
    for (std::size_t i = 0; i < ranks.size(); ++i)
        series.push_back({t0 + std::chrono::hours(i), ranks[i]});
    // Turns each fraction into f times the number of hour gaps, held as hours in a double, then
    // converts it to SparkTime's own duration type. With a single sample there are no gaps, so
    // every fraction lands on that sample's time.
    const auto at = [&](const std::vector<double>& fractions) {
        std::vector<SparkTime> dates;
        for (const double f : fractions)
            dates.push_back(t0 + std::chrono::duration_cast<SparkTime::duration>(
                                     std::chrono::duration<double, std::ratio<3600>>(f * double(ranks.size() - 1))));
        return dates;
    };
    return SparklineInput::fromSeries(series, at(markerAt), at(pushAt));
}

// Each page: a titled panel on the window backdrop.
using PageBuilder = std::function<void(QWidget* page, QVBoxLayout* column)>;

// Four stat cards side by side, each in its own CardFrame with a minimum width of 200.
QWidget* statCards(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both the right shadow margin of one card and the left one of the next lie between two card
    // bodies, so subtracting both leaves the painted cards 12 pixels apart. For example, with
    // margins of 4 on each side the layout spacing comes out at 4.
    layout->setSpacing(12 - CardFrame::shadowMargins().left() - CardFrame::shadowMargins().right());
    // Each card pairs a label and a value with a tint role, a symbol name and a chip role. Two
    // values come from parsed decimals through moneyText, one with one decimal place and one with
    // three; the other two are fixed text.
    const struct {
        const char* label;
        std::string value;
        Theme::Role tint;
        const char* icon;
        Theme::Role chip;
    } cards[] = {
        {"Spend", ostrel::moneyText(*ostrel::Decimal::parse("1234.5")), Theme::Role::Primary, "creditcard",
         Theme::Role::Opportunity},
        {"Revenue", ostrel::moneyText(*ostrel::Decimal::parse("4810.125")), Theme::Role::Win,
         "dollarsign.circle.fill", Theme::Role::Win},
        {"Installs", "1,118", Theme::Role::Primary, "arrow.down.app", Theme::Role::Accent},
        {"Need action", "12", Theme::Role::Caution, "exclamationmark.triangle.fill", Theme::Role::Caution},
    };
    for (const auto& c : cards) {
        auto* card = new CardFrame(row);
        auto* inner = new QVBoxLayout(card);
        // The inner layout copies the frame's contents margins, so the stat card sits inside the
        // margins the frame has set instead of reaching into them.
        inner->setContentsMargins(card->contentsMargins());
        inner->addWidget(new StatCard(QString::fromUtf8(c.label), QString::fromStdString(c.value), c.tint,
                                      QString::fromUtf8(c.icon), c.chip, card));
        card->setMinimumWidth(200);
        layout->addWidget(card);
    }
    return row;
}

// Makes one pill per verdict key in the list; the trailing stretch keeps the pills at their own
// width, packed to the left.
QWidget* verdictPills(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const char* key : {"cannibalization", "bid_opportunity", "losing_money", "money_pit", "overpaying",
                            "true_double_down", "ok", "collecting"})
        layout->addWidget(new VerdictPill(key, row));
    layout->addStretch(1);
    return row;
}

QWidget* iconsAndAvatars(QWidget* parent, std::shared_ptr<ImageLoader> loader)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The same app at 44 and at 22 pixels, then one with no icon URL at all, so the row shows both
    // a loaded picture and the case without one.
    layout->addWidget(new AppIcon(trackedApp("Sunset Photo", "https://example.com/icon.png"), 44, loader, row));
    layout->addWidget(new AppIcon(trackedApp("Sunset Photo", "https://example.com/icon.png"), 22, loader, row));
    layout->addWidget(new AppIcon(trackedApp("no icon url"), 44, loader, row));
    // Avatars at 36 pixels from names of different lengths and spacing, two of them given as UTF-8
    // escape bytes, plus an empty one; a last avatar at 18 pixels follows.
    for (const char* name : {"Tessik", "my cool app", "Habit Tracker Pro", "A", "abc", "hello world",
                             "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 sushi", "\xC3\xA9" "clair zen", ""})
        layout->addWidget(new AppAvatar(QString::fromUtf8(name), 36, row));
    layout->addWidget(new AppAvatar(QStringLiteral("Tiny Size"), 18, row));
    layout->addStretch(1);
    return row;
}

QWidget* brandMarks(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // Resources come from the test's app resource directory, and every Bundle here leaves its
    // second field empty.
    const ostrel::Bundle resources{ostrel::app::test::appResourcesDirectory().toStdString(), std::nullopt};
    layout->addWidget(new BrandMark(20, resources, row));
    layout->addWidget(new BrandMark(14, resources, row));
    layout->addWidget(new BrandMark(20, ostrel::Bundle{"/nonexistent", std::nullopt}, row)); // fallback
    layout->addStretch(1);
    return row;
}

// The basic controls in their states: each toggle size off and on, a disabled checked toggle, both
// spinner sizes, a default button, a plain one, a disabled one, and a field with placeholder text.
QWidget* controls(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const auto size : {ToggleSwitch::Size::Mini, ToggleSwitch::Size::Small}) {
        for (const bool on : {false, true}) {
            auto* toggle = new ToggleSwitch(size, row);
            toggle->setChecked(on);
            layout->addWidget(toggle);
        }
    }
    auto* disabled = new ToggleSwitch(ToggleSwitch::Size::Small, row);
    disabled->setChecked(true);
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(new Spinner(Spinner::Size::Small, row));
    layout->addWidget(new Spinner(Spinner::Size::Regular, row));
    auto* done = new QPushButton(QStringLiteral("Done"), row);
    done->setDefault(true);
    layout->addWidget(done);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), row);
    cancel->setAutoDefault(false);
    layout->addWidget(cancel);
    auto* off = new QPushButton(QStringLiteral("Disabled"), row);
    off->setEnabled(false);
    layout->addWidget(off);
    auto* field = new QLineEdit(row);
    field->setPlaceholderText(QStringLiteral("Add keywords, comma separated"));
    field->setMinimumWidth(220);
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

// Each case gets a row with its name, the sparkline at its own size hint, and the same input at a
// fixed 202 by 42, so both scales can be compared side by side.
QWidget* sparklines(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(18);
    layout->setVerticalSpacing(8);
    // The cases: a line that improves, with one marker at 0.3 and a push at 0.62 of its span; one
    // that worsens; gaps where no rank was recorded; a flat series; and a single sample.
    const std::vector<std::pair<QString, SparklineInput>> cases = {
        {QStringLiteral("improving, release and push"),
         sparkline({48, 44, 45, 39, 30, 31, 22, 18, 12, 9}, {0.3}, {0.62})},
        {QStringLiteral("worsening"), sparkline({5, 6, 6, 9, 14, 13, 20, 26})},
        {QStringLiteral("drops out of the top 200"), sparkline({150, 170, std::nullopt, std::nullopt, 160})},
        {QStringLiteral("flat"), sparkline({12, 12, 12})},
        {QStringLiteral("one sample"), sparkline({3})},
    };
    int row = 0;
    for (const auto& [name, input] : cases) {
        auto* label = new QLabel(name, grid);
        label->setFont(uiFont(11));
        layout->addWidget(label, row, 0);
        auto* small = new RankSparkline(grid);
        small->setInput(input);
        small->setFixedSize(small->sizeHint());
        layout->addWidget(small, row, 1);
        auto* large = new RankSparkline(grid);
        large->setInput(input);
        large->setFixedSize(202, 42);
        layout->addWidget(large, row, 2);
        ++row;
    }
    // The empty fourth column takes all the stretch, so the three filled columns keep their
    // natural width at the left.
    layout->setColumnStretch(3, 1);
    return grid;
}

// Shows every name Symbol lists, four to a row. Name i goes to row i / 4 and column i % 4, so the
// tenth name, i = 9, lands in row 2, column 1.
QWidget* symbols(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(6);
    const QStringList names = Symbol::names();
    // The ink is read once from the current scheme, so the pixmaps are drawn in that scheme's
    // primary colour; the symbol window is built anew for each scheme.
    const QColor ink = Theme::instance().color(Theme::Role::Primary);
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget(grid);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* glyph = new QLabel(cell);
        // Rendered at the grid's device pixel ratio, so the 16-pixel glyph is drawn at the
        // screen's real pixel density.
        glyph->setPixmap(Symbol::pixmap(names[i], ink, 16, grid->devicePixelRatioF()));
        glyph->setProperty("symbol", names[i]);
        h->addWidget(glyph);
        auto* label = new QLabel(names[i], cell);
        label->setFont(uiFont(10, FontWeight::Regular, FontDesign::Monospaced));
        h->addWidget(label);
        h->addStretch(1);
        layout->addWidget(cell, i / 4, i % 4);
    }
    return grid;
}

// Four specimen lines, each in its own size, weight and design from uiFont.
QWidget* typography(QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const struct {
        const char* text;
        qreal size;
        FontWeight weight;
        FontDesign design;
    } lines[] = {
        {"Keyword gap — 15 bold headline", 15, FontWeight::Bold, FontDesign::Rounded},
        {"Body text 13 regular: photo editor for iPhone", 13, FontWeight::Regular, FontDesign::Default},
        {"Figures 0123456789 · 1111 · 8888 · $1,234.50", 13, FontWeight::Semibold, FontDesign::Default},
        {"Mono 12: com.example.app  ABCD123456  v2.4.1", 12, FontWeight::Regular, FontDesign::Monospaced},
    };
    for (const auto& line : lines) {
        auto* label = new QLabel(QString::fromUtf8(line.text), column);
        label->setFont(uiFont(line.size, line.weight, line.design));
        layout->addWidget(label);
    }
    return column;
}

// One window of every component on the backdrop, the way a view would sit in the main window.
QWidget* galleryWindow(std::shared_ptr<ImageLoader> loader)
{
    // The window has no parent: the caller owns it, and the test wraps it in a unique_ptr.
    auto* window = new AmbientBackground;
    window->resize(1100, 760);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    // Adds a caption and then its content, so the sections stack in the order of the calls below.
    const auto section = [&](const QString& title, QWidget* content) {
        column->addWidget(caption(title, window));
        column->addWidget(content);
    };
    section(QStringLiteral("BRAND"), brandMarks(window));
    section(QStringLiteral("STAT CARDS"), statCards(window));
    section(QStringLiteral("VERDICTS"), verdictPills(window));
    section(QStringLiteral("APP ICONS AND AVATARS"), iconsAndAvatars(window, loader));
    section(QStringLiteral("CONTROLS"), controls(window));
    section(QStringLiteral("RANK SPARKLINES"), sparklines(window));
    section(QStringLiteral("TYPE"), typography(window));
    column->addStretch(1);
    return window;
}

// The controls that paint their own focus ring, beside a bordered button and a field.
QWidget* focusWindow(QList<QWidget*>& controls)
{
    auto* window = new AmbientBackground;
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    auto* large = new ProminentButton(QStringLiteral("Get started"), ProminentButton::Size::Regular, window);
    large->setFixedSize(200, 32);
    auto* small = new ProminentButton(QStringLiteral("Connect"), ProminentButton::Size::Small, window);
    small->setSymbol(QStringLiteral("link"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
    cancel->setAutoDefault(false);
    auto* on = new ToggleSwitch(ToggleSwitch::Size::Small, window);
    on->setChecked(true);
    auto* off = new ToggleSwitch(ToggleSwitch::Size::Small, window);
    auto* miniOn = new ToggleSwitch(ToggleSwitch::Size::Mini, window);
    miniOn->setChecked(true);
    auto* listRow = new HoverRow(8, window);
    auto* rowLayout = new QHBoxLayout(listRow);
    rowLayout->setContentsMargins(8, 6, 8, 6);
    rowLayout->addWidget(new QLabel(QStringLiteral("A list row"), listRow));
    listRow->setFixedWidth(160);
    auto* field = new QLineEdit(window);
    field->setPlaceholderText(QStringLiteral("A field"));
    controls = {large, small, cancel, on, off, miniOn, listRow, field};
    for (QWidget* control : controls)
        row->addWidget(control, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return window;
}

// The symbols get a window of their own, saved as a separate picture from the components.
QWidget* symbolWindow()
{
    auto* window = new AmbientBackground;
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(symbols(window));
    return window;
}

} // namespace

class GalleryTest : public QObject {
    Q_OBJECT
private slots:
    // Qt calls cleanup after each test function, so the pictures are checked once the test has
    // saved them, whether the test passed or failed.
    void cleanup() { ostrel::app::test::verifyGalleryPictures(); }
    void rendersEveryComponentInBothSchemes()
    {
        const QDir out = ostrel::app::test::galleryDirectory();
        // mkpath on "." creates the gallery directory itself, along with any missing parents, and
        // fails only if it cannot be created.
        QVERIFY(out.mkpath(QStringLiteral(".")));
        auto loader = std::make_shared<PictureLoader>();
        // One pass per scheme. The first string feeds the appearance source and the second names
        // the files; here they are the same for both schemes.
        for (const auto& [value, suffix] : {std::pair{"light", "light"}, std::pair{"dark", "dark"}}) {
            // The theme reads its scheme through this source. Everything below is built after the
            // switch, so widgets that read theme colours when they are made use the new scheme.
            Theme::instance().setAppearanceSource([v = QString::fromLatin1(value)] { return v; });
            // The pages live in an array of unique_ptrs, so both windows of one scheme are
            // destroyed at the end of its pass, before the next scheme is set.
            const std::pair<const char*, std::unique_ptr<QWidget>> pages[] = {
                {"components", std::unique_ptr<QWidget>(galleryWindow(loader))},
                {"symbols", std::unique_ptr<QWidget>(symbolWindow())},
            };
            for (const auto& [name, page] : pages) {
                page->show();
                // Waiting for exposure makes sure the window has been shown and laid out before it
                // is captured.
                QVERIFY(QTest::qWaitForWindowExposed(page.get()));
                ostrel::app::test::saveGalleryPicture(page.get(), out, QLatin1String(name), QLatin1String(suffix));
            }
            // Each control in turn with the keyboard's focus.
            QList<QWidget*> controls;
            const std::unique_ptr<QWidget> focus(focusWindow(controls));
            focus->show();
            // The window must be active, because Qt gives keyboard focus only to widgets of the
            // active window.
            QVERIFY(QTest::qWaitForWindowActive(focus.get()));
            // All the focus pictures of one scheme go into a single image named components-focus,
            // with the scheme as its suffix.
            ostrel::app::test::saveGalleryImage(ostrel::app::test::focusPictures(focus.get(), controls), {focus.get()},
                                                out, QStringLiteral("components-focus"), QLatin1String(suffix));
        }
        // Clears the source after both passes, so the scheme no longer comes from this test's
        // lambda.
        Theme::instance().setAppearanceSource({});
    }
};

OSTREL_GALLERY_MAIN(GalleryTest)

#include "GalleryTest.moc"
