#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Placement rules of the two windows.
namespace WindowGeometry {

// 88 % of the visible width within 800…1320 and 90 % of the visible height
// within 500…860, floored; 1267 × 810 without a screen (the size for a
// 1440 × 900 screen).
QSize mainWindowDefaultSize(std::optional<QRect> visibleFrame);

inline constexpr QSize kSettingsWindowDefaultSize{1080, 675};

// The top-left that puts `window`'s centre on `anchor`'s centre, moved as
// little as needed to keep the whole window inside `visibleFrame`.
QPoint centeredOver(const QRect& window, const QRect& anchor, const QRect& visibleFrame);

} // namespace WindowGeometry
