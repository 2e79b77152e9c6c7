#pragma once

#include <QList>
#include <QRect>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::app {

// Where the main window opens.
//
// The first time: 1440 × 900 (larger than the design's 1100 × 680, which leaves the keyword list two
// rows on a desktop with a title bar and a menu bar), but never more than 90% of the screen's
// available area either way, centred on it. After that: where and as large as the user left it
// (across two screens, or partly off one, too) while its title strip meets a screen's available
// area, so the user can grab it; otherwise moved onto the nearest screen's available area as
// large as it was, made smaller only where that area is smaller. An unreadable or empty stored
// geometry, or no screen at all: the first-time rule.
inline constexpr QSize kOpeningSize{1440, 900};
inline constexpr double kOpeningScreenShare = 0.9;
// The geometry kept is the window's inside; the window manager draws the title bar above it. The
// title strip is the band this high above the inside, about a title bar's height; a window moved
// onto a screen keeps it on the screen too.
inline constexpr int kTitleStripHeight = 24;

QRect firstStartGeometry(const QRect& available);
QRect openingGeometry(const std::optional<QRect>& stored, const QList<QRect>& screens, const QRect& primary);

// The stored text of a geometry: "x,y,width,height"; anything else reads as none.
std::string geometryText(const QRect& geometry);
std::optional<QRect> geometryFromText(std::string_view text);

} // namespace ostrel::app
