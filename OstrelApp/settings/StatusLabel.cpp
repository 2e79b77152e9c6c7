/*
 * Builds a status line: a fixed-width icon label holding the symbol pixmap and a wrapping text
 * label side by side, with stretches above and below so the pair sits vertically centred in its
 * row. Win and Loss roles also mark the widget with a success or error state. The pixmap is drawn
 * in the role's theme colour at the widget's device pixel ratio and redrawn on every scheme
 * change, while the text only changes through setText.
 */
#include "OstrelApp/settings/StatusLabel.h"

#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/FormStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kSymbol = 13;

} // namespace

StatusLabel::StatusLabel(const QString& symbol, Theme::Role role, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_role(role)
{
    setProperty("symbol", symbol);
    // The forms' lines in the win colour say something succeeded; those in the loss colour failed.
    if (role == Theme::Role::Win)
        markState(this, ShownState::success);
    else if (role == Theme::Role::Loss)
        markState(this, ShownState::error);
    // Centred as a block in whatever height the row gives it; the symbol stays on the first line.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    column->addLayout(row);
    column->addStretch(1);
    const QFont font = uiFont(12, FontWeight::Medium);
    m_icon = new QLabel(this);
    // Icon height is one line of the 12-point font and it is aligned to the top, so the symbol
    // stays level with the first line when the message wraps.
    m_icon->setFixedSize(int(kSymbol), int(std::ceil(QFontMetricsF(font).height())));
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = makeWrappedLabel(QString(), font, role, this);
    m_text->setObjectName(QStringLiteral("statusText"));
    // Expanding lets the message take the row's spare width, so it wraps only at the row's full
    // width.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_text, 1);
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &StatusLabel::applyColors);
}

StatusLabel* StatusLabel::error(QWidget* parent)
{
    return new StatusLabel(QStringLiteral("exclamationmark.triangle.fill"), Theme::Role::Loss, parent);
}

QString StatusLabel::text() const
{
    return m_text->text();
}

void StatusLabel::setText(const QString& text)
{
    m_text->setText(text);
}

void StatusLabel::applyColors()
{
    // Rendered at the device pixel ratio so the 13 px symbol stays sharp on high-density screens;
    // rerun on scheme change because the colour is read from the theme each time.
    m_icon->setPixmap(Symbol::pixmap(m_symbol, Theme::instance().color(m_role), kSymbol, devicePixelRatioF()));
}

} // namespace ostrel::app
