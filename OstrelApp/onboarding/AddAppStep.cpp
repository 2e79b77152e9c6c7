/*
 * Builds the onboarding page where the user picks their own app: a centred heading and subtitle
 * over an AppSearchPanel in its add-app sizes. A chosen match goes through add(), which hands it
 * to addOwnApp with the context's database, and only a stored record reaches added(). Showing the
 * page puts the keyboard into the search field.
 */
#include "OstrelApp/onboarding/AddAppStep.h"

#include "OstrelApp/design/Typography.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/onboarding/OnboardingParts.h"
#include "OstrelApp/sheets/SheetParts.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace ostrel::app {

AddAppStep::AddAppStep(const AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("addAppStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto* title = makeLabel(QStringLiteral("Which app is yours?"), uiFont(26, FontWeight::Bold, FontDesign::Rounded),
                            Theme::Role::Primary, this);
    title->setObjectName(QStringLiteral("addAppTitle"));
    heading->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle
        = new WrappingLabel(QStringLiteral("Search the App Store. Tessik will find the keywords it already ranks for."),
                            uiFont(13), Theme::Role::Secondary, this);
    subtitle->setObjectName(QStringLiteral("addAppText"));
    heading->addLayout(centredText(subtitle, 560));
    column->addLayout(heading);

    m_search = new AppSearchPanel(m_context, AppSearchPanel::Style::addAppStep(), this);
    column->addWidget(m_search, 0, Qt::AlignHCenter);
    // The panel only reports the match; storing it and announcing it are left to this page.
    connect(m_search, &AppSearchPanel::chosen, this, &AddAppStep::add);
}

void AddAppStep::add(const SearchResult& result)
{
    // The callback captures this and is passed this page as addOwnApp's context, so added() is
    // emitted only from the completion handler and only with the stored record.
    addOwnApp(this, m_context.db, result, [this](const TrackedApp& app) { emit added(app); });
}

void AddAppStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only non-spontaneous shows, such as the flow switching to this page, move focus into the
    // field; a show that comes from the window system leaves focus where it was.
    if (!event->spontaneous())
        m_search->focusField();
}

} // namespace ostrel::app
