/*
 * A strip of filter chips, one for each verdict group that at least one keyword falls into, shown
 * in the table order of allVerdictChips. A click on a chip, or on "Clear filter", only emits
 * filterChosen with the new filter. Which chip is active, and whether "Clear filter" is shown,
 * change only when setFilter is called. setVerdicts rebuilds the chip buttons only when the groups
 * or their counts change. The strip is shown only when setMineApp(true) was given and there is at
 * least one chip.
 */
#include "OstrelApp/keywords/VerdictStrip.h"

#include "OstrelApp/design/FocusRing.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/TabOrder.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/BarButton.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kSymbol = 9;
constexpr qreal kSpacing = 5;
constexpr qreal kPadH = 9;
constexpr qreal kPadV = 4;

// Built once on first use and shared by sizeHint and paintEvent, so the text is measured and drawn
// in the same font.
const QFont& countFont()
{
    static const QFont font = uiFont(12, FontWeight::Semibold);
    return font;
}

const QFont& labelFont()
{
    static const QFont font = uiFont(11.5, FontWeight::Medium);
    return font;
}

} // namespace

const std::vector<VerdictChip>& allVerdictChips()
{
    // Each chip covers a set of verdicts, and several verdicts can fall into one chip. A verdict
    // that is in no chip's set is never counted or shown.
    static const std::vector<VerdictChip> chips = {
        {QStringLiteral("cannibal"),
         QStringLiteral("Cannibalizing"),
         QStringLiteral("arrow.triangle.branch"),
         Theme::Role::Caution,
         {Verdict::cannibalization}},
        {QStringLiteral("bid"),
         QStringLiteral("Bid opportunities"),
         QStringLiteral("target"),
         Theme::Role::Opportunity,
         {Verdict::bidOpportunity}},
        {QStringLiteral("losing"),
         QStringLiteral("Losing money"),
         QStringLiteral("flame.fill"),
         Theme::Role::Loss,
         {Verdict::losingMoney, Verdict::moneyPit, Verdict::overpaying}},
        {QStringLiteral("double"),
         QStringLiteral("Double down"),
         QStringLiteral("arrow.up.forward"),
         Theme::Role::Win,
         {Verdict::trueDoubleDown, Verdict::doubleDown}},
    };
    return chips;
}

std::vector<CountedVerdictChip> verdictChips(const std::vector<Verdict>& verdicts)
{
    std::vector<CountedVerdictChip> chips;
    for (const VerdictChip& chip : allVerdictChips()) {
        // Counts the keywords whose verdict falls in this chip's set. For [losingMoney, moneyPit,
        // bidOpportunity] this gives "bid" 1 and "losing" 2, in that order, and no chips for
        // "cannibal" or "double".
        const auto count
            = std::count_if(verdicts.begin(), verdicts.end(), [&](Verdict v) { return chip.verdicts.contains(v); });
        if (count > 0)
            chips.push_back({chip, int(count)});
    }
    return chips;
}

bool isChipActive(const VerdictFilter& filter, const VerdictChip& chip)
{
    // Active only when the filter equals the chip's whole set; a filter holding just part of the
    // set does not count.
    return filter && *filter == chip.verdicts;
}

VerdictFilter toggledVerdictFilter(const VerdictFilter& filter, const VerdictChip& chip)
{
    // A click on the active chip clears the filter. A click on any other chip replaces the filter
    // with its own set, so the user can switch chips without clearing first.
    if (isChipActive(filter, chip))
        return std::nullopt;
    return chip.verdicts;
}

// One chip: symbol, count and label on a capsule in the group's colour; filled while active.
// Keyboard focus rings it, in white once it is filled.
class VerdictStrip::ChipButton : public QAbstractButton, public FocusRingOwner {
public:
    ChipButton(const CountedVerdictChip& chip, QWidget* parent) : QAbstractButton(parent), m_chip(chip)
    {
        setObjectName(QStringLiteral("chip-") + chip.chip.id);
        setText(chip.chip.label);
        setProperty("symbol", chip.chip.icon);
        setProperty("count", chip.count);
        setAccessibleName(QStringLiteral("%1 %2").arg(chip.count).arg(chip.chip.label));
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab only; a mouse click does not move the focus to the chip.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
        m_activeLevel = new AnimatedValue(0, this);
        connect(m_activeLevel, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
        // The widget is not visible yet, so setActive jumps straight to level 0 and starts no
        // animation.
        setActive(false);
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

    const CountedVerdictChip& chip() const { return m_chip; }
    bool isActive() const { return m_active; }

    void setActive(bool active)
    {
        m_active = active;
        setToolTip(active ? QStringLiteral("Show all keywords") : QStringLiteral("Show only these keywords"));
        // A chip just made for a reload takes its look at once; a toggled one fills or empties.
        if (isVisible())
            m_activeLevel->animateTo(active ? 1 : 0, Motion::spring(0.2));
        else
            m_activeLevel->jumpTo(active ? 1 : 0);
        update();
    }

    QSize sizeHint() const override
    {
        // Padding, symbol, gap, count, gap, label and padding in a row; rounding up keeps the text
        // from being clipped at the right edge.
        const qreal width = kPadH + kSymbol + kSpacing + QFontMetricsF(countFont()).horizontalAdvance(countText())
            + kSpacing + QFontMetricsF(labelFont()).horizontalAdvance(text()) + kPadH;
        const qreal height
            = kPadV + std::max(QFontMetricsF(countFont()).height(), QFontMetricsF(labelFont()).height()) + kPadV;
        return QSize(int(std::ceil(width)), int(std::ceil(height)));
    }

    // The layout never makes the chip narrower than its content.
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::optional<FocusRing> focusRing() const override
    {
        if (!hasKeyboardFocus(this))
            return std::nullopt;
        // The ring switches to the style for a filled chip once the fill animation is halfway.
        return m_activeLevel->value() >= 0.5 ? focusRingOnFill(fill()) : focusRingOver(fill());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor color = Theme::instance().color(m_chip.chip.color);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const qreal radius = box.height() / 2;
        // 0: the outlined chip, 1: the filled one; in between while it toggles.
        const qreal level = m_activeLevel->value();
        p.setPen(Qt::NoPen);
        p.setBrush(fill());
        p.drawRoundedRect(box, radius, radius);
        // The thin outline fades as the fill grows, at opacity 0.25 × (1 − level): 0.25 when
        // empty, 0.1 at level 0.6, and none when fully filled.
        if (level < 1) {
            p.setPen(QPen(Theme::withOpacity(color, 0.25 * (1 - level)), 0.5));
            p.setBrush(Qt::NoBrush);
            const QRectF inner = box.adjusted(0.25, 0.25, -0.25, -0.25);
            p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        }
        if (const auto ring = focusRing())
            paintFocusRing(p, box, radius, *ring, 1.5);

        // The symbol and text go from the group's colour to white as the chip fills.
        const QColor ink = Motion::blend(color, Qt::white, level);
        qreal x = kPadH;
        Symbol::paint(p, QRectF(x, (height() - kSymbol) / 2, kSymbol, kSymbol), m_chip.chip.icon, ink);
        x += kSymbol + kSpacing;
        p.setPen(ink);
        p.setFont(countFont());
        const QString count = countText();
        const qreal countWidth = QFontMetricsF(countFont()).horizontalAdvance(count);
        // One pixel of slack keeps a fractional width from clipping the last digit.
        p.drawText(QRectF(x, 0, countWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, count);
        x += countWidth + kSpacing;
        p.setFont(labelFont());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString countText() const { return QString::number(m_chip.count); }

    QColor fill() const
    {
        const QColor color = Theme::instance().color(m_chip.chip.color);
        const qreal level = m_activeLevel->value();
        qreal idleOpacity = 0.13;
        // Hover (0.2) and press (0.3) raise the base opacity only on an inactive chip; an active
        // chip darkens instead while pressed.
        if (!m_active && (isDown() || underMouse()))
            idleOpacity = isDown() ? 0.3 : 0.2;
        // Moves from the base opacity to fully opaque as level goes from 0 to 1. With 0.13 at
        // level 0.5 this is 0.13 + 0.87 × 0.5 = 0.565.
        QColor fill = Theme::withOpacity(color, idleOpacity + (1 - idleOpacity) * level);
        if (m_active && isDown())
            fill = fill.darker(115);
        return fill;
    }

    CountedVerdictChip m_chip;
    bool m_active = false;
    AnimatedValue* m_activeLevel;
};

VerdictStrip::VerdictStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("verdictStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 10);
    row->setSpacing(8);
    m_actOn = new QLabel(QStringLiteral("ACT ON"), this);
    m_actOn->setObjectName(QStringLiteral("actOn"));
    m_actOn->setTextFormat(Qt::PlainText);
    m_actOn->setFont(uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.5));
    row->addWidget(m_actOn, 0, Qt::AlignVCenter);
    m_chipRow = new QWidget(this);
    auto* chipLayout = new QHBoxLayout(m_chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    row->addWidget(m_chipRow, 0, Qt::AlignVCenter);
    row->addStretch(1);

    BarButton::Look clearLook;
    clearLook.font = uiFont(11);
    clearLook.ink = [] { return Theme::instance().color(Theme::Role::Secondary); };
    clearLook.padding = QMarginsF(2, 2, 2, 2);
    m_clear = new BarButton(QStringLiteral("Clear filter"), clearLook, this);
    m_clear->setObjectName(QStringLiteral("clearFilter"));
    m_clear->hide();
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { emit filterChosen(std::nullopt); });

    const auto applyColors = [this] { setTextColor(m_actOn, Theme::instance().color(Theme::Role::Tertiary)); };
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, applyColors);
    // Hidden until setMineApp and setVerdicts bring both conditions of shouldShow together.
    setVisible(false);
}

void VerdictStrip::setVerdicts(std::vector<Verdict> verdicts)
{
    // An unchanged list does nothing, not even refreshActive.
    if (verdicts == m_verdicts)
        return;
    m_verdicts = std::move(verdicts);
    rebuild();
}

void VerdictStrip::setMineApp(bool isMineApp)
{
    m_isMine = isMineApp;
    // The chips are kept as they are, so turning this back on shows the last built chips again.
    setVisible(shouldShow());
}

void VerdictStrip::setFilter(VerdictFilter filter)
{
    m_filter = std::move(filter);
    refreshActive();
}

bool VerdictStrip::shouldShow() const
{
    return m_isMine && !m_chips.empty();
}

void VerdictStrip::rebuild()
{
    std::vector<CountedVerdictChip> chips = verdictChips(m_verdicts);
    // Only the ids and counts are compared, so a new verdict list with the same counts per group
    // keeps the existing buttons and their focus.
    const bool same = chips.size() == m_chips.size()
        && std::equal(chips.begin(), chips.end(), m_chips.begin(),
                      [](const auto& a, const auto& b) { return a.chip.id == b.chip.id && a.count == b.count; });
    if (!same) {
        m_chips = std::move(chips);
        // Later, not now: this may run inside a chip's own click.
        for (ChipButton* button : m_buttons) {
            m_chipRow->layout()->removeWidget(button);
            button->hide();
            button->deleteLater();
        }
        m_buttons.clear();
        for (const CountedVerdictChip& chip : m_chips) {
            auto* button = new ChipButton(chip, m_chipRow);
            m_chipRow->layout()->addWidget(button);
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { emit filterChosen(toggledVerdictFilter(m_filter, button->chip().chip)); });
            m_buttons.push_back(button);
        }
        // Tab reaches the chips where they are, before "Clear filter".
        placeBeforeInTabOrder(QList<QWidget*>(m_buttons.begin(), m_buttons.end()), m_clear);
    }
    // Runs even when the buttons were kept, so new chips take their active state from the current
    // filter.
    refreshActive();
    setVisible(shouldShow());
}

void VerdictStrip::refreshActive()
{
    for (ChipButton* button : m_buttons)
        button->setActive(isChipActive(m_filter, button->chip().chip));
    // A filter that matches no chip's set still shows "Clear filter", with no chip active.
    m_clear->setVisible(m_filter.has_value());
}

} // namespace ostrel::app
