#pragma once
// Native DrawingML bar charts inside a DOCX. A chart is its own package part
// (word/charts/chartN.xml, a `c:chartSpace`) reached through a relationship from the part that
// holds the drawing. The categories and values are written as caches only, with no embedded
// workbook: every reader draws the chart from the caches without recalculating, and Word still
// lets the user restyle it.
#include <string>
#include <vector>

#include "platform/ooxml/docx.h"

namespace torvane::ooxml {

inline constexpr const char* REL_CHART = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr const char* CT_CHART = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr const char* NS_CHART = "http://schemas.openxmlformats.org/drawingml/2006/chart";

enum class BarDirection {
  horizontal,  // bars grow to the right; the first category is drawn at the top
  vertical,    // columns; the first category is drawn at the left
};

/// One single-series bar chart.
struct BarChartDrawing {
  std::string title;
  std::vector<std::string> categories;
  std::vector<double> values;  // one per category
  BarDirection direction = BarDirection::vertical;
  std::string series_name;          // shown by readers that name the series (tooltips, data view)
  std::string category_axis_title;  // "" for none
  std::string value_axis_title;     // "" for none
  std::string color = "1155CC";     // six-digit RGB of the bars
  std::string number_format = "#,##0";
  double width_inches = 6.0;
  double height_inches = 3.0;
  /// What the chart shows, for readers who cannot see it (the drawing's description).
  std::string alt_text;
};

/// The chart part's XML: a `c:chartSpace` holding one bar chart with data labels on the bars,
/// its title and axis titles, the bar colour, and the categories and values as caches.
/// Every text is cleaned for XML.
std::string bar_chart_xml(const BarChartDrawing& chart);

/// Adds the chart part to the run's document (with its relationship from the run's part and its
/// content type) and appends it to the run as an inline drawing of the given size whose
/// description is the alternative text. Returns "" on success or an error text (no run, no
/// categories, categories and values of different lengths, a size that is not positive); on
/// failure nothing is added.
std::string add_bar_chart(Run& run, const BarChartDrawing& chart);

}  // namespace torvane::ooxml
