/*
 * Builds the first-run views and hands each to its place in the main window, all in one call. The
 * onboarding cover is added only while the completion preference is unset. The welcome pane is
 * always added, and its search takes the keyboard when that preference changes while the pane is
 * visible. The setup checklist follows the window's setup progress. Settings requests from both
 * the cover and the checklist go to the caller's `openSettings`.
 */
#include "OstrelApp/onboarding/OnboardingPlacement.h"

#include "OstrelApp/mainwindow/MainWindow.h"
#include "OstrelApp/onboarding/AppSearchPanel.h"
#include "OstrelApp/onboarding/OnboardingFlow.h"
#include "OstrelApp/onboarding/SetupChecklist.h"
#include "OstrelApp/onboarding/WelcomePane.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/engine/Preferences.h"

namespace ostrel::app {

void placeOnboarding(MainWindow& window, const AppContext& context, std::function<void()> openSettings)
{
    // Once complete, the flow is never built again.
    if (!context.preferences->boolValue(preference_key::onboardingComplete, false)) {
        auto* flow = new OnboardingFlow(context);
        // The flow itself is the connection's context object, so this link goes away when the flow
        // is destroyed.
        QObject::connect(flow, &OnboardingFlow::openSettingsRequested, flow, openSettings);
        window.setOnboardingCover(flow);
    }

    auto* pane = new WelcomePane(context);
    window.setWelcomePane(pane);
    // The pane lay under the cover; once the cover goes, typing goes to its search.
    QObject::connect(context.preferences, &Preferences::changed, pane, [pane](const QString& key) {
        if (key == QLatin1String(preference_key::onboardingComplete.data()) && pane->isVisible())
            pane->search()->focusField();
    });

    auto* checklist = new SetupChecklist(context);
    // Seeded once here. After that, every `appsChanged` re-reads the window's progress, which
    // keeps the data steps in step with the tracked apps.
    checklist->setProgress(window.setupProgress());
    QObject::connect(&window, &MainWindow::appsChanged, checklist,
                     [checklist, &window] { checklist->setProgress(window.setupProgress()); });
    QObject::connect(checklist, &SetupChecklist::addCompetitorRequested, &window, &MainWindow::openAddCompetitor);
    QObject::connect(checklist, &SetupChecklist::openSettingsRequested, checklist, openSettings);
    window.setSetupChecklist(checklist);
}

} // namespace ostrel::app
