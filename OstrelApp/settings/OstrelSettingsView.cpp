/*
 * Builds the settings window as a row of exclusive tab buttons above a stack of four forms, and
 * keeps the selected tab equal to the stored preference. Every path that selects a tab ends in
 * selectStoredTab, which checks the button and switches the page: a click, open, or a change
 * notice from any writer. Buttons, pages and tabKeys all share the order of kTabs, so a button id,
 * a page index and a key's position are the same number.
 */
#include "OstrelApp/settings/OstrelSettingsView.h"

#include "OstrelApp/design/Hairline.h"
#include "OstrelApp/settings/ASAConnectForm.h"
#include "OstrelApp/settings/ASCConnectForm.h"
#include "OstrelApp/settings/CommunityForm.h"
#include "OstrelApp/settings/RevenueCatConnectForm.h"
#include "OstrelApp/settings/SettingsTabButton.h"
#include "OstrelApp/shell/Preferences.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// QString form of the preference key, compared with the key that each change notice carries.
const QString kTabPreference = QString::fromLatin1(preference_key::tessikSettingsTab.data(),
                                                   qsizetype(preference_key::tessikSettingsTab.size()));

struct Tab {
    const char* key;
    const char* label;
    const char* symbol;
};

// The order here is the button id, the page index and the position in tabKeys; the pages are added
// below in the same order.
constexpr Tab kTabs[] = {
    {"appleAds", "Apple Ads", "link"},
    {"revenueCat", "RevenueCat", "dollarsign.circle"},
    {"appStoreConnect", "App Store Connect", "app.badge"},
    {"community", "Community", "person.2"},
};

} // namespace

QStringList OstrelSettingsView::tabKeys()
{
    QStringList keys;
    for (const Tab& tab : kTabs)
        keys << QString::fromLatin1(tab.key);
    return keys;
}

OstrelSettingsView::OstrelSettingsView(const AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context)
{
    setWindowTitle(QStringLiteral("Tessik Settings"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(4);
    bar->addStretch(1);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    // Each button's id in the group is its index in kTabs, and choose receives that id through
    // idClicked.
    for (int i = 0; i < int(std::size(kTabs)); ++i) {
        auto* button
            = new SettingsTabButton(QString::fromUtf8(kTabs[i].label), QString::fromLatin1(kTabs[i].symbol), this);
        button->setObjectName(QStringLiteral("settingsTab.") + QString::fromLatin1(kTabs[i].key));
        m_tabs->addButton(button, i);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(new Hairline(Qt::Horizontal, 0.1, this));

    m_pages = new QStackedWidget(this);
    m_asa = new ASAConnectForm(context, m_pages);
    m_revenueCat = new RevenueCatConnectForm(context, m_pages);
    m_asc = new ASCConnectForm(context, m_pages);
    m_community = new CommunityForm(context, m_pages);
    // Same order as kTabs: a new tab needs an entry there and a page here at the same position.
    for (QWidget* page : {static_cast<QWidget*>(m_asa), static_cast<QWidget*>(m_revenueCat),
                          static_cast<QWidget*>(m_asc), static_cast<QWidget*>(m_community)})
        m_pages->addWidget(page);
    column->addWidget(m_pages, 1);

    connect(m_tabs, &QButtonGroup::idClicked, this, &OstrelSettingsView::choose);
    // A preferences window closes from the keyboard too. Spelled out: the standard Close sequence
    // differs between desktops.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this, this, &QWidget::close);
    // A banner (or any view) that stores a tab switches an open window to it.
    connect(m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == kTabPreference)
            selectStoredTab();
    });
    selectStoredTab();
}

void OstrelSettingsView::open(const std::optional<QString>& tab)
{
    // Storing first lets the change notice select the tab; the call below covers a tab that was
    // already stored, which sends no notice.
    if (tab)
        m_context.preferences->setString(preference_key::tessikSettingsTab, tab->toStdString());
    selectStoredTab();
    // Only the minimized bit is cleared, so a maximized window stays maximized when brought back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void OstrelSettingsView::keyPressEvent(QKeyEvent* event)
{
    // As a dialog takes it: an Escape that reaches the window is one no control inside wanted.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    // Every other key takes the default path.
    QWidget::keyPressEvent(event);
}

QString OstrelSettingsView::currentTab() const
{
    // QStringList::value gives an empty string for an index out of range, such as -1 from an empty
    // stack.
    return tabKeys().value(m_pages->currentIndex());
}

void OstrelSettingsView::choose(int index)
{
    m_context.preferences->setString(preference_key::tessikSettingsTab, tabKeys().value(index).toStdString());
    // The change notice selects it; without a notice (nothing changed) it is already selected.
    selectStoredTab();
}

void OstrelSettingsView::selectStoredTab()
{
    // With nothing stored, "appleAds", the first tab, is selected.
    const QString stored = QString::fromStdString(
        m_context.preferences->stringValue(preference_key::tessikSettingsTab, "appleAds"));
    // An unknown key shows the first tab; the stored text stays as it is.
    const int index = std::max(0, int(tabKeys().indexOf(stored)));
    // In the exclusive group, checking one button unchecks the others; setChecked sends no
    // idClicked, so this does not call choose again.
    m_tabs->button(index)->setChecked(true);
    // Guarded so an unchanged page is not set again.
    if (m_pages->currentIndex() != index)
        m_pages->setCurrentIndex(index);
}

} // namespace ostrel::app
