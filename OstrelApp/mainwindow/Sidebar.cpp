/*
 * Builds the sidebar column: a brand header, then a scroll area with My Apps and Competitors
 * sections of SidebarAppRow widgets, then a utility block with Movement, a dark-mode switch and
 * Connections. setApps and setSelectedAppID store their input and call refreshRows, which also
 * runs on every engine state change. refreshRows reuses rows by app id, moves each into its
 * section in list order, and fades out and deletes the rest. Clicks and arrow keys come out as
 * appClicked; context-menu actions either go to the engine or run database writes on a worker, and
 * removal reports appRemoved afterwards.
 */
#include "OstrelApp/mainwindow/Sidebar.h"

#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/design/Menu.h"
#include "OstrelApp/design/Motion.h"
#include "OstrelApp/design/ScrollArea.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/design/TextColor.h"
#include "OstrelApp/design/ToggleSwitch.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/mainwindow/SidebarAppRow.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Engine.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/collect/KeywordCopy.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/store/Record.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ostrel::app {

namespace {

constexpr qreal kUtilitySymbol = 12;
constexpr int kUtilitySymbolFrame = 18;
constexpr qreal kUtilityTitle = 12.5;

// A menu title shows the text as it is: "&" would otherwise mark a shortcut letter.
QString menuText(const std::string& text)
{
    return QString::fromStdString(text).replace(u'&', QStringLiteral("&&"));
}

// The symbol and title of a utility row.
class UtilityLabel : public QWidget {
public:
    UtilityLabel(const QString& icon, const QString& text, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        symbol = new SymbolLabel(icon, kUtilitySymbol, Theme::Role::Secondary, this);
        symbol->setFixedWidth(kUtilitySymbolFrame);
        row->addWidget(symbol, 0, Qt::AlignVCenter);
        title = new QLabel(text, this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(uiFont(kUtilityTitle));
        row->addWidget(title, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }

    SymbolLabel* symbol;
    QLabel* title;
};

// A utility row that acts on a click anywhere in its rectangle.
class UtilityButton : public QAbstractButton {
public:
    UtilityButton(const QString& icon, const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        // Never takes keyboard focus, so Tab does not stop on utility rows.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        label = new UtilityLabel(icon, title, this);
        // The label lets mouse events through, so the button gets a press anywhere in its
        // rectangle.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
        // The button still carries its title as its text, while the label does the drawing.
        setText(title);
    }

    UtilityLabel* label;

protected:
    // Draws nothing itself; the child label draws the row.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

// The aliasing constructor with an empty owner gives a shared_ptr that points at the loader but
// owns nothing, so releasing it never deletes the loader.
Sidebar::Sidebar(const AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    // The context's loader outlives every view; the icons only borrow it.
    , m_images(std::shared_ptr<ImageLoader>(std::shared_ptr<ImageLoader>(), context.images))
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBrandHeader());

    auto* scroll = makeScrollArea(this);
    m_appList = scroll;
    scroll->setObjectName(QStringLiteral("appList"));
    // The rows are the list's one stop and walk it with the arrows; the list itself shows no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Both sections live in one widget inside the scroll area, so they scroll together while the
    // utility block stays outside it.
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(10, 0, 10, 0);
    listLayout->setSpacing(18);
    m_mine = buildSection(QStringLiteral("My Apps"), list);
    m_competitors = buildSection(QStringLiteral("Competitors"), list);
    listLayout->addWidget(m_mine.widget);
    listLayout->addWidget(m_competitors.widget);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    // setWidget() makes the list paint a background; the sidebar shows the window's backdrop.
    list->setAutoFillBackground(false);
    // The list takes the free height, which keeps the utility block at the bottom.
    column->addWidget(scroll, 1);
    column->addWidget(buildUtilities());

    // With no apps yet this leaves both sections hidden and no row focusable.
    refreshRows();
    refreshDarkMode();
    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, [this] {
        applyColors();
        refreshDarkMode();
    });
    connect(m_context.engine, &Engine::stateChanged, this, &Sidebar::refreshRows);
    connect(m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(preference_key::appearanceOverride.data(),
                                 qsizetype(preference_key::appearanceOverride.size())))
            refreshDarkMode();
    });
}

Sidebar::~Sidebar() = default;

QWidget* Sidebar::buildBrandHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    auto* brand = new BrandMark(17, header);
    brand->setObjectName(QStringLiteral("brand"));
    // The mark keeps room around its logo for the logo's shadow; the padding counts from the logo.
    const QMargins shadow = brand->layout()->contentsMargins();
    // Example: with shadow margins of 4 on each side the margins become 12, 36, 16 and 10, which
    // puts the logo 16 from the left, 40 from the top and 14 above the bottom. The right margin
    // counts from the mark's edge.
    row->setContentsMargins(16 - shadow.left(), 40 - shadow.top(), 16, 14 - shadow.bottom());
    row->setSpacing(0);
    row->addWidget(brand);
    row->addStretch(1);
    return header;
}

Sidebar::SectionView Sidebar::buildSection(const QString& title, QWidget* parent)
{
    SectionView section;
    section.widget = new QWidget(parent);
    section.layout = new QVBoxLayout(section.widget);
    section.layout->setContentsMargins(0, 0, 0, 0);
    section.layout->setSpacing(3);
    // The header text is upper-cased with the kit's uppercased() on its UTF-8 form.
    section.header = new QLabel(QString::fromStdString(uppercased(title.toStdString())), section.widget);
    section.header->setObjectName(QStringLiteral("sectionHeader"));
    section.header->setTextFormat(Qt::PlainText);
    section.header->setFont(uiFont(10, FontWeight::Semibold, FontDesign::Default, 0.6));
    section.header->setContentsMargins(8, 0, 8, 3);
    section.layout->addWidget(section.header);
    // Hidden until placeRows gives it at least one row.
    section.widget->hide();
    return section;
}

QWidget* Sidebar::buildUtilities()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(10, 0, 10, 10);
    column->setSpacing(2);
    m_hairline = new Hairline(Qt::Horizontal, 0.06, block);
    column->addWidget(m_hairline);
    column->addSpacing(6);

    auto* movement = new UtilityButton(QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("Movement"), block);
    movement->setObjectName(QStringLiteral("movement"));
    movement->setToolTip(QStringLiteral("Biggest rank moves across every app and market (Ctrl+M)"));
    connect(movement, &QAbstractButton::clicked, this, &Sidebar::moversRequested);
    column->addWidget(movement);
    m_movement = movement;
    // The title labels are collected so that applyColors can recolour them on a scheme change.
    m_utilityTitles.append(movement->label->title);

    // Only the switch of this row reacts to clicks.
    auto* dark = new QWidget(block);
    dark->setObjectName(QStringLiteral("darkModeRow"));
    auto* darkRow = new QHBoxLayout(dark);
    darkRow->setContentsMargins(0, 0, 8, 0);
    darkRow->setSpacing(6);
    auto* darkLabel = new UtilityLabel(QStringLiteral("moon"), QStringLiteral("Dark Mode"), dark);
    m_darkSymbol = darkLabel->symbol;
    m_utilityTitles.append(darkLabel->title);
    darkRow->addWidget(darkLabel, 1);
    m_darkSwitch = new ToggleSwitch(ToggleSwitch::Size::Mini, dark);
    m_darkSwitch->setObjectName(QStringLiteral("darkMode"));
    m_darkSwitch->setAccessibleName(QStringLiteral("Dark Mode"));
    darkRow->addWidget(m_darkSwitch, 0, Qt::AlignVCenter);
    connect(m_darkSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        // Never "system": once used, the choice holds whatever the desktop does.
        m_context.preferences->setString(preference_key::appearanceOverride, on ? "dark" : "light");
        // Sets the switch and the moon symbol from the value just stored.
        refreshDarkMode();
    });
    column->addWidget(dark);

    auto* connections = new UtilityButton(QStringLiteral("gearshape"), QStringLiteral("Connections"), block);
    connections->setObjectName(QStringLiteral("connections"));
    connections->setToolTip(QStringLiteral("Connect Apple Ads and RevenueCat (Ctrl+,)"));
    connect(connections, &QAbstractButton::clicked, this, &Sidebar::settingsRequested);
    column->addWidget(connections);
    m_utilityTitles.append(connections->label->title);
    return block;
}

void Sidebar::setMovementEnabled(bool enabled)
{
    m_movement->setEnabled(enabled);
}

// An unset value counts as "system", which follows the desktop scheme. "dark" is on, and "light"
// or any other stored text is off. Example: nothing stored with a dark desktop gives true; "light"
// with a dark desktop gives false.
bool Sidebar::darkModeOn(const std::optional<std::string>& stored, Theme::Scheme system)
{
    const std::string value = stored.value_or("system");
    if (value == "dark")
        return true;
    if (value == "system")
        return system == Theme::Scheme::Dark;
    return false;
}

void Sidebar::refreshDarkMode()
{
    const bool on = darkModeOn(m_context.preferences->stringValue(preference_key::appearanceOverride),
                               Theme::instance().systemScheme());
    m_darkSwitch->setChecked(on);
    m_darkSymbol->setSymbol(on ? QStringLiteral("moon.fill") : QStringLiteral("moon"));
}

void Sidebar::applyColors()
{
    const Theme& theme = Theme::instance();
    // Section headers take the tertiary colour and utility titles the secondary one; both are
    // reapplied on every scheme change.
    for (QLabel* header : {m_mine.header, m_competitors.header})
        setTextColor(header, theme.color(Theme::Role::Tertiary));
    for (QLabel* title : m_utilityTitles)
        setTextColor(title, theme.color(Theme::Role::Secondary));
}

void Sidebar::setApps(const std::vector<TrackedApp>& apps, const std::map<std::int64_t, int>& keywordCounts)
{
    // Kept as copies because refreshRows rebuilds the rows from them again on each engine state
    // change.
    m_apps = apps;
    m_counts = keywordCounts;
    refreshRows();
}

void Sidebar::setSelectedAppID(std::optional<std::int64_t> appID)
{
    // No rebuild when the selection is unchanged.
    if (appID == m_selected)
        return;
    m_selected = appID;
    refreshRows();
}

void Sidebar::refreshRows()
{
    // Apps without an id get no row; the others keep list order within their section.
    std::vector<const TrackedApp*> mine;
    std::vector<const TrackedApp*> competitors;
    for (const TrackedApp& app : m_apps) {
        if (app.id)
            (app.isMine ? mine : competitors).push_back(&app);
    }
    // Every current row starts out unused. placeRows takes back each id still listed, so what
    // remains belongs to apps that have left the list.
    std::map<std::int64_t, SidebarAppRow*> unused;
    unused.swap(m_rows);
    placeRows(m_mine, mine, unused);
    placeRows(m_competitors, competitors, unused);
    // Later, not now: this may run inside a signal of one of these rows.
    for (const auto& [id, row] : unused) {
        Motion::fadeOut(row, Motion::spring(0.2));
        row->hide();
        row->deleteLater();
    }
    refreshTabStop();
}

void Sidebar::refreshTabStop()
{
    // One stop for all the apps: the selected app's row, else the first.
    const QList<SidebarAppRow*> rows = m_mine.rows + m_competitors.rows;
    // The last selected row found wins; if none is selected the first row is used, and with no
    // rows nothing becomes focusable.
    SidebarAppRow* stop = nullptr;
    for (SidebarAppRow* row : rows) {
        if (row->state().selected)
            stop = row;
    }
    if (!stop && !rows.isEmpty())
        stop = rows.first();
    for (SidebarAppRow* row : rows)
        row->setFocusPolicy(row == stop ? Qt::TabFocus : Qt::NoFocus);
}

// Installed on each row. Up and Down step one row, and Home and End jump, across both sections
// taken as one list (My Apps, then Competitors). A move selects the target through appClicked,
// focuses it and scrolls it into view. Example: Down on the last own row goes to the first
// competitor.
bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<SidebarAppRow*>(watched);
    if (!row || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const QList<SidebarAppRow*> rows = m_mine.rows + m_competitors.rows;
    const qsizetype at = rows.indexOf(row);
    qsizetype to = at;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
        to = at - 1;
        break;
    case Qt::Key_Down:
        to = at + 1;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = rows.size() - 1;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // A target out of range (Up on the first row, Down on the last) or a row no longer listed (at
    // is -1) moves nothing. The key is still consumed, so it does not reach the row or its
    // parents.
    if (at >= 0 && to != at && to >= 0 && to < rows.size()) {
        SidebarAppRow* next = rows[to];
        // The dereference holds because placed rows only ever come from apps that have an id.
        emit appClicked(*next->state().app.id);
        next->setFocus(Qt::TabFocusReason);
        m_appList->ensureWidgetVisible(next, 0, 0);
    }
    return true;
}

// Builds each row's state from the app, its keyword count, the engine's discovery progress and
// summary for that id, and whether it is selected. A row for that id in unused is updated in
// place; otherwise a new row is made and hooked to the key filter, clicks and the context menu.
// The layout is rebuilt only when the section's row list differs.
void Sidebar::placeRows(SectionView& section, const std::vector<const TrackedApp*>& apps,
                        std::map<std::int64_t, SidebarAppRow*>& unused)
{
    const EngineState& engine = m_context.engine->state();
    QList<SidebarAppRow*> rows;
    QList<SidebarAppRow*> added;
    for (const TrackedApp* app : apps) {
        const std::int64_t id = *app->id;
        SidebarAppRow::State state;
        state.app = *app;
        if (const auto count = m_counts.find(id); count != m_counts.end())
            state.count = count->second;
        if (const auto progress = engine.discovery.find(id); progress != engine.discovery.end())
            state.discovery = progress->second;
        if (const auto outcome = engine.discoverySummary.find(id); outcome != engine.discoverySummary.end())
            state.summary = outcome->second;
        state.selected = m_selected == id;

        SidebarAppRow* row = nullptr;
        if (const auto kept = unused.find(id); kept != unused.end()) {
            row = kept->second;
            unused.erase(kept);
            row->setState(state);
        } else {
            row = new SidebarAppRow(state, m_images, section.widget);
            row->installEventFilter(this);
            // Captures the id rather than the row, so the click reports the app the row was made
            // for; rows are only ever reused for the same id.
            connect(row, &QAbstractButton::clicked, this, [this, id] { emit appClicked(id); });
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this,
                    [this, row](const QPoint& position) { showContextMenu(row, position); });
            added.append(row);
        }
        m_rows[id] = row;
        rows.append(row);
    }
    // Lay the rows out in list order, below the header; a row of the other section moves over.
    if (rows != section.rows) {
        for (SidebarAppRow* row : section.rows)
            section.layout->removeWidget(row);
        for (SidebarAppRow* row : rows)
            section.layout->addWidget(row);
        section.rows = rows;
    }
    section.widget->setVisible(!rows.isEmpty());
    // An app that joins the list on screen fades in.
    if (section.widget->isVisible()) {
        for (SidebarAppRow* row : added) {
            row->show();
            Motion::fadeIn(row, Motion::spring(0.2));
        }
    }
}

QList<SidebarAppRow*> Sidebar::rows(Section section) const
{
    const SectionView& view = section == Section::MyApps ? m_mine : m_competitors;
    // A hidden section reports no rows.
    return view.widget->isHidden() ? QList<SidebarAppRow*>() : view.rows;
}

SidebarAppRow* Sidebar::row(std::int64_t appID) const
{
    const auto found = m_rows.find(appID);
    return found == m_rows.end() ? nullptr : found->second;
}

bool Sidebar::isSectionShown(Section section) const
{
    return !(section == Section::MyApps ? m_mine : m_competitors).widget->isHidden();
}

// Discover Keywords is disabled while the engine is already discovering for that app. Copy
// Keywords From appears only on a competitor's menu, and only when there is an own app; it lists
// the own apps. Each lambda captures a copy of the TrackedApp, so it acts on the app as it was
// when the menu opened.
QMenu* Sidebar::makeContextMenu(const TrackedApp& app, QWidget* parent)
{
    auto* menu = new Menu(parent);
    QAction* discover = menu->addAction(QStringLiteral("Discover Keywords"));
    discover->setObjectName(QStringLiteral("discoverKeywords"));
    discover->setEnabled(!app.id || !m_context.engine->state().discovery.contains(*app.id));
    connect(discover, &QAction::triggered, this, [this, app] { discoverKeywords(app); });

    std::vector<TrackedApp> mine;
    std::copy_if(m_apps.begin(), m_apps.end(), std::back_inserter(mine), [](const TrackedApp& a) { return a.isMine; });
    if (!app.isMine && !mine.empty()) {
        QMenu* copy = menu->addMenu(QStringLiteral("Copy Keywords From"));
        copy->menuAction()->setObjectName(QStringLiteral("copyKeywordsFrom"));
        for (const TrackedApp& source : mine) {
            QAction* item = copy->addAction(menuText(source.name));
            connect(item, &QAction::triggered, this, [this, source, app] { copyKeywords(source, app); });
        }
    }

    // Remove App is kept below a separator and marked destructive.
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove App"));
    remove->setObjectName(QStringLiteral("removeApp"));
    Menu::setDestructive(remove);
    connect(remove, &QAction::triggered, this, [this, app] { removeApp(app); });
    return menu;
}

void Sidebar::showContextMenu(SidebarAppRow* row, const QPoint& position)
{
    QMenu* menu = makeContextMenu(row->state().app, this);
    // The menu deletes itself when it closes; popup() returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(row->mapToGlobal(position));
}

void Sidebar::discoverKeywords(const TrackedApp& app)
{
    m_context.engine->discoverKeywords(app);
}

// Copies in a single write on a worker. The new counts reach the sidebar through the main window's
// observation, not from here.
void Sidebar::copyKeywords(const TrackedApp& from, const TrackedApp& to)
{
    if (!from.id || !to.id)
        return;
    runInBackground(
        this,
        [db = m_context.db, fromID = *from.id, toID = *to.id] {
            try {
                db.write([&](Database& d) { ostrel::copyKeywords(d, fromID, toID); });
            } catch (const std::exception&) {
                // Nothing to show: the counts stay what the database holds.
            }
        },
        [] {});
}

// Deletes the record on a worker, then emits appRemoved on the GUI thread so the main window can
// pick another selection. The error is caught inside the worker, so appRemoved is emitted whether
// or not the delete succeeded. The row itself goes when the next observed list lacks the app.
void Sidebar::removeApp(const TrackedApp& app)
{
    if (!app.id)
        return;
    const std::int64_t id = *app.id;
    runInBackground(
        this,
        [db = m_context.db, id] {
            try {
                // The schema's cascades take the app's keywords, ranks and every other row with it.
                db.write([&](Database& d) { deleteRecord<TrackedApp>(d, id); });
            } catch (const std::exception&) {
            }
        },
        [this, id] { emit appRemoved(id); });
}

} // namespace ostrel::app
