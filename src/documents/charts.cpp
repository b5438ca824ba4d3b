#include "documents/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ooxml/chart.h"

namespace torvane {

namespace {

constexpr double CHART_WIDTH_INCHES = 6.0;
constexpr double COLUMN_CHART_HEIGHT_INCHES = 3.0;

std::string grouped(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
  std::string digits = buffer;
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// Room for the title, the axis and about a third of an inch per bar, within one page.
double horizontal_height(size_t bars) { return std::clamp(1.1 + 0.32 * static_cast<double>(bars), 2.0, 5.5); }

}  // namespace

std::string chart_alt_text(const ReportChart& chart) {
  std::string text = std::string(chart.horizontal ? "Horizontal bar chart" : "Column chart") + ": " + chart.title + ".";
  for (size_t i = 0; i < chart.bars.size(); ++i)
    text += std::string(i == 0 ? " " : "; ") + chart.bars[i].label + ": " + grouped(chart.bars[i].value);
  return chart.bars.empty() ? text : text + ".";
}

bool add_bar_chart(Document& doc, const ReportChart& chart) {
  if (chart.bars.size() < MIN_CHART_BARS) return false;
  ooxml::BarChartSpec spec;
  spec.title = chart.title;
  for (const auto& bar : chart.bars) {
    spec.categories.push_back(bar.label);
    spec.values.push_back(bar.value);
  }
  spec.direction = chart.horizontal ? ooxml::BarDirection::horizontal : ooxml::BarDirection::vertical;
  spec.series_name = chart.value_axis_title.empty() ? chart.title : chart.value_axis_title;
  spec.category_axis_title = chart.category_axis_title;
  spec.value_axis_title = chart.value_axis_title;
  spec.color = LINK_COLOR;
  spec.width_inches = CHART_WIDTH_INCHES;
  spec.height_inches = chart.horizontal ? horizontal_height(chart.bars.size()) : COLUMN_CHART_HEIGHT_INCHES;
  spec.alt_text = chart_alt_text(chart);

  Paragraph paragraph = doc.add_paragraph();
  paragraph.set_alignment(ooxml::Alignment::center);
  Run run = paragraph.add_run();
  // The spec is complete by construction (bars present, sizes positive), so the writer accepts it.
  return ooxml::add_bar_chart(run, spec).empty();
}

}  // namespace torvane
