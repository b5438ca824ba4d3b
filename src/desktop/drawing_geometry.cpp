#include "desktop/drawing_geometry.h"

#include <algorithm>
#include <cmath>

namespace mirevo {

std::vector<std::pair<double, double>> _rounded_rect_points(double x1, double y1, double x2, double y2, double r) {
  r = std::max(0.0, std::min({r, (x2 - x1) / 2, (y2 - y1) / 2}));
  return {{x1 + r, y1}, {x2 - r, y1}, {x2, y1}, {x2, y1 + r}, {x2, y2 - r}, {x2, y2},
          {x2 - r, y2}, {x1 + r, y2}, {x1, y2}, {x1, y2 - r}, {x1, y1 + r}, {x1, y1}};
}

int bar_area_width(int width, int value_room) {
  return std::max(40, std::max(width, BAR_CHART_MIN_WIDTH) - BAR_LABEL_WIDTH - std::max(value_room, BAR_VALUE_ROOM));
}

int bar_chart_min_width(int value_room) {
  return std::max(BAR_CHART_MIN_WIDTH, BAR_LABEL_WIDTH + 40 + std::max(value_room, BAR_VALUE_ROOM));
}

std::vector<BarGeometry> bar_chart_geometry(const std::vector<long long>& values, int width, int row_height,
                                            int value_room) {
  long long largest = 0;
  for (long long v : values) largest = std::max(largest, v);
  if (largest <= 0) largest = 1;
  const double area = bar_area_width(width, value_room);
  std::vector<BarGeometry> bars;
  for (size_t i = 0; i < values.size(); ++i) {
    const long long value = std::max(0LL, values[i]);
    BarGeometry bar;
    bar.y0 = static_cast<int>(i) * row_height + 3;
    bar.y1 = bar.y0 + row_height - 6;
    const int length =
        static_cast<int>(area * std::sqrt(static_cast<double>(value)) / std::sqrt(static_cast<double>(largest)));
    bar.bar_end = BAR_LABEL_WIDTH + std::max(length, value != 0 ? 2 : 0);
    bar.value_x = BAR_LABEL_WIDTH + std::max(length, 2) + 6;
    bars.push_back(bar);
  }
  return bars;
}

}  // namespace mirevo
