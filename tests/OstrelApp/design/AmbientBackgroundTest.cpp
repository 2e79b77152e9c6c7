#include "OstrelApp/design/AmbientBackground.h"
#include "OstrelApp/design/Theme.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

using ostrel::app::AmbientBackground;
using ostrel::app::AmbientCanvas;
using ostrel::app::Theme;
using Scheme = Theme::Scheme;
using Role = Theme::Role;

Q_DECLARE_METATYPE(Theme::Scheme)

namespace {

// The glows as the look describes them: colour, strength × k, diameter, blur, offset from the
// centre (y down). Written out here rather than taken from the code, so a glow moved, cut short or
// recoloured shows.
struct GlowSpec {
    Role role;
    double strength;
    double diameter;
    double blur;
    QPointF offset;
};
constexpr GlowSpec kSpec[] = {
    {Role::Accent, 1.0, 500, 120, {-260, -240}},
    {Role::Opportunity, 0.9, 420, 120, {320, -260}},
    {Role::Caution, 0.55, 460, 130, {-300, 320}},
};

// The backdrop's colour at `p` (from its centre): each glow full out to r − b, then a smooth step
// down to nothing at r + b, laid over the window colour in turn.
QColor expectedColour(Scheme scheme, QPointF p)
{
    const double k = scheme == Scheme::Dark ? 0.16 : 0.05;
    const QColor window = Theme::color(Role::WindowBackground, scheme);
    double r = window.redF(), g = window.greenF(), b = window.blueF();
    for (const GlowSpec& glow : kSpec) {
        const double outer = glow.diameter / 2 + glow.blur;
        const double inner = (glow.diameter / 2 - glow.blur) / outer;
        const QPointF d = p - glow.offset;
        const double t = std::hypot(d.x(), d.y()) / outer;
        if (t >= 1)
            continue;
        const double u = std::clamp((t - inner) / (1 - inner), 0.0, 1.0);
        const QColor c = Theme::color(glow.role, scheme);
        const double a = c.alphaF() * k * glow.strength * (1 - u * u * (3 - 2 * u));
        r = c.redF() * a + r * (1 - a);
        g = c.greenF() * a + g * (1 - a);
        b = c.blueF() * a + b * (1 - a);
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The mean of a 4 × 4 block around `at`: dithering spreads a level over the block.
QColor blockMean(const QImage& image, QPoint at)
{
    double r = 0, g = 0, b = 0;
    for (int y = at.y() - 2; y < at.y() + 2; ++y)
        for (int x = at.x() - 2; x < at.x() + 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
        }
    return QColor::fromRgbF(float(r / 16), float(g / 16), float(b / 16));
}

QImage picture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void useScheme(Scheme scheme)
{
    Theme::instance().setAppearanceSource(
        [scheme] { return scheme == Scheme::Dark ? QStringLiteral("dark") : QStringLiteral("light"); });
}

} // namespace

class AmbientBackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheGlowsAroundTheCentreAtEverySize_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<QSize>("size");
        // Smaller than the glows (cut at the edges), odd sizes (a centre between pixels), and
        // larger than they reach (window colour beyond).
        for (const auto& [scheme, name] : {std::pair{Scheme::Light, "light"}, std::pair{Scheme::Dark, "dark"}}) {
            for (const QSize size : {QSize(420, 300), QSize(1101, 701), QSize(1440, 900), QSize(2560, 1440)})
                QTest::addRow("%s %dx%d", name, size.width(), size.height()) << scheme << size;
        }
    }

    void showsTheGlowsAroundTheCentreAtEverySize()
    {
        QFETCH(Scheme, scheme);
        QFETCH(QSize, size);
        useScheme(scheme);
        AmbientBackground backdrop;
        backdrop.resize(size);
        const QImage image = picture(backdrop);
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);

        // Each glow's middle, its fall-off in four directions, between glows and the far corners.
        QList<QPointF> samples = {{0, 0}, {0, 500}, {600, 300}, {-900, -700}, {1200, 650}, {-1250, 700}};
        for (const GlowSpec& glow : kSpec) {
            const double r = glow.diameter / 2;
            for (const double reach : {0.0, r - glow.blur, r, r + glow.blur / 2, r + glow.blur - 10})
                for (const QPointF direction : {QPointF(1, 0), QPointF(0, 1), QPointF(-0.6, -0.8), QPointF(0.8, -0.6)})
                    samples << glow.offset + direction * reach;
        }
        int checked = 0;
        for (const QPointF& sample : samples) {
            const QPoint at = (centre + sample).toPoint();
            if (at.x() < 2 || at.y() < 2 || at.x() > size.width() - 3 || at.y() > size.height() - 3)
                continue;
            const QColor want = expectedColour(scheme, sample);
            const QColor got = blockMean(image, at);
            const double off = std::max({std::abs(got.redF() - want.redF()), std::abs(got.greenF() - want.greenF()),
                                         std::abs(got.blueF() - want.blueF())})
                * 255;
            QVERIFY2(off <= 1.5,
                     qPrintable(QStringLiteral("at (%1, %2) from the centre: got %3, want %4")
                                    .arg(sample.x())
                                    .arg(sample.y())
                                    .arg(got.name(), want.name())));
            ++checked;
        }
        QVERIFY(checked > 0);
        // Beyond the glows: the window colour itself, every pixel.
        const QRgb window = Theme::color(Role::WindowBackground, scheme).rgb();
        for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)}) {
            if ((QPointF(corner) - centre).manhattanLength() > 1500)
                QCOMPARE(image.pixel(corner), window);
        }
    }

    // The dark glows fall off by a few levels of 8 bits over a hundred pixels or more: drawn
    // without dithering they show as rings, wide steps of one level each.
    void fallOffsShowNoRings()
    {
        useScheme(Scheme::Dark);
        AmbientBackground backdrop;
        backdrop.resize(1440, 900);
        const QImage image = picture(backdrop);
        const QPoint glow = QPoint(720, 450) + kSpec[0].offset.toPoint();
        // Along the indigo glow's fall-off, left from its full-strength disc: the longest run of
        // one colour.
        int longest = 0, run = 0;
        QRgb previous = 0;
        for (int x = glow.x() - 140; x > glow.x() - 360; --x) {
            const QRgb c = image.pixel(x, glow.y());
            run = c == previous ? run + 1 : 1;
            previous = c;
            longest = std::max(longest, run);
        }
        QVERIFY2(longest < 12, qPrintable(QStringLiteral("a band %1 pixels wide").arg(longest)));
    }

    // One canvas serves every backdrop: a resize, a second backdrop (the first run's cover over the
    // main window) or a paint renders nothing again; another scheme renders once.
    void rendersOncePerSchemeNotPerResizeOrBackdrop()
    {
        useScheme(Scheme::Light);
        AmbientBackground window;
        AmbientBackground cover(&window);
        window.resize(1440, 900);
        picture(window);
        const auto canvas = AmbientCanvas::shared();
        const int before = canvas->renders();
        for (const QSize size : {QSize(1441, 901), QSize(1600, 1000), QSize(900, 640), QSize(2560, 1440)}) {
            window.resize(size);
            cover.setGeometry(window.rect());
            picture(window);
            picture(cover);
        }
        AmbientBackground another;
        another.resize(700, 500);
        picture(another);
        QCOMPARE(canvas->renders(), before);

        useScheme(Scheme::Dark);
        const QImage dark = picture(window);
        QCOMPARE(canvas->renders(), before + 1);
        QCOMPARE(dark.pixel(0, 0), Theme::color(Role::WindowBackground, Scheme::Dark).rgb());
        picture(cover);
        picture(another);
        QCOMPARE(canvas->renders(), before + 1);
    }

    // Nothing of the canvas outlives the last backdrop, a render under way included: what lived on
    // to the program's exit could be painting while the application dismantles what it paints with.
    void theCanvasGoesWithTheLastBackdrop()
    {
        std::weak_ptr<AmbientCanvas> held;
        {
            AmbientBackground first;
            held = AmbientCanvas::shared();
            {
                AmbientBackground second;
                QCOMPARE(AmbientCanvas::shared(), held.lock());
            }
            QVERIFY(!held.expired());
            // A render still on its way when the last backdrop goes.
            held.lock()->prepare(Scheme::Dark, 3);
        }
        QVERIFY(held.expired());
    }

    void cleanupTestCase() { useScheme(Scheme::Light); }
};

QTEST_MAIN(AmbientBackgroundTest)
#include "AmbientBackgroundTest.moc"
