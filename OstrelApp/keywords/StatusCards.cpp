/*
 * statusCards() turns connection flags and optional error texts into at most two notices: one
 * about Apple Ads and one about revenue. StatusCards shows them in a pool of two Card widgets that
 * the constructor creates hidden. setCards copies each content into the widget at the same index
 * and then reapplies the current limit. setShownCount sets that limit, and shownCount() is the
 * least of the limit, the contents and the widgets. cardsHeight lets a caller measure the first
 * cards at a given width, and the RevenueCat card's button forwards its click as
 * connectRevenueRequested.
 */
#include "OstrelApp/keywords/StatusCards.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/BarButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

// Side and corner radius of the symbol tile, and the symbol's size, in pixels.
constexpr int kTileSide = 30;
constexpr qreal kTileRadius = 8;
constexpr qreal kTileSymbol = 13;

// The card's coloured symbol tile.
class SymbolTile : public QWidget {
public:
    explicit SymbolTile(QWidget* parent) : QWidget(parent)
    {
        // A fixed square; it repaints on scheme change because the tint is resolved at paint time.
        setFixedSize(kTileSide, kTileSide);
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

    void set(const QString& symbol, Theme::Role tint)
    {
        m_symbol = symbol;
        m_tint = tint;
        setProperty("symbol", symbol);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor color = Theme::instance().color(m_tint);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(color, 0.13));
        // The background is the tint colour at 13% opacity behind the symbol drawn in the full
        // colour.
        p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        // Centres the symbol: (30 − 13) / 2 = 8.5 on each axis.
        const QRectF box((width() - kTileSymbol) / 2, (height() - kTileSymbol) / 2, kTileSymbol, kTileSymbol);
        Symbol::paint(p, box, m_symbol, color);
    }

private:
    QString m_symbol;
    Theme::Role m_tint = Theme::Role::Neutral;
};

} // namespace

QString connectRevenueCatTooltip()
{
    return QStringLiteral("Settings \u203A RevenueCat \u2014 paste a v2 secret API key (sk_\u2026)");
}

std::vector<StatusCardContent> statusCards(bool asaConnected, bool rcConnected,
                                           const std::optional<std::string>& asaError,
                                           const std::optional<std::string>& revenueError)
{
    std::vector<StatusCardContent> cards;
    // For each service an error takes precedence over the connection state. Apple Ads with no
    // error and no connection adds no card, and RevenueCat connected without error adds none, so
    // all flags fine yields an empty list.
    if (asaError) {
        cards.push_back({QStringLiteral("asa"), QStringLiteral("exclamationmark.triangle.fill"), Theme::Role::Caution,
                         QStringLiteral("Apple Ads collection failed"), QString::fromStdString(*asaError), false});
    } else if (asaConnected) {
        cards.push_back({QStringLiteral("asa"), QStringLiteral("chart.line.uptrend.xyaxis"), Theme::Role::Opportunity,
                         QStringLiteral("Apple Ads connected"),
                         QStringLiteral("No spend in the last 30 days. The graph fills in as Apple serves ads."),
                         false});
    }
    if (revenueError) {
        cards.push_back({QStringLiteral("revenue"), QStringLiteral("exclamationmark.triangle.fill"),
                         Theme::Role::Caution, QStringLiteral("Revenue collection failed"),
                         QString::fromStdString(*revenueError), false});
    } else if (!rcConnected) {
        cards.push_back({QStringLiteral("revenue"), QStringLiteral("dollarsign.circle"), Theme::Role::Win,
                         QStringLiteral("RevenueCat not connected"),
                         QStringLiteral("Revenue, ROAS, and revenue-aware verdicts stay empty until a v2 secret key is "
                                        "saved. RevenueCat does not include paid App Store downloads."),
                         true});
    }
    return cards;
}

// One status card: symbol tile, title, wrapping body and, for RevenueCat, the connect button.
class StatusCards::Card : public QWidget {
public:
    explicit Card(StatusCards* owner) : QWidget(owner)
    {
        const QMargins shadow = CardFrame::shadowMargins();
        auto* outer = new QVBoxLayout(this);
        // Side margins of 16 minus the shadow put the visible card edge 16 pixels in. The bottom
        // is clamped at 0 so a shadow deeper than 12 cannot give a negative margin.
        outer->setContentsMargins(16 - shadow.left(), 0, 16 - shadow.right(), std::max(0, 12 - shadow.bottom()));
        auto* frame = new CardFrame(this);
        outer->addWidget(frame);

        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(10);
        m_tile = new SymbolTile(frame);
        row->addWidget(m_tile, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        m_title = new QLabel(frame);
        m_title->setObjectName(QStringLiteral("title"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(uiFont(13, FontWeight::Semibold));
        column->addWidget(m_title);
        m_body = new QLabel(frame);
        m_body->setObjectName(QStringLiteral("body"));
        m_body->setTextFormat(Qt::PlainText);
        m_body->setWordWrap(true);
        m_body->setFont(uiFont(12));
        column->addWidget(m_body);
        BarButton::Look look;
        look.font = uiFont(12, FontWeight::Medium);
        look.padding = QMarginsF(0, 2, 0, 2);
        look.ink = [] { return Theme::instance().color(Theme::Role::Accent); };
        m_connect = new BarButton(QStringLiteral("Connect RevenueCat in Settings"), look, frame);
        m_connect->setObjectName(QStringLiteral("connectRevenueCat"));
        m_connect->setToolTip(connectRevenueCatTooltip());
        column->addWidget(m_connect, 0, Qt::AlignLeft);
        column->addStretch(1);
        row->addLayout(column, 1);
        // The click is forwarded straight to the owner's signal.
        connect(m_connect, &QAbstractButton::clicked, owner, &StatusCards::connectRevenueRequested);

        applyColors();
        // Text colours are reapplied whenever the scheme changes.
        connect(&Theme::instance(), &Theme::schemeChanged, this, [this] { applyColors(); });
    }

    void set(const StatusCardContent& content)
    {
        setObjectName(QStringLiteral("statusCard-") + content.id);
        m_tile->set(content.symbol, content.tint);
        m_title->setText(content.title);
        m_body->setText(content.body);
        // Only content that asks for the connect button shows it.
        m_connect->setVisible(content.connectButton);
    }

private:
    void applyColors()
    {
        const Theme& theme = Theme::instance();
        setTextColor(m_title, theme.color(Theme::Role::Primary));
        setTextColor(m_body, theme.color(Theme::Role::Secondary));
    }

    SymbolTile* m_tile;
    QLabel* m_title;
    QLabel* m_body;
    BarButton* m_connect;
};

StatusCards::StatusCards(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusCards"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Two widgets, matching the most statusCards() returns. Contents beyond the widgets are
    // ignored by every loop below.
    for (int i = 0; i < 2; ++i) {
        auto* card = new Card(this);
        card->hide();
        column->addWidget(card);
        m_widgets.push_back(card);
    }
}

void StatusCards::setCards(const std::vector<StatusCardContent>& cards)
{
    m_cards = cards;
    // Widgets beyond the new contents keep their old text, but setShownCount hides them.
    for (std::size_t i = 0; i < m_widgets.size() && i < m_cards.size(); ++i)
        m_widgets[i]->set(m_cards[i]);
    // The existing limit is reapplied against the new contents.
    setShownCount(m_limit);
}

void StatusCards::setShownCount(std::size_t count)
{
    m_limit = count;
    const std::size_t shown = shownCount();
    for (std::size_t i = 0; i < m_widgets.size(); ++i)
        m_widgets[i]->setVisible(i < shown);
}

std::size_t StatusCards::shownCount() const
{
    return std::min({m_limit, m_cards.size(), m_widgets.size()});
}

int StatusCards::cardsHeight(std::size_t count, int width) const
{
    int height = 0;
    // Sums heightForWidth for the first count cards whether or not they are visible. A count
    // beyond the contents or widgets is cut short.
    for (std::size_t i = 0; i < count && i < m_cards.size() && i < m_widgets.size(); ++i)
        height += m_widgets[i]->heightForWidth(width);
    return height;
}

QWidget* StatusCards::card(const QString& id) const
{
    // Only shown cards are searched, so a hidden card's id returns nullptr.
    for (std::size_t i = 0; i < shownCount(); ++i)
        if (m_cards[i].id == id)
            return m_widgets[i];
    return nullptr;
}

} // namespace ostrel::app
