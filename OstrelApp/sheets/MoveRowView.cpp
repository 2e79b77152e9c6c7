/*
 * Builds one row of the movement list from a KeywordMove and two optional notes, all fixed at
 * construction. The row holds an arrow, the keyword above a line with market, app name and notes,
 * then the rank text and a delta badge. deltaLabel and rankText are static, so their texts can be
 * checked without a widget. The widget draws only its own rounded background; every other part is
 * a child label placed by the row's QHBoxLayout.
 */
#include "OstrelApp/sheets/MoveRowView.h"

#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/sheets/DateText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// Corner radius and fill strength of the row background drawn in paintEvent.
constexpr qreal kRadius = 8;
constexpr qreal kFill = 0.03;
constexpr int kBadgeMinWidth = 58;

// rankSide(5) gives "#5", and an empty optional gives "unranked".
QString rankSide(const std::optional<int>& rank)
{
    return rank ? QStringLiteral("#") + QString::number(*rank) : QStringLiteral("unranked");
}

} // namespace

MoveRowView::MoveRowView(const KeywordMove& move, std::optional<QString> version, std::optional<QString> staleBaseline,
                         QWidget* parent)
    : QWidget(parent), m_move(move)
{
    setObjectName(QStringLiteral("moveRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A move of zero places counts as down, so it gets the loss tint and the down arrow.
    const bool up = isUp(move);
    // The arrow and the delta badge share this tint.
    const Theme::Role tint = up ? Theme::Role::Win : Theme::Role::Loss;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(10);

    auto* arrow
        = new SymbolLabel(up ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"), 11, tint, this);
    arrow->setObjectName(QStringLiteral("moveArrow"));
    arrow->setFixedSize(16, 16);
    row->addWidget(arrow, 0, Qt::AlignVCenter);

    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    auto* keyword = new ElidedLabel(QString::fromStdString(move.keyword), this);
    keyword->setObjectName(QStringLiteral("moveKeyword"));
    keyword->setFont(uiFont(13, FontWeight::Medium));
    setTone(keyword, Theme::Role::Primary);
    block->addWidget(keyword);

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // Storefront codes show in upper case; for example, "us" shows as "US".
    QLabel* market = makeLabel(QString::fromStdString(move.storefront).toUpper(), uiFont(10, FontWeight::Semibold),
                               Theme::Role::Tertiary, this);
    market->setObjectName(QStringLiteral("moveStorefront"));
    line->addWidget(market, 0, Qt::AlignVCenter);
    auto* app = new ElidedLabel(QString::fromStdString(move.appName), this);
    app->setObjectName(QStringLiteral("moveApp"));
    app->setFont(uiFont(10));
    setTone(app, Theme::Role::Tertiary);
    line->addWidget(app, 0, Qt::AlignVCenter);
    // The note shows only when the caller passes one; its tooltip names the date the move is
    // measured from.
    if (staleBaseline) {
        QLabel* stale = makeLabel(*staleBaseline, uiFont(10), Theme::Role::Tertiary, this);
        stale->setObjectName(QStringLiteral("moveStaleBaseline"));
        stale->setToolTip(QStringLiteral("Your last collection before this window was ")
                          + abbreviatedDate(move.previousAt) + QStringLiteral(", so the move is measured from there."));
        line->addWidget(stale, 0, Qt::AlignVCenter);
    }
    if (version) {
        // A version "2.3" shows as "v2.3".
        auto* badge = new CapsuleLabel(QStringLiteral("v") + *version, uiFont(10, FontWeight::Medium),
                                       Theme::Role::Accent, 0.12, QMargins(5, 1, 5, 1), this);
        badge->setObjectName(QStringLiteral("moveVersion"));
        badge->setToolTip(QStringLiteral("You shipped ") + *version
                          + QStringLiteral(" during this window, so the move may be the release."));
        line->addWidget(badge, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    block->addLayout(line);
    row->addLayout(block);
    // The space takes all the slack (the block's own stretch would move the ranks with each keyword).
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The spacer is the item just added, so count() - 1 gives it stretch 1 while the block keeps
    // 0.
    row->setStretch(row->count() - 1, 1);

    QLabel* ranks = makeLabel(rankText(move), uiFont(11), Theme::Role::Secondary, this);
    ranks->setObjectName(QStringLiteral("moveRanks"));
    row->addWidget(ranks, 0, Qt::AlignVCenter);

    // The badge keeps to the trailing edge of a fixed minimum width, so badges line up row to row.
    auto* badgeBox = new QWidget(this);
    badgeBox->setMinimumWidth(kBadgeMinWidth);
    auto* badgeRow = new QHBoxLayout(badgeBox);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addStretch(1);
    auto* delta = new CapsuleLabel(deltaLabel(move), uiFont(11, FontWeight::Semibold), tint, 0.12, QMargins(7, 3, 7, 3),
                                   badgeBox);
    delta->setObjectName(QStringLiteral("moveDelta"));
    badgeRow->addWidget(delta);
    row->addWidget(badgeBox, 0, Qt::AlignVCenter);

    // A scheme change repaints the background, whose fill colour is read from the theme on each
    // paint.
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QString MoveRowView::deltaLabel(const KeywordMove& move)
{
    // Appearing is tested before falling off, and either one wins over the place count.
    if (move.appeared())
        return QStringLiteral("new");
    if (move.fellOff())
        return QStringLiteral("off chart");
    const int gained = move.placesGained();
    // Only gains of one or more get a plus; 0 and losses print as QString::number gives them, for
    // example "-3".
    return gained >= 1 ? QStringLiteral("+") + QString::number(gained) : QString::number(gained);
}

QString MoveRowView::rankText(const KeywordMove& move)
{
    // Joins the two sides, each formatted by rankSide, with a right arrow.
    return rankSide(move.previousRank) + QStringLiteral(" \u2192 ") + rankSide(move.newRank);
}

void MoveRowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::instance().primaryFill(kFill));
    // The whole widget rect is filled with no outline, so the row reads as a lightly tinted card.
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

} // namespace ostrel::app
