#pragma once

// The button lives in design/ now; this name stays until the keyword screen includes it from there.
#include "OstrelApp/design/ProminentButton.h"
