#pragma once

// The rule lives in design/ now; this name stays until the keyword screen and the tray panel
// include it from there.
#include "OstrelApp/design/Hairline.h"
