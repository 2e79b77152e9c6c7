/*
 * Lays out a vertically centred column with the brand mark, a greeting, and an app search panel.
 * Choosing a search result hands it to `addOwnApp`, and keyword discovery is requested once the
 * app is added. The pane focuses the search field whenever it is shown by the program, and resets
 * the search whenever it is hidden by the program.
 */
#include "OstrelApp/onboarding/WelcomePane.h"

#include "OstrelApp/design/BrandMark.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/sheets/SheetParts.h"
#include "OstrelApp/shell/Engine.h"

#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ostrel::app {

WelcomePane::WelcomePane(const AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("welcome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(18);
    // Equal stretches above and below the content keep the column centred vertically.
    column->addStretch(1);

    column->addWidget(new BrandMark(26, this), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = makeLabel(QStringLiteral("Welcome to Tessik"), uiFont(24, FontWeight::Bold, FontDesign::Rounded),
                            Theme::Role::Primary, this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* lines = makeLabel(QStringLiteral("Track what your App Store keywords earn.\nStart by finding your app."),
                            uiFont(13), Theme::Role::Secondary, this);
    lines->setObjectName(QStringLiteral("welcomeText"));
    lines->setAlignment(Qt::AlignCenter);
    texts->addWidget(lines, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    m_search = new AppSearchPanel(m_context, AppSearchPanel::Style::welcomePane(), this);
    column->addWidget(m_search, 0, Qt::AlignHCenter);
    connect(m_search, &AppSearchPanel::chosen, this, &WelcomePane::add);
    column->addStretch(1);
}

void WelcomePane::add(const SearchResult& result)
{
    // Bound to the engine, not to the pane: the pane goes as soon as the window selects the new app.
    QPointer<Engine> engine = m_context.engine;
    addOwnApp(m_context.engine, m_context.db, result, [engine](const TrackedApp& app) {
        // If the engine has been destroyed by the time the app is added, discovery is skipped.
        if (engine)
            engine->discoverKeywords(app);
    });
}

void WelcomePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows the window system causes on its own, such as un-minimising, leave focus where it was.
    if (!event->spontaneous())
        m_search->focusField();
}

void WelcomePane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The pane is built anew, in effect, each time it comes back.
    if (!event->spontaneous())
        m_search->reset();
}

} // namespace ostrel::app
