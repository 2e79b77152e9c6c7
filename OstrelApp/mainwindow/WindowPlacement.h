#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::app {

// Where the main window opens: always whole on the available area of a screen (panels left out),
// its title strip included, and never smaller than `least`, the window's least size.
//
// The first time: 1440 × 900 (larger than the design's 1100 × 680, which leaves the keyword list two
// rows on a desktop with a title bar and a menu bar), but never more than 90% of the screen's
// available area either way, centred on it. After that: where and as large as the user left it
// while every part of it, title strip too, is on some screen's available area (across two screens
// as well). Otherwise, as a window left on a larger screen or one now gone: moved the least way
// into the available area of the screen that holds most of it (the nearest when none does), made
// smaller only where that area is smaller. When `least` is larger than the area, `least` wins: the
// window opens that large at the area's top-left corner. An unreadable or empty stored geometry, or
// no screen at all: the first-time rule.
inline constexpr QSize kOpeningSize{1440, 900};
inline constexpr double kOpeningScreenShare = 0.9;
// The geometry kept is the window's inside; the window manager draws the title bar above it, and
// where it opens is chosen before its frame is known. The title strip is the band this high above
// the inside, about a title bar's height, and counts as part of the window.
inline constexpr int kTitleStripHeight = 24;

QRect firstStartGeometry(const QRect& available);
QRect openingGeometry(const std::optional<QRect>& stored, const QList<QRect>& screens, const QRect& primary,
                      const QSize& least);

// The stored text of a geometry: "x,y,width,height"; anything else reads as none.
std::string geometryText(const QRect& geometry);
std::optional<QRect> geometryFromText(std::string_view text);

} // namespace ostrel::app
