#pragma once

#include "OstrelApp/shell/AppContext.h"

#include <cstdint>

class QDialog;
class QWidget;

namespace ostrel::app {

// The metadata experiments sheet of an app (every past push, 14 days before against 14 days
// after), built for the editor's "Experiments…" button; null while the program has none. The
// editor opens what it returns window-modal and lets it delete itself when closed.
QDialog* makeExperimentsSheet(const AppContext& context, std::int64_t appID, QWidget* parent);

} // namespace ostrel::app
