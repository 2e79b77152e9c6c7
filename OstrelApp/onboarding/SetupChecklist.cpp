/*
 * Draws a one-row strip of capsule-shaped steps, then a stretch, then a close button. Three steps
 * mirror `MainWindow::SetupProgress`. The fourth step reflects two connection flags, read in the
 * background from the secret store. Every input (a new progress, a changed dismissal preference, a
 * connection answer, a new parent) funnels into `refresh()`. `refresh()` ticks the steps and
 * decides whether the strip is shown at all. Clicks on two of the steps leave as signals for the
 * window to act on.
 */
#include "OstrelApp/onboarding/SetupChecklist.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/SecretStore.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>
#include <exception>

namespace ostrel::app {

namespace {

// Glyph edge in pixels. `sizeHint` and `paintEvent` both use it, so the measured width and the
// drawn layout stay equal.
constexpr qreal kStepSymbol = 10;
constexpr int kStepSpacing = 5;
constexpr qreal kPadH = 8;
constexpr qreal kPadV = 3.5;
// Fractions passed to `Theme::primaryFill`. A done step gets the lighter fill, and the strip
// background reuses the done value.
constexpr qreal kDoneFill = 0.03;
constexpr qreal kOpenFill = 0.05;
constexpr qreal kStripFill = 0.03;
constexpr qreal kStripLine = 0.06;
constexpr qreal kCloseSymbol = 9;

// `sizeHint` and `paintEvent` both call this, so each measures and draws with the same font for a
// given state.
QFont stepFont(bool done)
{
    QFont font = uiFont(11.5, FontWeight::Medium);
    font.setStrikeOut(done);
    return font;
}

QString keyText(std::string_view key)
{
    // Passes the size explicitly, so the conversion never depends on the view's data ending in a
    // terminator.
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

// The close button: a small bold cross in the tertiary colour, ringed while the keyboard is on it.
class CloseButton : public QAbstractButton, public FocusRingOwner {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("hideSetupChecklist"));
        setProperty("symbol", QStringLiteral("xmark"));
        setToolTip(QStringLiteral("Hide setup checklist"));
        setAccessibleName(QStringLiteral("Hide setup checklist"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(16, 16);
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

    // The button has no fill of its own, so the ring is worked out against the strip's background
    // colour.
    std::optional<FocusRing> focusRing() const override
    {
        if (!hasKeyboardFocus(this))
            return std::nullopt;
        return focusRingOver(Theme::instance().primaryFill(kStripFill));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (const auto ring = focusRing())
            paintFocusRing(p, QRectF(rect()), width() / 2.0, *ring, 1.5);
        const QColor ink = isDown() ? theme.color(Theme::Role::Secondary) : theme.color(Theme::Role::Tertiary);
        const QRectF box((width() - kCloseSymbol) / 2, (height() - kCloseSymbol) / 2, kCloseSymbol, kCloseSymbol);
        // The font has one weight; a second pass a hair to the side makes the cross bold.
        Symbol::paint(p, box, QStringLiteral("xmark"), ink);
        Symbol::paint(p, box.translated(0.4, 0), QStringLiteral("xmark"), ink);
    }
};

} // namespace

SetupChecklist::Step::Step(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    // `setDone` later rewrites this property to `shownSymbol()`, so it always names the glyph on
    // screen.
    setProperty("symbol", symbol);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Colours are looked up at paint time, so a scheme switch only needs a repaint.
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

void SetupChecklist::Step::setDone(bool done)
{
    m_done = done;
    // A done step cannot be clicked.
    setEnabled(!done);
    setCursor(done ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setProperty("symbol", shownSymbol());
    // `sizeHint` is computed from `stepFont(m_done)`, so the layout is asked to measure the step
    // again.
    updateGeometry();
    update();
}

QString SetupChecklist::Step::shownSymbol() const
{
    return m_done ? QStringLiteral("checkmark.circle.fill") : m_symbol;
}

QSize SetupChecklist::Step::sizeHint() const
{
    const QFontMetricsF metrics(stepFont(m_done));
    // Worked example, with the title advancing 80 px: 8 + 10 + 5 + 80 + 8 = 111. With a font
    // height of 13.8, the height is 3.5 + 13.8 + 3.5 = 20.8, and `ceil` makes it 21.
    const qreal width = kPadH + kStepSymbol + kStepSpacing + metrics.horizontalAdvance(text()) + kPadH;
    const qreal height = kPadV + std::max(metrics.height(), kStepSymbol) + kPadV;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QColor SetupChecklist::Step::fill() const
{
    qreal fill = m_done ? kDoneFill : kOpenFill;
    // Only an open step darkens while pressed, from 0.05 to 0.10. A done step is disabled and
    // keeps 0.03.
    if (!m_done && isDown())
        fill *= 2;
    return Theme::instance().primaryFill(fill);
}

std::optional<FocusRing> SetupChecklist::Step::focusRing() const
{
    // The ring marks keyboard focus only, not the focus a window hands its first control.
    if (!hasKeyboardFocus(this))
        return std::nullopt;
    return focusRingOver(fill());
}

void SetupChecklist::Step::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box(rect());
    p.setBrush(fill());
    // A corner radius of half the height turns the rounded rect into a capsule.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (const auto ring = focusRing())
        paintFocusRing(p, box, box.height() / 2, *ring, 1.5);

    const QColor symbolInk = theme.color(m_done ? Theme::Role::Win : Theme::Role::Accent);
    // The glyph sits at the left padding and is centred vertically. For a 21 px step, its top is
    // (21 − 10) / 2 = 5.5.
    const QRectF glyph(kPadH, (box.height() - kStepSymbol) / 2, kStepSymbol, kStepSymbol);
    Symbol::paint(p, glyph, shownSymbol(), symbolInk);
    p.setFont(stepFont(m_done));
    // The strike-through line takes the text's colour: secondary when done.
    p.setPen(theme.color(m_done ? Theme::Role::Secondary : Theme::Role::Primary));
    // The text starts where `sizeHint` reserved room for it: 8 + 10 + 5 = 23 px from the left
    // edge.
    const qreal x = glyph.right() + kStepSpacing;
    p.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SetupChecklist::SetupChecklist(const AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("setupChecklistStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 7, 16, 7);
    row->setSpacing(8);

    auto* caption = makeLabel(QStringLiteral("SET UP"), uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.5),
                              Theme::Role::Tertiary, this);
    caption->setObjectName(QStringLiteral("setUpCaption"));
    // Capitals sit high in their line box; one point down centres them on the capsules.
    caption->setContentsMargins(0, 1, 0, 0);
    row->addWidget(caption, 0, Qt::AlignVCenter);

    m_myApp = new Step(QStringLiteral("Your app"), QStringLiteral("app.badge.checkmark"), this);
    m_myApp->setObjectName(QStringLiteral("yourApp"));
    m_keywords = new Step(QStringLiteral("Keywords"), QStringLiteral("text.magnifyingglass"), this);
    m_keywords->setObjectName(QStringLiteral("keywords"));
    m_competitor = new Step(QStringLiteral("Add a competitor"), QStringLiteral("person.2"), this);
    m_competitor->setObjectName(QStringLiteral("addCompetitor"));
    m_connect = new Step(QStringLiteral("Connect Apple Ads"), QStringLiteral("link"), this);
    m_connect->setObjectName(QStringLiteral("connect"));
    // The steps are added left to right in this order.
    for (Step* step : {m_myApp, m_keywords, m_competitor, m_connect})
        row->addWidget(step, 0, Qt::AlignVCenter);
    // "Your app" and "Keywords" have no action of their own.
    connect(m_competitor, &QAbstractButton::clicked, this, &SetupChecklist::addCompetitorRequested);
    connect(m_connect, &QAbstractButton::clicked, this, &SetupChecklist::openSettingsRequested);
    row->addStretch(1);

    auto* close = new CloseButton(this);
    row->addWidget(close, 0, Qt::AlignVCenter);
    connect(close, &QAbstractButton::clicked, this,
            [this] { m_context.preferences->setBool(preference_key::setupChecklistDismissed, true); });

    connect(m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        // Other preference keys leave the strip as it is.
        if (key == keyText(preference_key::setupChecklistDismissed))
            refresh();
    });
    // The desktop's stand-in for "the application became active".
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
    });
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));

    // This first refresh runs before any connection answer, so the connect step stays hidden. The
    // strip shows only if a data step is still open.
    refresh();
    // Starts the first connection read when the strip is built. Later reads come from
    // `applicationActivated`.
    readConnections();
}

void SetupChecklist::setProgress(const MainWindow::SetupProgress& progress)
{
    m_progress = progress;
    refresh();
}

void SetupChecklist::applicationActivated()
{
    // Only a strip on screen listens: while it draws nothing, the flags stay as they were.
    if (isVisible())
        readConnections();
}

void SetupChecklist::readConnections()
{
    struct Connections {
        bool asa = false;
        bool revenueCat = false;
    };
    // The strip keeps showing what it last knew until the answer.
    const std::uint64_t read = ++m_read;
    runInBackground(
        this,
        [secrets = m_context.secrets] {
            // A load that throws counts as not connected, the same as one that returns nothing.
            const auto connected = [](const auto& load) {
                try {
                    return load().has_value();
                } catch (const std::exception&) {
                    return false;
                }
            };
            return Connections{connected([&] { return secrets->loadCredentials(); }),
                               connected([&] { return secrets->loadRevenueCatKey(); })};
        },
        [this, read](Connections found) {
            // A later read has the newer answer.
            if (read != m_read)
                return;
            m_asaConnected = found.asa;
            m_rcConnected = found.revenueCat;
            // From here on, `isShown` and `refresh` judge by the real flags instead of treating
            // the connections as done.
            m_connectionsKnown = true;
            refresh();
            // Emitted only for the newest read, after the strip has been refreshed.
            emit connectionsRead();
        });
}

bool SetupChecklist::isDismissed() const
{
    return m_context.preferences->boolValue(preference_key::setupChecklistDismissed, false);
}

bool SetupChecklist::isShown() const
{
    // Worked example: with all three data steps done and no answer yet, `connectionsDone` is true
    // and the strip stays hidden. Once the answer says only one connection exists,
    // `connectionsDone` becomes false and the strip shows.
    const bool dataDone = m_progress.hasMyApp && m_progress.hasKeywords && m_progress.hasCompetitor;
    const bool connectionsDone = !m_connectionsKnown || (m_asaConnected && m_rcConnected);
    return !isDismissed() && !(dataDone && connectionsDone);
}

SetupChecklist::Step* SetupChecklist::step(const QString& objectName) const
{
    return findChild<Step*>(objectName);
}

void SetupChecklist::refresh()
{
    m_myApp->setDone(m_progress.hasMyApp);
    m_keywords->setDone(m_progress.hasKeywords);
    m_competitor->setDone(m_progress.hasCompetitor);
    // One connection at a time: Apple Ads first; none until the keyring has answered.
    m_connect->setVisible(m_connectionsKnown && !(m_asaConnected && m_rcConnected));
    // Worked example: with `m_asaConnected` true and `m_rcConnected` false, the step reads
    // "Connect RevenueCat".
    m_connect->setText(m_asaConnected ? QStringLiteral("Connect RevenueCat") : QStringLiteral("Connect Apple Ads"));
    m_connect->updateGeometry();
    // `hide()` also empties the strip's place in the layout, so a finished or dismissed strip
    // takes no room.
    if (!isShown())
        hide();
    else if (parentWidget())
        show(); // without a parent it would open as a window of its own; placing it shows it
}

bool SetupChecklist::event(QEvent* event)
{
    // A strip built without a parent cannot show itself in `refresh()`. Placing it into the window
    // raises this event, and the refresh then shows it if there is still something to do.
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QWidget::event(event);
}

void SetupChecklist::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.fillRect(rect(), theme.primaryFill(kStripFill));
    // A one-pixel line along the bottom edge divides the strip from what lies below it.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.primaryFill(kStripLine));
}

} // namespace ostrel::app
