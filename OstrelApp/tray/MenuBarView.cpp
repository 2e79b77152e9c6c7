/*
 * Builds the tray popup panel: a header, two figure cards for yesterday's spend and revenue, six
 * hidden-by-default alert and choice rows, a divider and three command rows, all in one vertical
 * layout. The engine's stateChanged drives refreshRows, which shows or hides the rows, updates the
 * refresh title and resizes the panel to its fixed width. While the panel is shown, startObserving
 * runs a database observation in the background and feeds each delivery to applyTotals. The
 * m_showing counter, bumped on every show and hide, lets late results from an earlier showing be
 * dropped. Command rows and choice links hide the panel before emitting their request signals.
 */
#include "OstrelApp/tray/MenuBarView.h"

#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/MoneyString.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Engine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/base/UtcDays.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace ostrel::app {

namespace {

// Set on both the failed-ranks row and its label, so hovering either part of the row shows it.
const QString kFailedRanksTooltip = QStringLiteral("iTunes search failed; they'll retry automatically each hour.");

// "1 keyword need action", "3 keywords need action": the count as a plain integer.
QString countText(int count, const char* noun, const char* rest)
{
    // Callers pass only counts of 1 or more; a 0 here would read "0 keywords".
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun)
        + (count == 1 ? QString() : QStringLiteral("s")) + QLatin1String(rest);
}

// A wrapping label that shows at most `maxLines` lines, the last one ending in "…" when the text
// goes on; text() keeps the whole text.
class ClampedLabel : public QLabel {
public:
    ClampedLabel(int maxLines, QWidget* parent) : QLabel(parent), m_maxLines(maxLines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        markElides(this);
    }

    bool hasHeightForWidth() const override { return true; }
    // Height is the number of lines drawn at that width times the line spacing, so a label clamped
    // to 2 lines at 12.0 spacing asks for 24 px once its text wraps.
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * lineHeight())); }
    QSize sizeHint() const override { return QSize(160, heightForWidth(160)); }
    QSize minimumSizeHint() const override { return QSize(40, int(std::ceil(lineHeight()))); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QFontMetricsF metrics(font());
        const QStringList shown = lines(width());
        // Centres the block of drawn lines vertically when the layout gives the label more height
        // than it asked for.
        qreal y = (height() - shown.size() * lineHeight()) / 2;
        for (const QString& line : shown) {
            p.drawText(QRectF(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight();
        }
    }

private:
    qreal lineHeight() const { return QFontMetricsF(font()).lineSpacing(); }

    // The lines drawn at this width.
    QStringList lines(int width) const
    {
        QString content = text();
        // QTextLayout ignores a plain newline, so explicit breaks are turned into line separators,
        // which it does break at.
        content.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(content, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList result;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Keeps the width at least 1 so a zero-width label before layout still produces lines.
            line.setLineWidth(std::max(1, width));
            // With maxLines 1 the very first line takes this branch and holds the whole text
            // elided; with 2, the second line does, so no third line is ever created.
            if (result.size() + 1 == m_maxLines) {
                // The last line takes the rest of the text, shortened to fit.
                QString rest = content.mid(line.textStart());
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                // The separators are turned back into spaces so the elided tail reads as one run
                // of text.
                result << QFontMetricsF(font()).elidedText(rest.trimmed(), Qt::ElideRight, std::max(1, width));
                break;
            }
            result << content.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // Guarantees at least one line, so an empty label still reserves one line of height.
        if (result.isEmpty())
            result << QString();
        return result;
    }

    int m_maxLines;
};

// A one-line figure that takes a smaller size rather than overflow its card, down to 70 %.
class FittedLabel : public QLabel {
public:
    FittedLabel(qreal size, QWidget* parent) : QLabel(parent), m_size(size)
    {
        setTextFormat(Qt::PlainText);
        setFont(uiFont(size, FontWeight::Semibold));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Height is fixed from the full size, so every smaller size tried while painting fits
        // inside it.
        setFixedHeight(int(std::ceil(QFontMetricsF(font()).height())));
        markElides(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QFont f = font();
        // Steps down 0.5 pt at a time while the size stays above 70 %: for 15 it tries 15, 14.5 …
        // 11 and stops at the first that fits; if even 11 is too wide, 11 is kept and the text is
        // elided.
        for (qreal size = m_size; size > m_size * 0.7; size -= 0.5) {
            f = uiFont(size, FontWeight::Semibold);
            if (QFontMetricsF(f).horizontalAdvance(text()) <= width())
                break;
        }
        QPainter p(this);
        p.setFont(f);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(text(), Qt::ElideRight, width()));
    }

private:
    qreal m_size;
};

// Horizontal padding of every row of the panel.
QWidget* padded(QWidget* content, int left, int top, int right, int bottom, QWidget* parent)
{
    auto* place = new QWidget(parent);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return place;
}

} // namespace

// A figure card: symbol and upper-cased caption above the value, on the control background.
class MenuBarView::MiniStat : public QWidget {
public:
    MiniStat(const QString& label, const QString& symbol, QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(3);
        auto* top = new QHBoxLayout;
        top->setSpacing(4);
        top->addWidget(new SymbolLabel(symbol, 9, Theme::Role::Accent, this), 0, Qt::AlignVCenter);
        // The caption text is upper-cased once here, so caption() returns the upper-cased form.
        m_caption = new QLabel(label.toUpper(), this);
        m_caption->setTextFormat(Qt::PlainText);
        m_caption->setFont(uiFont(9, FontWeight::Semibold, FontDesign::Default, 0.4));
        top->addWidget(m_caption, 0, Qt::AlignVCenter);
        top->addStretch(1);
        column->addLayout(top);
        m_value = new FittedLabel(15, this);
        column->addWidget(m_value);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applyColors();
    }

    QLabel* value() const { return m_value; }
    QString caption() const { return m_caption->text(); }

    void setValue(const QString& text, Theme::Role role)
    {
        m_value->setText(text);
        // The role is kept so a later scheme change recolours the value in the same role, not the
        // default.
        m_role = role;
        applyColors();
    }

    void applyColors()
    {
        const Theme& theme = Theme::instance();
        // Called at construction, on every setValue and from the panel's scheme-change handler,
        // since colours are set per label rather than through the palette.
        setTextColor(m_caption, theme.color(Theme::Role::Secondary));
        setTextColor(m_value, theme.color(m_role));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel inset keeps the 1 px antialiased border on whole pixels inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(theme.primaryFill(0.06), 1));
        p.setBrush(theme.color(Theme::Role::ControlBackground));
        p.drawRoundedRect(box, 8, 8);
    }

private:
    QLabel* m_caption;
    QLabel* m_value;
    Theme::Role m_role = Theme::Role::Primary;
};

// A caution symbol beside a text.
class MenuBarView::AlertRow : public QWidget {
public:
    AlertRow(const QString& symbol, int maxLines, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new SymbolLabel(symbol, 11, Theme::Role::Caution, this), 0, Qt::AlignVCenter);
        m_text = new ClampedLabel(maxLines, this);
        m_text->setFont(uiFont(11.5, FontWeight::Medium));
        row->addWidget(m_text, 1, Qt::AlignVCenter);
    }

    QLabel* label() const { return m_text; }
    void setText(const QString& text) { m_text->setText(text); }

private:
    QLabel* m_text;
};

// A borderless link in the accent colour, underlined under the pointer.
class PanelLink : public QAbstractButton {
public:
    PanelLink(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(uiFont(11.5, FontWeight::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Hover events are needed so underMouse() changes trigger the repaint that toggles the
        // underline.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor ink = Theme::instance().color(Theme::Role::Accent);
        // A pressed link draws 20 % darker than the accent colour.
        if (isDown())
            ink = ink.darker(120);
        QFont f = font();
        f.setUnderline(underMouse());
        QPainter p(this);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A pending choice: the caution symbol, a title and a link that opens the settings tab.
class MenuBarView::ChoiceRow : public QWidget {
public:
    ChoiceRow(const QString& title, const QString& button, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* symbol = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::Role::Caution, this);
        // Aligned to the top, with its height set below to one title line, so the symbol stays
        // level with the title rather than centred on title plus link.
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        m_title = new QLabel(title, this);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(uiFont(11.5, FontWeight::Medium));
        column->addWidget(m_title);
        m_button = new PanelLink(button, this);
        column->addWidget(m_button, 0, Qt::AlignLeft);
        row->addLayout(column, 1);
        // The symbol sits on the title's first line.
        symbol->setFixedHeight(int(std::ceil(QFontMetricsF(m_title->font()).height())));
    }

    QLabel* title() const { return m_title; }
    QAbstractButton* button() const { return m_button; }

private:
    QLabel* m_title;
    QAbstractButton* m_button;
};

// One command of the panel: symbol, title, hover plate.
class MenuBarView::MenuRow : public QAbstractButton {
public:
    MenuRow(const QString& title, const QString& symbol, QWidget* parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setText(title);
        // The symbol name is also exposed as a dynamic property so it can be read from outside the
        // widget.
        setProperty("symbol", symbol);
        setFont(uiFont(13));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Width adds the 4 px plate inset, 12 px padding, a 16 px symbol slot, an 8 px gap, the
        // text, 12 px padding and the 4 px inset on the right; height is 6 px above and below the
        // taller of the symbol slot and the font.
        return QSize(4 + 12 + 16 + 8 + int(std::ceil(metrics.horizontalAdvance(text()))) + 12 + 4,
                     6 + int(std::ceil(std::max<qreal>(16, metrics.height()))) + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& theme = Theme::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover plate is inset 4 px on each side so it does not touch the panel's border.
        const QRectF plate = QRectF(rect()).adjusted(4, 0, -4, 0);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.primaryFill(isDown() ? 0.1 : 0.06));
            p.drawRoundedRect(plate, 6, 6);
        }
        const QColor ink = theme.color(Theme::Role::Primary);
        const qreal left = plate.left() + 12;
        // The 12 px symbol is drawn 2 px into its 16 px slot, centring it, and vertically centred
        // in the row.
        Symbol::paint(p, QRectF(left + 2, (height() - 12) / 2.0, 12, 12), m_symbol, ink);
        p.setFont(font());
        p.setPen(ink);
        // Text starts after the slot and gap (left + 24) and ends 12 px before the plate's right
        // edge.
        p.drawText(QRectF(left + 16 + 8, 0, plate.right() - 12 - (left + 24), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString m_symbol;
};

// As a Qt::Popup the frame is a top-level window that closes when the user clicks outside it.
MenuBarView::MenuBarView(const AppContext& context, QWidget* parent) : QFrame(parent, Qt::Popup), m_context(context)
{
    setObjectName(QStringLiteral("menuBarPanel"));
    setWindowTitle(QStringLiteral("Tessik"));
    setAttribute(Qt::WA_Hover);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Brand and the day shown.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 11, 12, 9);
    headerRow->setSpacing(0);
    headerRow->addWidget(new BrandMark(15, header), 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    auto* yesterday = new QLabel(QStringLiteral("YESTERDAY"), header);
    yesterday->setObjectName(QStringLiteral("dayCaption"));
    yesterday->setFont(uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.5));
    headerRow->addWidget(yesterday, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // 2. The two figures.
    auto* figures = new QWidget(this);
    auto* figuresRow = new QHBoxLayout(figures);
    figuresRow->setContentsMargins(12, 0, 12, 0);
    figuresRow->setSpacing(8);
    m_spend = new MiniStat(QStringLiteral("Spend"), QStringLiteral("creditcard"), figures);
    m_spend->setObjectName(QStringLiteral("spend"));
    m_spend->value()->setObjectName(QStringLiteral("spendValue"));
    m_revenue = new MiniStat(QStringLiteral("Revenue"), QStringLiteral("dollarsign.circle"), figures);
    m_revenue->setObjectName(QStringLiteral("revenue"));
    m_revenue->value()->setObjectName(QStringLiteral("revenueValue"));
    figuresRow->addWidget(m_spend, 1);
    figuresRow->addWidget(m_revenue, 1);
    column->addWidget(figures);

    // 3–8. What the engine asks the user to know or do.
    const auto addRow = [&](QWidget* row, const QString& name) {
        row->setObjectName(name);
        // Each row lives in a padded wrapper, and it is the wrapper that is hidden; refreshRows
        // toggles row->parentWidget(), so the 8 px top margin disappears with the row.
        QWidget* place = padded(row, 12, 8, 12, 0, this);
        place->setObjectName(name + QStringLiteral("Place"));
        place->hide();
        column->addWidget(place);
    };
    m_actionable = new AlertRow(QStringLiteral("exclamationmark.circle.fill"), 1, this);
    addRow(m_actionable, QStringLiteral("actionableRow"));
    m_failedRanks = new AlertRow(QStringLiteral("exclamationmark.triangle.fill"), 1, this);
    // Set on the row and on its label, since the label covers most of the row.
    m_failedRanks->setToolTip(kFailedRanksTooltip);
    m_failedRanks->label()->setToolTip(kFailedRanksTooltip);
    addRow(m_failedRanks, QStringLiteral("failedRanksRow"));
    m_asaError = new AlertRow(QStringLiteral("exclamationmark.triangle.fill"), 2, this);
    addRow(m_asaError, QStringLiteral("asaErrorRow"));
    m_orgPick = new ChoiceRow(QStringLiteral("Pick an Apple Ads org"), QStringLiteral("Choose org"), this);
    m_orgPick->button()->setObjectName(QStringLiteral("chooseOrg"));
    addRow(m_orgPick, QStringLiteral("orgPickRow"));
    m_revenueError = new AlertRow(QStringLiteral("exclamationmark.triangle.fill"), 2, this);
    addRow(m_revenueError, QStringLiteral("revenueErrorRow"));
    m_projectPick = new ChoiceRow(QStringLiteral("Pick a RevenueCat project"), QStringLiteral("Choose project"), this);
    m_projectPick->button()->setObjectName(QStringLiteral("chooseProject"));
    addRow(m_projectPick, QStringLiteral("projectPickRow"));

    // 9. Divider.
    column->addWidget(padded(new Hairline(Qt::Horizontal, 0.1, this), 0, 8, 0, 8, this));

    // 10–12. Commands.
    m_refreshRow = new MenuRow(QStringLiteral("Refresh Now"), QStringLiteral("arrow.clockwise"), this);
    m_refreshRow->setObjectName(QStringLiteral("refreshRow"));
    m_openRow = new MenuRow(QStringLiteral("Open Tessik"), QStringLiteral("macwindow"), this);
    m_openRow->setObjectName(QStringLiteral("openRow"));
    m_quitRow = new MenuRow(QStringLiteral("Quit Tessik"), QStringLiteral("power"), this);
    m_quitRow->setObjectName(QStringLiteral("quitRow"));
    column->addWidget(m_refreshRow);
    column->addWidget(m_openRow);
    column->addWidget(padded(m_quitRow, 0, 0, 0, 6, this));

    connect(m_refreshRow, &QAbstractButton::clicked, this, &MenuBarView::refresh);
    connect(m_openRow, &QAbstractButton::clicked, this, &MenuBarView::openMainWindow);
    connect(m_quitRow, &QAbstractButton::clicked, this, &MenuBarView::quit);
    connect(m_orgPick->button(), &QAbstractButton::clicked, this, [this] { chooseSettingsTab("appleAds"); });
    connect(m_projectPick->button(), &QAbstractButton::clicked, this, [this] { chooseSettingsTab("revenueCat"); });
    // Every engine state change re-evaluates which alert rows show and what the refresh title
    // reads.
    connect(m_context.engine, &Engine::stateChanged, this, &MenuBarView::refreshRows);
    // Clears the local refreshing flag only when the engine reports the collection finished.
    connect(m_context.engine, &Engine::collectNowFinished, this, [this] { setRefreshing(false); });
    // Colours are assigned per widget, so a scheme change must reapply them by hand; the command
    // rows and links read the theme while painting and only need update().
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this, yesterday] {
        setTextColor(yesterday, Theme::instance().color(Theme::Role::Tertiary));
        m_spend->applyColors();
        m_revenue->applyColors();
        update();
    });
    setTextColor(yesterday, Theme::instance().color(Theme::Role::Tertiary));

    // Fills the cards from empty totals and sizes the panel before the first showing, when no
    // observation has run yet.
    applyTotals(DayTotals{});
    refreshRows();
}

MenuBarView::~MenuBarView() = default;

QString MenuBarView::refreshTitle() const
{
    // True while this panel's own refresh runs or while the engine reports a rank collection in
    // progress from any source.
    return m_refreshing || m_context.engine->state().isCollectingRanks ? QStringLiteral("Refreshing\u2026")
                                                                       : QStringLiteral("Refresh Now");
}

void MenuBarView::refreshRows()
{
    const EngineState& state = m_context.engine->state();
    const auto showRow = [](QWidget* row, bool visible) { row->parentWidget()->setVisible(visible); };

    // The count text is only set when the row will show; a hidden row keeps its last text.
    showRow(m_actionable, state.actionable >= 1);
    if (state.actionable >= 1)
        m_actionable->setText(countText(state.actionable, "keyword", " need action"));

    // Without a rank summary the failed count is treated as zero, which hides the row.
    const int failed = state.lastRankSummary ? state.lastRankSummary->failed : 0;
    showRow(m_failedRanks, failed >= 1);
    if (failed >= 1)
        m_failedRanks->setText(countText(failed, "rank", " failed"));

    // An empty error text still shows its row; only an absent one hides it.
    showRow(m_asaError, state.lastASAError.has_value());
    m_asaError->setText(QString::fromStdString(state.lastASAError.value_or(std::string())));
    showRow(m_orgPick, state.needsASAOrgPick);
    showRow(m_revenueError, state.lastRevenueError.has_value());
    m_revenueError->setText(QString::fromStdString(state.lastRevenueError.value_or(std::string())));
    showRow(m_projectPick, state.needsRevenueCatProjectPick);

    const QString title = refreshTitle();
    // The signal is emitted only when the title text actually changes, so repeated state changes
    // with the same title stay quiet.
    if (m_refreshRow->text() != title) {
        m_refreshRow->setText(title);
        emit refreshTitleChanged();
    }
    // Resized after the visibility changes so the panel grows or shrinks by exactly the rows
    // shown.
    fitHeight();
}

void MenuBarView::applyTotals(DayTotals totals)
{
    m_totals = std::move(totals);
    m_spend->setValue(moneyString(m_totals.spend), Theme::Role::Primary);
    // Revenue above zero uses the Win colour; zero and negative amounts use the primary colour.
    m_revenue->setValue(moneyString(m_totals.revenue),
                        m_totals.revenue > Decimal() ? Theme::Role::Win : Theme::Role::Primary);
}

void MenuBarView::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    // refreshRows may already emit refreshTitleChanged when the title text changes; it is emitted
    // again here because isRefreshing() itself changed, so listeners can see it twice.
    refreshRows();
    emit refreshTitleChanged();
}

void MenuBarView::refresh()
{
    // A refresh started here runs to its end before the next one can start; it already does
    // everything a second one would.
    if (m_refreshing)
        return;
    // The flag is set before the engine call so the title switches to "Refreshing…" at once.
    setRefreshing(true);
    m_context.engine->collectNow();
}

void MenuBarView::openMainWindow()
{
    // Hidden before the signal so the popup is already gone when the main window is raised.
    hide();
    emit openMainWindowRequested();
}

void MenuBarView::quit()
{
    hide();
    emit quitRequested();
}

void MenuBarView::chooseSettingsTab(const char* tab)
{
    // The tab is stored before settingsRequested is emitted, so whoever shows the settings window
    // can read it.
    m_context.preferences->setString(preference_key::tessikSettingsTab, tab);
    hide();
    emit settingsRequested();
}

void MenuBarView::fitHeight()
{
    QLayout* layout = this->layout();
    // Activation makes the layout take in rows just shown or hidden before its height is measured.
    layout->activate();
    const int height
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : layout->totalSizeHint().height();
    setFixedSize(kWidth, height);
}

void MenuBarView::popupNear(const QRect& anchor)
{
    // An empty anchor is replaced by a 1×1 rectangle at the pointer, so the panel opens there.
    const QRect target = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    QScreen* screen = QGuiApplication::screenAt(target.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    fitHeight();
    // By default the panel is centred under the anchor, 4 px below it.
    QPoint topLeft(target.center().x() - width() / 2, target.bottom() + 4);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A tray in the lower half of the screen opens the panel upwards.
        if (target.center().y() > area.center().y())
            topLeft.setY(target.top() - 4 - height());
        // The max keeps the clamp's upper bound at or above its lower bound when the panel is
        // wider than the screen area; on a 1920-wide area starting at 0, x ends up between 0 and
        // 1920 − 240 = 1680.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(topLeft);
    show();
    raise();
    activateWindow();
}

void MenuBarView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Each showing gets a new number; startObserving captures it so deliveries from an earlier
    // showing can be told apart.
    ++m_showing;
    startObserving();
}

void MenuBarView::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Bumped on hide as well, so results still in flight from the showing just ended no longer
    // match.
    ++m_showing;
    // Cancelling ends the current showing's observation; the figures keep their last values until
    // the next showing delivers.
    m_observation.cancel();
}

void MenuBarView::startObserving()
{
    // Yesterday as of this showing; it does not roll over while the panel stays open.
    const std::string day = utcDaysAgo(1, m_context.clock->now());
    // Captured by value so both the deliveries and the completion can compare it with the counter
    // at the time they run.
    const std::uint64_t showing = m_showing;
    // A guarded pointer goes into the background task, which may outlive the panel.
    QPointer<MenuBarView> self(this);
    // The first fetch runs inside start(): that too happens off the GUI thread.
    runInBackground(
        this,
        [db = m_context.db, day, scheduler = guiScheduler(this), self, showing]() {
            // If starting the observation throws, an empty handle is handed back and the panel
            // keeps observing nothing until the next showing.
            try {
                // Each delivery recomputes the day's totals from the database for the day fixed
                // above.
                return ValueObservation<DayTotals>([day](Database& d) { return todayTotals(d, day); })
                    .start(db, scheduler, [self, showing](DayTotals totals) {
                        // Deliveries run on the GUI thread, and only while the panel lives.
                        if (self->m_showing == showing)
                            self->applyTotals(std::move(totals));
                    });
            } catch (const std::exception&) {
                // Nothing observed: the figures keep their last values.
                return ObservationHandle();
            }
        },
        [this, showing](ObservationHandle handle) {
            // A handle of an earlier showing is dropped, which ends its observation.
            if (showing == m_showing)
                m_observation = std::move(handle);
        });
}

void MenuBarView::paintEvent(QPaintEvent*)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    // The whole panel is filled with the window background before the border, since the frame does
    // not rely on a stylesheet for its look.
    p.fillRect(rect(), theme.color(Theme::Role::WindowBackground));
    p.setPen(QPen(theme.primaryFill(0.14), 1));
    p.setBrush(Qt::NoBrush);
    // Half-pixel inset draws the 1 px border fully inside the panel.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace ostrel::app
