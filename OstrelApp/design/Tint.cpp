/*
 * Turns a tint's role and opacity into colours from the theme's current scheme, read anew at each
 * call.
 */
#include "OstrelApp/design/Tint.h"

namespace ostrel::app {

QColor Tint::fillColor() const
{
    const Theme& theme = Theme::instance();
    if (role == Theme::Role::Primary)
        return theme.primaryFill(opacity);
    return Theme::withOpacity(theme.color(role), opacity);
}

QColor Tint::textColor() const
{
    return Theme::withOpacity(Theme::instance().color(role), opacity);
}

} // namespace ostrel::app
