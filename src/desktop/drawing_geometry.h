#pragma once
// Geometry of the drawn components, kept apart from the painting so it is tested as numbers.
#include <utility>
#include <vector>

namespace mirevo {

/// The twelve points whose smoothed closed polygon is a rectangle from (x1, y1) to (x2, y2)
/// with corners of radius r (clamped to 0 .. half the width and half the height). Smoothing
/// treats each point as the control point of a parabolic arc between the midpoints of its two
/// edges, so the sides stay straight and each corner is an arc with the corner as control point.
std::vector<std::pair<double, double>> _rounded_rect_points(double x1, double y1, double x2, double y2, double r);

inline constexpr int BAR_LABEL_WIDTH = 160;
inline constexpr int BAR_CHART_MIN_WIDTH = 220;

struct BarGeometry {
  int y0 = 0;       ///< top of the bar band
  int y1 = 0;       ///< bottom of the bar band
  int bar_end = 0;  ///< x where the bar ends; equal to BAR_LABEL_WIDTH when no bar is drawn
  int value_x = 0;  ///< left edge of the value text
};

/// Room kept right of the longest bar for its number when the caller does not measure it.
inline constexpr int BAR_VALUE_ROOM = 40;

/// Bar area for a canvas `width` wide: max(40, max(width, 220) - 160 - value_room), where
/// `value_room` is the widest number's width and its gap, so no number is ever cut.
int bar_area_width(int width, int value_room = BAR_VALUE_ROOM);

/// One band per value, square-root scaled against the largest value (1 when all are 0).
std::vector<BarGeometry> bar_chart_geometry(const std::vector<long long>& values, int width, int row_height,
                                            int value_room = BAR_VALUE_ROOM);

/// The narrowest canvas on which the bars (at least 40 pixels) and numbers `value_room` wide fit.
int bar_chart_min_width(int value_room);

}  // namespace mirevo
