#pragma once

namespace ostrel {

// The core library's own version text.
struct OstrelKit {
    static constexpr const char* version = "0.1.0";
};

} // namespace ostrel
