#include "OstrelApp/keywords/KeywordTopBar.h"

#include "OstrelApp/design/Command.h"
#include "OstrelApp/design/FieldFocus.h"
#include "OstrelApp/design/FilledBox.h"

#include "OstrelApp/design/ElidedLabel.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/keywords/BarButton.h"
#include "OstrelKit/appstore/Storefronts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kControlRadius = 8;
constexpr qreal kControlFill = 0.05;
constexpr qreal kControlStroke = 0.07;
constexpr int kFilterWidth = 150;
constexpr qreal kRefreshSide = 28;
// The title block's share of the row it asks for, and the least it gives way to (the app's name
// and its count line elided) before the sheet buttons give up their titles.
constexpr int kTitleRoom = 160;
constexpr int kTitleMinimum = 80;

// The look of the bar's outlined controls (refresh, the sheet buttons).
BarButton::Look controlLook(const QString& symbol)
{
    BarButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 12;
    look.font = uiFont(12, FontWeight::Medium);
    look.padding = QMarginsF(10, 6, 10, 6);
    look.radius = kControlRadius;
    look.ink = [] { return Theme::instance().color(Theme::Role::Primary); };
    look.fill = [] { return Theme::instance().primaryFill(kControlFill); };
    look.stroke = [] { return Theme::instance().primaryFill(kControlStroke); };
    return look;
}

struct SheetButtonLayout {
    KeywordSheet sheet;
    const char* objectName;
    const char* title;
    const char* symbol;
    const char* tooltip;
};

constexpr SheetButtonLayout kSheetButtons[] = {
    {KeywordSheet::reviews, "reviews", "Reviews", "star.bubble",
     "Recent App Store reviews across the countries you track"},
    {KeywordSheet::gap, "gap", "Gap", "square.stack.3d.up", "Keywords competitors rank for that you don't track"},
    {KeywordSheet::metadata, "metadata", "Metadata", "square.and.pencil",
     "Draft title, subtitle, and keyword field with live coverage of your tracked keywords"},
    {KeywordSheet::productPages, "pages", "Pages", "rectangle.on.rectangle",
     "Custom product pages: which keywords deserve one, and what's assigned where"},
};

QLabel* makeBadge(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* badge = new QLabel(text, parent);
    badge->setObjectName(objectName);
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(uiFont(11));
    badge->hide();
    return badge;
}

} // namespace

QString keywordCountLine(int count, const std::string& market)
{
    return QStringLiteral("%1 keywords \u00B7 %2")
        .arg(count)
        .arg(QString::fromStdString(Storefronts::named(market).name));
}

std::optional<QString> rankFailureBadge(const std::optional<CollectionSummary>& summary)
{
    if (!summary || summary->failed <= 0)
        return std::nullopt;
    return QStringLiteral("%1 failed").arg(summary->failed);
}

QString rankFailureTooltip(std::int64_t failed)
{
    return QStringLiteral("iTunes search failed for %1 keyword%2. They retry each hour, or click refresh.")
        .arg(failed)
        .arg(failed == 1 ? QString() : QStringLiteral("s"));
}

QString plainTooltip(const std::string& text)
{
    const QString plain = QString::fromStdString(text);
    // Qt shows a tooltip as rich text whenever it looks like markup; such a text goes in escaped.
    return Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal) : plain;
}

KeywordTopBar::KeywordTopBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keywordTopBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 14, 4);
    row->setSpacing(10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title = new ElidedLabel(QStringLiteral("Keywords"), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(uiFont(15, FontWeight::Bold));
    titles->addWidget(m_title);
    m_countLine = new ElidedLabel(keywordCountLine(0, "us"), this);
    m_countLine->setObjectName(QStringLiteral("countLine"));
    m_countLine->setFont(uiFont(11));
    titles->addWidget(m_countLine);
    // The title block takes the free width, which keeps everything after it at the trailing edge.
    row->addLayout(titles, 1);
    // The bar decides its own minimum (see minimumSizeHint), so the screen can be narrower than
    // every button at full length.
    row->setSizeConstraint(QLayout::SetNoConstraint);

    m_rankBadge = makeBadge(QStringLiteral("rankFailureBadge"), QString(), this);
    m_asaBadge = makeBadge(QStringLiteral("asaBadge"), QStringLiteral("Ads"), this);
    m_revenueBadge = makeBadge(QStringLiteral("revenueBadge"), QStringLiteral("Revenue"), this);
    for (QLabel* badge : {m_rankBadge, m_asaBadge, m_revenueBadge})
        row->addWidget(badge, 0, Qt::AlignVCenter);

    // The rounded well behind the filter field: the same fill and hairline as the bar's buttons.
    auto* well = new FilledBox(Tint{Theme::Role::Primary, kControlFill}, Tint{Theme::Role::Primary, kControlStroke},
                               this, kControlRadius);
    well->setObjectName(QStringLiteral("filterField"));
    m_filterWell = well;
    auto* wellRow = new QHBoxLayout(well);
    wellRow->setContentsMargins(9, 6, 9, 6);
    wellRow->setSpacing(6);
    wellRow->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 11, Theme::Role::Tertiary, well), 0,
                       Qt::AlignVCenter);
    m_filter = new QLineEdit(well);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter keywords"));
    m_filter->setAccessibleName(QStringLiteral("Filter keywords"));
    m_filter->setFrame(false);
    m_filter->setFont(uiFont(12));
    m_filter->setFixedWidth(kFilterWidth);
    // The well draws the field's frame; the line edit itself is bare.
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    wellRow->addWidget(m_filter, 0, Qt::AlignVCenter);
    BarButton::Look clearLook;
    clearLook.symbol = QStringLiteral("xmark.circle.fill");
    clearLook.symbolSize = 11;
    clearLook.font = uiFont(11);
    clearLook.ink = [] { return Theme::instance().color(Theme::Role::Tertiary); };
    m_clear = new BarButton(QString(), clearLook, well);
    m_clear->setObjectName(QStringLiteral("clearFilter"));
    m_clear->setAccessibleName(QStringLiteral("Clear filter"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->hide();
    wellRow->addWidget(m_clear, 0, Qt::AlignVCenter);
    row->addWidget(well, 0, Qt::AlignVCenter);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        emit searchChanged(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_filter->clear(); });
    // The well is the field the user sees: its hairline turns to the accent outline with the focus.
    outlineWhileFocused(m_filterWell, m_filter, Tint{Theme::Role::Primary, kControlStroke});

    BarButton::Look refreshLook = controlLook(QStringLiteral("arrow.clockwise"));
    refreshLook.fixedSize = QSizeF(kRefreshSide, kRefreshSide);
    m_refresh = new BarButton(QString(), refreshLook, this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    // The button, Ctrl+R and the menu item are one action, so they share its guard.
    m_refreshAction = addCommand(this, QStringLiteral("Refresh Now"), QStringLiteral("refreshNow"),
                                 QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_refreshAction, &QAction::triggered, this, &KeywordTopBar::refreshRequested);
    m_refresh->setToolTip(withShortcut(QStringLiteral("Refresh ranks and Apple Ads"), m_refreshAction));
    m_spinner = new Spinner(Spinner::Size::Small, m_refresh);
    m_spinner->setObjectName(QStringLiteral("refreshSpinner"));
    m_spinner->move(int((kRefreshSide - m_spinner->width()) / 2), int((kRefreshSide - m_spinner->height()) / 2));
    m_spinner->hide();
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    connect(m_refresh, &QAbstractButton::clicked, m_refreshAction, &QAction::trigger);

    for (const SheetButtonLayout& entry : kSheetButtons) {
        auto* button
            = new BarButton(QString::fromUtf8(entry.title), controlLook(QString::fromUtf8(entry.symbol)), this);
        button->setObjectName(QString::fromUtf8(entry.objectName));
        button->setToolTip(QString::fromUtf8(entry.tooltip));
        row->addWidget(button, 0, Qt::AlignVCenter);
        const Sheet sheet = entry.sheet;
        connect(button, &QAbstractButton::clicked, this, [this, sheet] { emit sheetRequested(sheet); });
        m_sheetButtons[sheet] = button;
    }

    BarButton::Look addLook;
    addLook.symbol = QStringLiteral("plus");
    addLook.symbolSize = 12;
    addLook.font = uiFont(12, FontWeight::Semibold);
    addLook.padding = QMarginsF(11, 6, 11, 6);
    addLook.radius = kControlRadius;
    addLook.ink = [] { return QColor(Qt::white); };
    addLook.fill = [] { return Theme::instance().color(Theme::Role::Accent); };
    m_addApp = new BarButton(QStringLiteral("Add App"), addLook, this);
    m_addApp->setObjectName(QStringLiteral("addApp"));
    m_addAppAction = addCommand(this, QStringLiteral("Add App\u2026"), QStringLiteral("addAppCommand"),
                                QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_addAppAction, &QAction::triggered, this, &KeywordTopBar::addAppRequested);
    m_addApp->setToolTip(withShortcut(QStringLiteral("Add an App Store app to track"), m_addAppAction));
    row->addWidget(m_addApp, 0, Qt::AlignVCenter);
    connect(m_addApp, &QAbstractButton::clicked, m_addAppAction, &QAction::trigger);

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });

    refreshSheetButtons();
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &KeywordTopBar::applyColors);
}

void KeywordTopBar::setApp(const QString& appName, bool isMineApp)
{
    m_title->setText(appName.isEmpty() ? QStringLiteral("Keywords") : appName);
    m_title->setToolTip(appName);
    m_appKnown = !appName.isEmpty();
    m_isMine = isMineApp;
    refreshSheetButtons();
}

QSize KeywordTopBar::sizeHint() const
{
    return QSize(widthNeeded(kTitleRoom, false), QWidget::sizeHint().height());
}

QSize KeywordTopBar::minimumSizeHint() const
{
    // Badges come and go with collection runs; were they counted, a window at its narrowest would
    // grow by itself when one appears. At that width they take their room from the title instead.
    // Before the bar knows its app (none shown yet, or its record still being read) it asks for an
    // own app's sheet buttons, the most an app needs: so the window keeps its least width when the
    // first app shows, as the first run's own app does under the cover.
    return QSize(widthNeeded(kTitleMinimum, true, false, !m_appKnown), QWidget::minimumSizeHint().height());
}

void KeywordTopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateCompact();
}

int KeywordTopBar::widthNeeded(int titleWidth, bool compact, bool withBadges, bool everySheet) const
{
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    int width = margins.left() + margins.right() + titleWidth;
    for (int i = 1; i < layout()->count(); ++i) {
        QWidget* item = layout()->itemAt(i)->widget();
        if (!item)
            continue;
        const auto* button = qobject_cast<const BarButton*>(item);
        const bool collapsible = button
            && std::any_of(m_sheetButtons.begin(), m_sheetButtons.end(),
                           [&](const auto& entry) { return entry.second == button; });
        if (item->isHidden() && !(collapsible && everySheet))
            continue;
        if (!withBadges && (item == m_rankBadge || item == m_asaBadge || item == m_revenueBadge))
            continue;
        int itemWidth = item->sizeHint().width();
        if (collapsible) {
            const BarButton::Look& look = button->look();
            itemWidth = compact ? int(std::ceil(look.padding.left() + look.symbolSize + look.padding.right()))
                                : button->fullSizeHint().width();
        }
        width += spacing + itemWidth;
    }
    return width;
}

void KeywordTopBar::updateCompact()
{
    // The title block gives way first: the app's name and its count line elide down to the
    // title's least width, whatever the name's length, and only a row shorter than that takes the
    // sheet buttons' titles.
    const bool compact = width() < widthNeeded(kTitleMinimum, false);
    for (const auto& [sheet, button] : m_sheetButtons)
        button->setCompact(compact);
}

void KeywordTopBar::setMarket(const std::string& selectedMarket, int keywordCount)
{
    m_countLine->setText(keywordCountLine(keywordCount, selectedMarket));
}

void KeywordTopBar::setSearch(const QString& search)
{
    if (m_filter->text() == search)
        return;
    const QSignalBlocker block(m_filter);
    m_filter->setText(search);
    m_clear->setVisible(!search.isEmpty());
}

QString KeywordTopBar::search() const
{
    return m_filter->text();
}

void KeywordTopBar::setEngineState(const EngineState& state)
{
    m_collecting = state.isCollectingRanks;
    updateRefreshGuard();
    m_refresh->setContentHidden(m_collecting);
    m_spinner->setVisible(m_collecting);

    const std::optional<QString> failed = rankFailureBadge(state.lastRankSummary);
    m_rankBadge->setVisible(failed.has_value());
    m_rankBadge->setText(failed.value_or(QString()));
    m_rankBadge->setToolTip(failed ? rankFailureTooltip(state.lastRankSummary->failed) : QString());

    m_asaBadge->setVisible(state.lastASAError.has_value());
    m_asaBadge->setToolTip(state.lastASAError ? plainTooltip(*state.lastASAError) : QString());
    m_revenueBadge->setVisible(state.lastRevenueError.has_value());
    m_revenueBadge->setToolTip(state.lastRevenueError ? plainTooltip(*state.lastRevenueError) : QString());
    updateGeometry();
    updateCompact();
}

void KeywordTopBar::setAppShown(bool shown)
{
    m_appShown = shown;
    updateRefreshGuard();
}

void KeywordTopBar::updateRefreshGuard()
{
    // A disabled action triggers nothing, whichever way it is asked for.
    m_refreshAction->setEnabled(m_appShown && !m_collecting);
    m_refresh->setEnabled(m_refreshAction->isEnabled());
}

void KeywordTopBar::refreshSheetButtons()
{
    for (const auto& [sheet, button] : m_sheetButtons)
        button->setVisible(sheet == Sheet::reviews || m_isMine);
    updateGeometry();
    updateCompact();
}

void KeywordTopBar::applyColors()
{
    const Theme& theme = Theme::instance();
    setTextColor(m_title, theme.color(Theme::Role::Primary));
    setTextColor(m_countLine, theme.color(Theme::Role::Secondary));
    for (QLabel* badge : {m_rankBadge, m_asaBadge, m_revenueBadge})
        setTextColor(badge, theme.color(Theme::Role::Caution));
}

} // namespace ostrel::app
