#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <functional>

namespace ostrel::app {

class MainWindow;

// Puts the first-run views into the main window's places: the first-run flow over the whole window
// unless "onboardingComplete" is already set, the welcome pane for when no app is selected, and
// the setup checklist, which follows the window's lists and opens its add-competitor sheet.
// `openSettings` shows the settings window on the tab it remembers.
void placeOnboarding(MainWindow& window, const AppContext& context, std::function<void()> openSettings);

} // namespace ostrel::app
