/*
 * Maps a stored verdict key to its label, colour role and symbol name by comparing it with each
 * known key in turn; a key that matches none yields nullopt.
 */
#include "OstrelApp/design/VerdictStyle.h"

namespace ostrel::app {

std::optional<VerdictStyle> verdictStyle(std::string_view key)
{
    using Role = Theme::Role;
    // Wraps the UTF-8 literals into a VerdictStyle.
    const auto style = [](const char* label, Role color, const char* icon) {
        return VerdictStyle{QString::fromUtf8(label), color, QString::fromUtf8(icon)};
    };
    if (key == "cannibalization")
        return style("Cannibalizing", Role::Caution, "arrow.triangle.branch");
    if (key == "bid_opportunity")
        return style("Bid opportunity", Role::Opportunity, "target");
    if (key == "losing_money")
        return style("Losing money", Role::Loss, "arrow.down.right");
    if (key == "money_pit")
        return style("Money pit", Role::Loss, "flame.fill");
    if (key == "overpaying")
        return style("Overpaying", Role::Caution, "exclamationmark.triangle.fill");
    // Both keys produce an equal style, so a VerdictStyle comparison cannot tell these two
    // verdicts apart.
    if (key == "true_double_down" || key == "double_down")
        return style("Double down", Role::Win, "arrow.up.forward");
    if (key == "ok")
        return style("OK", Role::Neutral, "checkmark");
    if (key == "collecting")
        return style("Collecting", Role::Neutral, "hourglass");
    return std::nullopt;
}

} // namespace ostrel::app
