/*
 * A read-only popup that shows the figures behind a keyword's verdict. The constructor makes a
 * title row with the verdict's symbol and label, a divider, and one label pair for each entry of
 * lines(); setRow then fills the values by index. lines() must therefore return the same number of
 * entries in the same order every time. The popup deletes itself when it closes, and popUp places
 * it below its anchor, or above it when the space below runs out.
 */
#include "OstrelApp/keywords/VerdictPopover.h"

#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/design/VerdictStyle.h"
#include "OstrelApp/keywords/KeywordCells.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::app {

namespace {

constexpr int kPadding = 14;
constexpr int kSpacing = 8;
constexpr int kGap = 4; // between the row and the popup

// A thin rule across the popup.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Theme::instance().color(Theme::Role::Separator));
    }
};

} // namespace

std::vector<std::pair<QString, QString>> VerdictPopover::lines(const AdvisorRow& row)
{
    // A missing amount shows kDash and not a zero.
    const auto money = [](const std::optional<Decimal>& amount) { return amount ? moneyString(*amount) : kDash; };
    const KeywordRow& k = row.keyword;
    // Spend is always formatted, zero included, while revenue shows kDash unless it is above zero.
    // Installs are a plain number, and the rank gets a leading "#".
    return {
        {QStringLiteral("Organic rank"), k.latestRank ? QStringLiteral("#%1").arg(*k.latestRank) : kDash},
        {QStringLiteral("Spend (30d)"), moneyString(row.spend30d)},
        {QStringLiteral("Revenue (30d)"), row.revenue30d > Decimal() ? moneyString(row.revenue30d) : kDash},
        {QStringLiteral("ROAS"), row.roas ? ratioText(*row.roas) : kDash},
        {QStringLiteral("Installs (30d)"), QString::number(row.installs30d)},
        {QStringLiteral("Active exact ad"), row.hasActiveExactAd ? QStringLiteral("Yes") : QStringLiteral("No")},
        {QStringLiteral("Suggested bid"), money(row.suggestedBidMax)},
        {QStringLiteral("CPA"), money(row.cpa)},
    };
}

VerdictPopover::VerdictPopover(const AdvisorRow& row, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_keywordID(row.id())
{
    setObjectName(QStringLiteral("verdictPopover"));
    // The object is destroyed once the popup closes, so a pointer kept to it is no longer valid
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kWidth);
    const Theme& theme = Theme::instance();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    m_symbol = new SymbolLabel(QString(), 13, Theme::Role::Neutral, this);
    title->addWidget(m_symbol);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("verdictTitle"));
    m_titleLabel->setFont(uiFont(13, FontWeight::Semibold));
    title->addWidget(m_titleLabel);
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(new Divider(this));

    // The value labels start empty; setRow at the end of the constructor gives them their text.
    for (const auto& [name, value] : lines(row)) {
        auto* line = new QHBoxLayout;
        auto* left = new QLabel(name, this);
        left->setFont(uiFont(12));
        setTextColor(left, theme.color(Theme::Role::Secondary));
        auto* right = new QLabel(this);
        right->setObjectName(QStringLiteral("value"));
        right->setFont(uiFont(12, FontWeight::Medium));
        setTextColor(right, theme.color(Theme::Role::Primary));
        m_values.push_back(right);
        line->addWidget(left);
        line->addStretch(1);
        line->addWidget(right);
        column->addLayout(line);
    }
    setRow(row);
}

void VerdictPopover::setRow(const AdvisorRow& row)
{
    // A verdict with no style gets a neutral tint, an empty title and no symbol.
    const auto style = verdictStyle(key(row.verdict));
    const Theme::Role tint = style ? style->color : Theme::Role::Neutral;
    m_title = style ? style->label : QString();
    m_titleLabel->setText(m_title);
    setTextColor(m_titleLabel, Theme::instance().color(tint));
    m_symbol->setSymbol(style ? style->icon : QString());
    m_symbol->setColor(tint);
    const auto texts = lines(row);
    // Value labels and lines are matched by position, so texts[i] belongs to the i-th line the
    // constructor built.
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i]->setText(texts[i].second);
}

void VerdictPopover::popUp(const QRect& anchor)
{
    // Lays the popup out first so width() and height() are its real size.
    adjustSize();
    QPoint at(anchor.center().x() - width() / 2, anchor.bottom() + kGap);
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry();
        // Flips the popup above the anchor when it would run past the screen's bottom. With the
        // anchor's bottom at 900, a popup 200 high and the area ending at 1000, 904 + 200 goes
        // past 1000, so y becomes anchor.top() − 4 − 200.
        if (at.y() + height() > area.bottom())
            at.setY(anchor.top() - kGap - height());
        // std::max keeps the clamp's bounds in order on a screen narrower than the popup.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void VerdictPopover::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    // A square frame: the fill covers the whole rect, and the 1-pixel border is drawn half a pixel
    // in so it stays inside.
    p.fillRect(rect(), theme.color(Theme::Role::ControlBackground));
    p.setPen(QPen(theme.color(Theme::Role::Separator), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace ostrel::app
