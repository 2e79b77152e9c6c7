#include "OstrelApp/onboarding/OnboardingParts.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr int kSymbolColumn = 24;
constexpr qreal kQuietFill = 0.06;
constexpr qreal kQuietRadius = 8;
constexpr int kLargeButtonHeight = 32;

// Return on a focused button presses it, as it presses the focused button of a dialog; the page's
// default button is for Return elsewhere on the page.
bool clickOnReturn(QAbstractButton* button, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    button->click();
    return true;
}

} // namespace

InfoRow::InfoRow(const QString& symbol, qreal symbolSize, Theme::Role tint, const QString& title, const QString& detail,
                 bool card, QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    setObjectName(QStringLiteral("infoRow"));
    setProperty("symbol", symbol);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* body = this;
    if (card) {
        auto* frame = new CardFrame(this);
        outer->addWidget(frame);
        body = frame;
        // The card widget is wider than its card by the shadow's room; the row's limit is the card's.
        const QMargins shadow = CardFrame::shadowMargins();
        setMaximumWidth(kMaxWidth + shadow.left() + shadow.right());
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    if (card)
        body->setLayout(row);
    else
        outer->addLayout(row);

    auto* icon = new SymbolLabel(symbol, symbolSize, tint, body);
    icon->setObjectName(QStringLiteral("infoSymbol"));
    icon->setFixedWidth(kSymbolColumn);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = makeLabel(title, uiFont(13, FontWeight::Semibold), Theme::Role::Primary, body);
    m_title->setObjectName(QStringLiteral("infoTitle"));
    texts->addWidget(m_title);
    m_detail = makeLabel(detail, uiFont(12), Theme::Role::Secondary, body);
    m_detail->setObjectName(QStringLiteral("infoDetail"));
    texts->addWidget(m_detail);
    row->addLayout(texts);
    row->addStretch(1);
}

QString InfoRow::title() const
{
    return m_title->text();
}

QString InfoRow::detail() const
{
    return m_detail->text();
}

TextButton::TextButton(const QString& text, const QFont& font, Theme::Role role, QWidget* parent)
    : QAbstractButton(parent), m_role(role)
{
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())) + 4);
}

void TextButton::paintEvent(QPaintEvent*)
{
    QColor ink = Theme::instance().color(m_role);
    if (isDown())
        ink = Theme::withOpacity(ink, 0.6);
    else if (underMouse())
        ink = Theme::instance().color(Theme::Role::Secondary);
    QPainter p(this);
    QFont face = font();
    face.setUnderline(hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange));
    p.setFont(face);
    p.setPen(ink);
    p.drawText(QRectF(rect()).adjusted(1, 0, -1, 0), Qt::AlignCenter, text());
}

void TextButton::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

QuietButton::QuietButton(const QString& text, int width, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(uiFont(13));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QSize QuietButton::sizeHint() const
{
    return QSize(width(), kLargeButtonHeight);
}

void QuietButton::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primaryFill(isDown() ? kQuietFill * 2 : underMouse() ? kQuietFill * 1.5 : kQuietFill));
    p.drawRoundedRect(QRectF(rect()), kQuietRadius, kQuietRadius);
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(Theme::withOpacity(theme.color(Theme::Role::Accent), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kQuietRadius - 1, kQuietRadius - 1);
    }
    p.setFont(font());
    p.setPen(theme.color(Theme::Role::Primary));
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

void QuietButton::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

RowList::RowList(int spacing, int leastInView, QWidget* parent) : QScrollArea(parent), m_leastInView(leastInView)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Rows that take the keyboard have the area scroll to them; the area itself takes none.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(spacing);
    setWidget(content);
    // The area fills its content's background when it takes it; the rows lie on what is behind.
    content->setAutoFillBackground(false);
}

QSize RowList::sizeHint() const
{
    const QSize content = widget()->sizeHint();
    return QSize(content.width() + 2 * frameWidth(), content.height() + 2 * frameWidth());
}

QSize RowList::minimumSizeHint() const
{
    const QMargins margins = m_rows->contentsMargins();
    int height = margins.top() + 2 * frameWidth();
    int shown = 0;
    for (int i = 0; i < m_rows->count() && shown < m_leastInView; ++i) {
        const QLayoutItem* item = m_rows->itemAt(i);
        if (item->isEmpty())
            continue;
        height += (shown > 0 ? m_rows->spacing() : 0) + item->sizeHint().height();
        ++shown;
    }
    return QSize(QScrollArea::minimumSizeHint().width(), height);
}

bool RowList::eventFilter(QObject* watched, QEvent* event)
{
    // Rows come and go (and show a turn after they are added) inside the scrolled content, whose
    // layout tells only the content; the layouts around the area have to hear of it too.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

ProminentButton* makeLargeButton(const QString& text, int width, QWidget* parent)
{
    auto* button = new ProminentButton(text, ProminentButton::Size::Regular, parent);
    // The style sheet's button height applies when the button is polished: polish first, so the
    // large size stays.
    button->ensurePolished();
    button->setFixedSize(width, kLargeButtonHeight);
    // Outside a dialog no button is anyone's default; the flow reads the mark, and a focused default
    // button takes Return itself.
    button->setDefault(true);
    return button;
}

QLayout* centredText(QLabel* label, int maxWidth)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setMaximumWidth(maxWidth);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(0);
    band->addWidget(label, 1);
    band->addStretch(0);
    return band;
}

} // namespace ostrel::app
