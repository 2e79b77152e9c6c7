/*
 * Shows one capsule chip per market plus an add-market button, built from keyword counts and the
 * selected market. setMarkets ignores input identical to the current one; otherwise rebuild()
 * deletes the old chips and creates new ones in the order marketChipOrder gives. It inserts them
 * before the add button and stretch, puts them ahead of the add button in tab order, and refreshes
 * the add tooltip and the picker's current market. A chip click emits marketChosen with its code.
 * The add button opens the StorefrontPicker, and a pick there closes it and emits addMarketChosen.
 */
#include "OstrelApp/keywords/MarketBar.h"

#include "OstrelApp/design/FocusRing.h"
#include "OstrelApp/design/TabOrder.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelApp/keywords/KeywordScreenState.h"
#include "OstrelApp/keywords/StorefrontPicker.h"
#include "OstrelKit/appstore/Storefronts.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

// Gap between flag, code and count, plus the capsule padding. sizeHint and paintEvent both use
// them, so the measured width matches what is drawn.
constexpr qreal kSpacing = 5;
constexpr qreal kPadH = 9;
constexpr qreal kPadV = 4;

// Each font is built once, on first use, and shared by every chip.
const QFont& flagFont()
{
    static const QFont font = uiFont(11);
    return font;
}

const QFont& codeFont()
{
    static const QFont font = uiFont(11, FontWeight::Semibold);
    return font;
}

const QFont& countFont()
{
    static const QFont font = uiFont(10, FontWeight::Semibold);
    return font;
}

} // namespace

QString addMarketTooltip(int selectedCount)
{
    return QStringLiteral("Track your %1 keywords in another country").arg(selectedCount);
}

// One market: flag, upper-case code and keyword count on a capsule; accent while selected, ringed
// while the keyboard is on it.
class MarketBar::Chip : public QAbstractButton, public FocusRingOwner {
public:
    // Flag, name and displayed code come from the Storefront looked up by code. The object name
    // uses the code as passed in, and that name is what MarketBar::chip() matches on.
    Chip(const std::string& code, int count, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_sf(Storefronts::named(code)), m_count(count), m_selected(selected)
    {
        setObjectName(QStringLiteral("market-") + QString::fromStdString(code));
        setText(QString::fromStdString(m_sf.code).toUpper());
        setProperty("count", count);
        setProperty("selected", selected);
        setToolTip(QString::fromStdString(m_sf.name));
        setAccessibleName(QString::fromStdString(m_sf.name));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
        // Colours are read from the theme at paint time, so a scheme change only needs a repaint.
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

    QString flag() const { return QString::fromStdString(m_sf.flag); }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetricsF flag(flagFont()), code(codeFont()), count(countFont());
        // Width is pad + flag + gap + code + gap + count + pad. For example, advances of 14, 20
        // and 8 give 9+14+5+20+5+8+9 = 70, and ceil rounds up so no glyph is clipped.
        const qreal width = kPadH + flag.horizontalAdvance(this->flag()) + kSpacing + code.horizontalAdvance(text())
            + kSpacing + count.horizontalAdvance(countText()) + kPadH;
        const qreal height = kPadV + std::max({flag.height(), code.height(), count.height()}) + kPadV;
        return QSize(int(std::ceil(width)), int(std::ceil(height)));
    }

    // The minimum equals the preferred size, so the layout never squeezes a chip; chips past the
    // edge are cut off instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::optional<FocusRing> focusRing() const override
    {
        if (!hasKeyboardFocus(this))
            return std::nullopt;
        return focusRingOver(fill());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::instance();
        const QColor accent = theme.color(Theme::Role::Accent);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // A radius of half the height makes the ends fully round.
        const qreal radius = box.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(fill());
        p.drawRoundedRect(box, radius, radius);
        if (m_selected) {
            p.setPen(QPen(Theme::withOpacity(accent, 0.35), 1));
            p.setBrush(Qt::NoBrush);
            // Insetting by half a pixel keeps the 1-pixel border inside the widget instead of half
            // outside it.
            const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        }
        // The ring is painted over the fill and border but under the text.
        if (const auto ring = focusRing())
            paintFocusRing(p, box, radius, *ring, 1.5);

        const QColor ink = m_selected ? accent : theme.color(Theme::Role::Secondary);
        const QColor countInk = m_selected ? Theme::withOpacity(accent, 0.7)
                                           : Theme::withOpacity(theme.color(Theme::Role::Secondary), 0.6);
        qreal x = kPadH;
        const auto draw = [&](const QFont& font, const QColor& color, const QString& text) {
            const qreal w = QFontMetricsF(font).horizontalAdvance(text);
            p.setFont(font);
            p.setPen(color);
            // One extra pixel of width keeps fractional advances from clipping the last glyph. The
            // draw order flag, code, count matches sizeHint's sum.
            p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            x += w + kSpacing;
        };
        draw(flagFont(), ink, flag());
        draw(codeFont(), ink, text());
        draw(countFont(), countInk, countText());
    }

private:
    QString countText() const { return QString::number(m_count); }

    QColor fill() const
    {
        const Theme& theme = Theme::instance();
        QColor fill = m_selected ? Theme::withOpacity(theme.color(Theme::Role::Accent), 0.14) : theme.primaryFill(0.05);
        // Alpha is multiplied by 1.5 under the mouse and by 2 while pressed. For example, an alpha
        // of 0.14 becomes 0.21 or 0.28.
        if (isDown() || underMouse())
            fill.setAlphaF(fill.alphaF() * (isDown() ? 2.0f : 1.5f));
        return fill;
    }

    Storefront m_sf;
    int m_count;
    bool m_selected;
};

MarketBar::MarketBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("marketBar"));
    auto* row = new QHBoxLayout(this);
    // Side margins of 16 and 8 below; the chips and the add button are 6 apart.
    row->setContentsMargins(16, 0, 16, 8);
    row->setSpacing(6);
    // One line that never widens the screen: chips past the edge are cut off.
    row->setSizeConstraint(QLayout::SetNoConstraint);

    BarButton::Look addLook;
    addLook.symbol = QStringLiteral("plus");
    addLook.symbolSize = 11;
    addLook.font = uiFont(11, FontWeight::Semibold);
    addLook.padding = QMarginsF(8, 5, 8, 5);
    addLook.capsule = true;
    addLook.ink = [] { return Theme::instance().color(Theme::Role::Secondary); };
    addLook.fill = [] { return Theme::instance().primaryFill(0.05); };
    // Empty text, so the plus symbol is the whole face; the accessible name gives it a label.
    m_add = new BarButton(QString(), addLook, this);
    m_add->setObjectName(QStringLiteral("addMarket"));
    m_add->setAccessibleName(QStringLiteral("Add market"));
    row->addWidget(m_add, 0, Qt::AlignVCenter);
    // The stretch after the add button keeps everything left-aligned; rebuild() inserts chips at
    // indices ahead of both.
    row->addStretch(1);

    m_picker = new StorefrontPicker(this);
    m_picker->hide();
    connect(m_add, &QAbstractButton::clicked, this, &MarketBar::openPicker);
    // The picker closes before the signal goes out, so listeners already see it closed.
    connect(m_picker, &StorefrontPicker::picked, this, [this](const QString& code) {
        closePicker();
        emit addMarketChosen(code);
    });

    // The first build runs with empty counts and the default selection.
    rebuild();
}

void MarketBar::setMarkets(std::map<std::string, int> counts, std::string selectedMarket)
{
    // Skipping identical input avoids deleting and recreating chips, which would also drop the
    // focus on a chip.
    if (counts == m_counts && selectedMarket == m_selected)
        return;
    m_counts = std::move(counts);
    m_selected = std::move(selectedMarket);
    rebuild();
}

QWidget* MarketBar::chip(const std::string& code) const
{
    // Matches on the object name built from the code. A market without a chip gives nullptr.
    for (Chip* chip : m_chips)
        if (chip->objectName() == QStringLiteral("market-") + QString::fromStdString(code))
            return chip;
    return nullptr;
}

bool MarketBar::isPickerOpen() const
{
    return m_picker->isVisible();
}

void MarketBar::openPicker()
{
    // The current market is set before popping up, so the picker opens on the selected one. The
    // add button is the anchor.
    m_picker->setCurrent(m_selected);
    m_picker->popup(m_add);
}

void MarketBar::closePicker()
{
    m_picker->hide();
}

QSize MarketBar::minimumSizeHint() const
{
    // Zero width lets the bar shrink below its chips, in line with the SetNoConstraint layout.
    return QSize(0, QWidget::minimumSizeHint().height());
}

void MarketBar::rebuild()
{
    // The cast relies on the constructor having installed a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Later, not now: this may run inside a chip's own click.
    for (Chip* chip : m_chips) {
        row->removeWidget(chip);
        // Hidden at once so the old chip vanishes before its deferred deletion.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();

    m_order = marketChipOrder(m_counts, m_selected);
    int index = 0;
    for (const std::string& code : m_order) {
        const auto it = m_counts.find(code);
        // A market in the order with no entry in counts (such as the selected one) shows 0.
        auto* chip = new Chip(code, it == m_counts.end() ? 0 : it->second, code == m_selected, this);
        // Each new chip goes at the next index, so chips keep m_order's order and stay before the
        // add button and stretch.
        row->insertWidget(index++, chip, 0, Qt::AlignVCenter);
        const QString qcode = QString::fromStdString(code);
        // The code is captured by value, so the lambda stays valid for the life of the chip.
        connect(chip, &QAbstractButton::clicked, this, [this, qcode] { emit marketChosen(qcode); });
        m_chips.push_back(chip);
    }
    // Tab reaches the chips where they are, before the add button.
    placeBeforeInTabOrder(QList<QWidget*>(m_chips.begin(), m_chips.end()), m_add);
    const auto selected = m_counts.find(m_selected);
    // For example, counts {us: 12} with "de" selected give "Track your 0 keywords in another
    // country".
    m_add->setToolTip(addMarketTooltip(selected == m_counts.end() ? 0 : selected->second));
    // Updates the picker's current market even while the picker is closed.
    m_picker->setCurrent(m_selected);
}

} // namespace ostrel::app
