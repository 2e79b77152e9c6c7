/*
 * Runs the strip at the bottom of the keyword screen that adds keywords, and keeps it in step with
 * KeywordScreenController both ways. Typing sends the text to the controller; Return or Add asks
 * it to add the keywords. When the controller reports a change to the new keywords or the market,
 * sync copies its state back into the field, enables or disables Add, and rewrites the market
 * label. The field has no frame of its own. The bar paints its own background and top divider,
 * and, while the field holds the focus, a rounded outline around the symbol and the field.
 */
#include "OstrelApp/keywords/KeywordAddBar.h"

#include "OstrelApp/design/FieldFocus.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Tint.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/KeywordEntry.h"
#include "OstrelApp/keywords/KeywordScreenController.h"
#include "OstrelKit/appstore/Storefronts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace ostrel::app {

namespace {

using Change = KeywordScreenController::Change;

// Opacity of the window-background fill behind the bar.
constexpr qreal kBarOpacity = 0.9;
// The focus outline around the field: this far out from its symbol and text, and in from the
// bar's top and bottom; the corners of a framed field.
constexpr qreal kOutlineLead = 7;
constexpr qreal kOutlineTrail = 4;
constexpr qreal kOutlineInset = 5;
constexpr qreal kOutlineRadius = 7;

} // namespace

KeywordAddBar::KeywordAddBar(KeywordScreenController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("addBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(8);

    m_symbol = new SymbolLabel(QStringLiteral("plus.magnifyingglass"), 13, Theme::Role::Tertiary, this);
    row->addWidget(m_symbol);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("newKeywords"));
    m_field->setPlaceholderText(QStringLiteral("Add keywords, comma-separated…"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    m_field->setFont(uiFont(13));
    row->addWidget(m_field, 1);

    m_market = new QLabel(this);
    m_market->setObjectName(QStringLiteral("addMarket"));
    m_market->setFont(uiFont(11, FontWeight::Medium));
    row->addWidget(m_market);

    m_add = new ProminentButton(QStringLiteral("Add"), ProminentButton::Size::Small, this);
    m_add->setObjectName(QStringLiteral("addKeywords"));
    m_add->setTint(Theme::Role::Accent);
    row->addWidget(m_add);

    // Every keystroke reaches the controller; the state it echoes back comes through stateChanged
    // into sync.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller.setNewKeywords(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_controller.addKeywords(); });
    connect(m_add, &QPushButton::clicked, this, [this] { m_controller.addKeywords(); });
    connect(&m_controller, &KeywordScreenController::stateChanged, this, [this](KeywordScreenController::Changes c) {
        // Only these two changes touch what the bar shows; other state updates leave the field
        // alone.
        if (c & (Change::newKeywords | Change::market))
            sync();
    });
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this] {
        // sync gives the market label its colour again, and update repaints the background and the
        // outline.
        sync();
        update();
    });
    // The field is bare on the bar: the bar draws the outline a framed field shows while it holds
    // the focus.
    onFieldFocus(m_field, [this](bool) { update(); });
    // Fills the field, button and market label from the controller's current state.
    sync();
}

std::optional<QRectF> KeywordAddBar::focusOutline() const
{
    if (!m_field->hasFocus())
        return std::nullopt;
    // QRect::right() is left + width - 1, hence the + 1. Example: symbol left 14, field right 299,
    // height 40 give an outline from (7, 5) to (304, 35).
    return QRectF(QPointF(m_symbol->geometry().left() - kOutlineLead, kOutlineInset),
                  QPointF(m_field->geometry().right() + 1 + kOutlineTrail, height() - kOutlineInset));
}

void KeywordAddBar::sync()
{
    const KeywordScreenState& state = m_controller.state();
    // setText only runs on a real difference, so the echo of what was just typed does not reset
    // the field.
    if (m_field->text() != state.newKeywords)
        m_field->setText(state.newKeywords);
    // Add is enabled only when canSubmitKeywords accepts the current text.
    m_add->setEnabled(canSubmitKeywords(state.newKeywords));
    const Storefront market = Storefronts::named(state.selectedMarket);
    // The flag, then the store code in upper case, so a code of "us" reads "US".
    m_market->setText(QStringLiteral("→ %1 %2").arg(QString::fromStdString(market.flag),
                                                    QString::fromStdString(market.code).toUpper()));
    m_market->setToolTip(QStringLiteral("New keywords are added to ") + QString::fromStdString(market.name));
    setTextColor(m_market, Theme::instance().color(Theme::Role::Tertiary));
}

void KeywordAddBar::paintEvent(QPaintEvent*)
{
    // The bar material: the window background, nearly opaque, with a divider along the top.
    const Theme& theme = Theme::instance();
    QPainter p(this);
    // The window background at 90% opacity, so content beneath shows faintly through the bar.
    p.fillRect(rect(), Theme::withOpacity(theme.color(Theme::Role::WindowBackground), kBarOpacity));
    p.fillRect(QRect(0, 0, width(), 1), theme.color(Theme::Role::Separator));
    if (const std::optional<QRectF> outline = focusOutline()) {
        // Inside its edge, as FilledBox strokes.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kFieldFocusOutline.fillColor(), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel, with the radius reduced to match, so the 1-pixel stroke falls
        // wholly inside the outline rect.
        p.drawRoundedRect(outline->adjusted(0.5, 0.5, -0.5, -0.5), kOutlineRadius - 0.5, kOutlineRadius - 0.5);
    }
}

} // namespace ostrel::app
