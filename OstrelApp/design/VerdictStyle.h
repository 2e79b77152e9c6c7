#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>

#include <optional>
#include <string_view>

namespace ostrel::app {

// How a keyword verdict is shown: its label, its colour role and its symbol.
struct VerdictStyle {
    QString label;
    Theme::Role color = Theme::Role::Neutral;
    QString icon;

    friend bool operator==(const VerdictStyle&, const VerdictStyle&) = default;
};

// The style of a verdict by its stored key ("money_pit"); nullopt for a key that is no verdict.
// The two double-down verdicts share one style on purpose.
std::optional<VerdictStyle> verdictStyle(std::string_view key);

} // namespace ostrel::app
