/*
 * Builds the row of four stat tiles (spend, revenue, installs, ROAS) and turns a KpiInput into
 * their values and tints. kpiTexts is a pure function, and apply() feeds its result into the
 * StatCards; apply() runs once at the end of the constructor and again on every setInput. Each
 * card is wrapped in a CardFrame. The revenue card instead sits inside a RevenueButton, so the
 * whole tile can be clicked while it offers "Connect", and such a click emits
 * connectRevenueRequested. resizeEvent places the four tiles by hand so that their shadow margins
 * can overlap.
 */
#include "OstrelApp/keywords/KpiRow.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/FocusRing.h"
#include "OstrelApp/design/MoneyString.h"
#include "OstrelApp/design/StatCard.h"
#include "OstrelApp/keywords/KeywordCells.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace ostrel::app {

namespace {

// Outer padding and the card-to-card gap in pixels. sizeHint and resizeEvent both use them, so the
// preferred size and the actual placement stay in step.
constexpr int kPadH = 16;
constexpr int kPadTop = 14;
constexpr int kPadBottom = 12;
constexpr int kGap = 12;

// Reparenting the card into the frame makes the frame own it, and zero margins make the frame
// exactly card-sized. The caller keeps the returned frame as the tile.
CardFrame* framed(StatCard* card, QWidget* parent)
{
    auto* frame = new CardFrame(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    card->setParent(frame);
    layout->addWidget(card);
    return frame;
}

} // namespace

QString roasString(const Decimal& revenue, const Decimal& spend, bool rcConnected)
{
    // The negated comparison sends both zero and negative spend to the dash, so the division below
    // only ever sees positive spend.
    if (!rcConnected || !(spend > Decimal()))
        return kDash;
    return ratioText(revenue / spend);
}

Theme::Role roasTint(const Decimal& revenue, const Decimal& spend, bool rcConnected)
{
    if (!rcConnected || !(spend > Decimal()))
        return Theme::Role::Primary;
    // Revenue equal to spend (exactly 1×) counts as a win; only strictly lower revenue is a loss.
    return revenue < spend ? Theme::Role::Loss : Theme::Role::Win;
}

KpiTexts kpiTexts(const KpiInput& input)
{
    KpiTexts texts;
    texts.spend = moneyString(input.totalSpend);
    // Only an own app without RevenueCat gets "Connect". Any other app without RevenueCat still
    // shows its revenue amount here.
    texts.revenueConnect = input.isMineApp && !input.rcConnected;
    if (texts.revenueConnect) {
        texts.revenue = QStringLiteral("Connect");
        texts.revenueTint = Theme::Role::Accent;
    } else {
        texts.revenue = moneyString(input.totalRevenue);
        // Zero or negative revenue stays Primary; only a positive amount is tinted as a win.
        texts.revenueTint = input.totalRevenue > Decimal() ? Theme::Role::Win : Theme::Role::Primary;
    }
    texts.installs = QString::number(input.totalInstalls);
    // ROAS follows rcConnected alone, not isMineApp. For example, revenue 30, spend 20 and
    // rcConnected false give "—" in Primary, even though the revenue tile shows an amount.
    texts.roas = roasString(input.totalRevenue, input.totalSpend, input.rcConnected);
    texts.roasTint = roasTint(input.totalRevenue, input.totalSpend, input.rcConnected);
    return texts;
}

// The revenue tile as a whole-card button: clickable only while it offers "Connect". Keyboard
// focus rings the card.
class KpiRow::RevenueButton : public QAbstractButton, public FocusRingOwner {
public:
    RevenueButton(StatCard* card, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("revenueTile"));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_frame = framed(card, this);
        // The frame ignores the mouse, so presses on the card reach this button instead of
        // stopping at the child.
        m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_frame);
        // Starts as a plain card; the KpiRow constructor's apply() then sets the real mode.
        setConnect(false);
    }

    bool offersConnect() const { return m_connect; }

    void setConnect(bool connect)
    {
        // Without "Connect" the tile is only a card: it takes no clicks and no focus.
        m_connect = connect;
        // While transparent for the mouse, the button lets presses pass on to the widget beneath
        // it, so a plain card never gets a mouse click.
        setAttribute(Qt::WA_TransparentForMouseEvents, !connect);
        setFocusPolicy(connect ? Qt::TabFocus : Qt::NoFocus);
        setCursor(connect ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setToolTip(connect
                       ? QStringLiteral("Connect RevenueCat in Settings. Paid App Store downloads are not included.")
                       : QString());
        setAccessibleName(connect ? QStringLiteral("Connect RevenueCat") : QString());
    }

    // Both hints come from the layout that holds the framed card, so the button is exactly as big
    // as the tile it wraps.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

    std::optional<FocusRing> focusRing() const override
    {
        if (!hasKeyboardFocus(this))
            return std::nullopt;
        // The ring colour is worked out over the card's fill, because the ring is drawn on the
        // card and not on this button.
        return focusRingOver(CardFrame::fill());
    }

protected:
    // Draws nothing; the framed card covers the whole button.
    void paintEvent(QPaintEvent*) override {}

    // The card lies over the button, so the card draws the ring.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        // The ring shows only when focusRing() reports keyboard focus, not for any other kind of
        // focus.
        m_frame->setFocusShown(focusRing().has_value());
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        m_frame->setFocusShown(false);
    }

private:
    // The revenue card's frame; it is a child of this button and draws the focus ring on its
    // behalf.
    CardFrame* m_frame;
    bool m_connect = false;
};

KpiRow::KpiRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kpiRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // All four cards start with an empty value; apply() at the end of the constructor fills them
    // in.
    m_spend = new StatCard(QStringLiteral("Spend 30d"), QString(), Theme::Role::Primary, QStringLiteral("creditcard"),
                           Theme::Role::Opportunity);
    m_spend->setObjectName(QStringLiteral("kpiSpend"));
    m_revenue = new StatCard(QStringLiteral("Revenue 30d"), QString(), Theme::Role::Primary,
                             QStringLiteral("dollarsign.circle"), Theme::Role::Win);
    m_revenue->setObjectName(QStringLiteral("kpiRevenue"));
    m_installs = new StatCard(QStringLiteral("Installs 30d"), QString(), Theme::Role::Primary,
                              QStringLiteral("arrow.down.app"), Theme::Role::Accent);
    m_installs->setObjectName(QStringLiteral("kpiInstalls"));
    m_roas = new StatCard(QStringLiteral("ROAS"), QString(), Theme::Role::Primary,
                          QStringLiteral("chart.line.uptrend.xyaxis"), Theme::Role::Caution);
    m_roas->setObjectName(QStringLiteral("kpiRoas"));

    // The button, not the revenue card, is the second tile. The order of m_tiles is the
    // left-to-right order that resizeEvent lays out: spend, revenue, installs, ROAS.
    m_revenueButton = new RevenueButton(m_revenue, this);
    m_tiles = {framed(m_spend, this), m_revenueButton, framed(m_installs, this), framed(m_roas, this)};
    // offersConnect is checked again at click time, so a clicked signal that arrives while the
    // tile is a plain card emits nothing.
    connect(m_revenueButton, &QAbstractButton::clicked, this, [this] {
        if (m_revenueButton->offersConnect())
            emit connectRevenueRequested();
    });

    apply();
}

// Tile hints include shadow room, which may spill into the padding and gaps, so it is subtracted.
// Width uses the widest minimum hint: for a tile width of 100 the result is 32 + 400 + 36 = 468.
QSize KpiRow::sizeHint() const
{
    const QMargins shadow = CardFrame::shadowMargins();
    int tileHeight = 0;
    int tileWidth = 0;
    for (const QWidget* tile : m_tiles) {
        tileHeight = std::max(tileHeight, tile->sizeHint().height() - shadow.top() - shadow.bottom());
        tileWidth = std::max(tileWidth, tile->minimumSizeHint().width() - shadow.left() - shadow.right());
    }
    return QSize(kPadH * 2 + 4 * tileWidth + 3 * kGap, kPadTop + tileHeight + kPadBottom);
}

QSize KpiRow::minimumSizeHint() const
{
    // Any width is accepted, since resizeEvent clamps the space for cards at zero. The height
    // stays the preferred one, matching the Fixed vertical policy.
    return QSize(0, sizeHint().height());
}

void KpiRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cards sit 12 apart edge to edge; their shadow room may overlap the neighbour's, which a box
    // layout cannot do.
    const QMargins shadow = CardFrame::shadowMargins();
    const int cards = int(m_tiles.size());
    const int available = std::max(0, width() - 2 * kPadH - (cards - 1) * kGap);
    const int cardHeight = std::max(0, height() - kPadTop - kPadBottom);
    int x = kPadH;
    for (int i = 0; i < cards; ++i) {
        // Cumulative integer division spreads the remainder so the widths sum exactly to the
        // available space. For example, available 435 gives 108, 109, 109, 109.
        const int cardWidth = available * (i + 1) / cards - available * i / cards;
        const QRect card(x, kPadTop, cardWidth, cardHeight);
        // Growing the rect by the shadow margins keeps the visible card on the computed rect.
        // Neighbouring tile rects may then overlap.
        m_tiles[std::size_t(i)]->setGeometry(card.marginsAdded(shadow));
        x += cardWidth + kGap;
    }
}

QAbstractButton* KpiRow::revenueButton() const
{
    return m_revenueButton;
}

bool KpiRow::offersRevenueConnect() const
{
    return m_revenueButton->offersConnect();
}

void KpiRow::setInput(const KpiInput& input)
{
    // There is no equality check, so every call rewrites all four cards.
    m_input = input;
    apply();
}

void KpiRow::apply()
{
    const KpiTexts texts = kpiTexts(m_input);
    m_spend->setValue(texts.spend);
    m_revenue->setValue(texts.revenue);
    m_revenue->setTint(texts.revenueTint);
    // setConnect runs on every apply, so the tile's clickability always matches whether the
    // revenue text is "Connect".
    m_revenueButton->setConnect(texts.revenueConnect);
    m_installs->setValue(texts.installs);
    m_roas->setValue(texts.roas);
    m_roas->setTint(texts.roasTint);
}

} // namespace ostrel::app
