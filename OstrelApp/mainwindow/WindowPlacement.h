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
// available area either way, centred on it. After that: where and as large as the user left it,
// while some screen can still show all of it; otherwise the first-time rule again.
inline constexpr QSize kOpeningSize{1440, 900};
inline constexpr double kOpeningScreenShare = 0.9;

QRect firstStartGeometry(const QRect& available);
QRect openingGeometry(const std::optional<QRect>& stored, const QList<QRect>& screens, const QRect& primary);

// The stored text of a geometry: "x,y,width,height"; anything else reads as none.
std::string geometryText(const QRect& geometry);
std::optional<QRect> geometryFromText(std::string_view text);

} // namespace ostrel::app
