/*
 * Turns a ReportChart into a bar chart drawing inside a centred paragraph of the document.
 * add_bar_chart copies labels and values into the drawing, picks its size and attaches the
 * sentence that chart_alt_text builds from the same bars, so picture and description agree.
 */
#include "documents/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ooxml/chart.h"

namespace torvane {

namespace {

constexpr double CHART_WIDTH_INCHES = 6.0;
constexpr double COLUMN_CHART_HEIGHT_INCHES = 3.0;

// Rounds to a whole number and puts a comma wherever a multiple of three digits remains: 1234567
// becomes "1,234,567". The sign is added last so that it does not count as a digit.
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

// Two bars give, for example, "Column chart: Reports. A: 1,200; B: 30."
std::string chart_alt_text(const ReportChart& chart) {
  std::string text = std::string(chart.horizontal ? "Horizontal bar chart" : "Column chart") + ": " + chart.title + ".";
  for (size_t i = 0; i < chart.bars.size(); ++i)
    text += std::string(i == 0 ? " " : "; ") + chart.bars[i].label + ": " + grouped(chart.bars[i].value);
  return chart.bars.empty() ? text : text + ".";
}

bool add_bar_chart(Document& doc, const ReportChart& chart) {
  // Checked before the document is touched, so a refused chart leaves no empty paragraph.
  if (chart.bars.size() < MIN_CHART_BARS) return false;
  ooxml::BarChartDrawing drawing;
  drawing.title = chart.title;
  for (const auto& bar : chart.bars) {
    drawing.categories.push_back(bar.label);
    drawing.values.push_back(bar.value);
  }
  drawing.direction = chart.horizontal ? ooxml::BarDirection::horizontal : ooxml::BarDirection::vertical;
  drawing.series_name = chart.value_axis_title.empty() ? chart.title : chart.value_axis_title;
  drawing.category_axis_title = chart.category_axis_title;
  drawing.value_axis_title = chart.value_axis_title;
  drawing.color = LINK_COLOR;
  drawing.width_inches = CHART_WIDTH_INCHES;
  // Two bars compute to 1.74 inches and are raised to 2.0, ten take 4.3, and fourteen (5.58) are
  // held at 5.5.
  drawing.height_inches = chart.horizontal ? horizontal_height(chart.bars.size()) : COLUMN_CHART_HEIGHT_INCHES;
  drawing.alt_text = chart_alt_text(chart);

  Paragraph paragraph = doc.add_paragraph();
  paragraph.set_alignment(ooxml::Alignment::center);
  Run run = paragraph.add_run();
  // The drawing is complete by construction (bars present, sizes positive), so the writer accepts it.
  return ooxml::add_bar_chart(run, drawing).empty();
}

}  // namespace torvane
