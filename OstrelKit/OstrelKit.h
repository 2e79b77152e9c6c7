#pragma once

namespace ostrel::OstrelKit {

// The core library's own version text.
inline constexpr const char* version = "0.1.0";

} // namespace ostrel::OstrelKit
