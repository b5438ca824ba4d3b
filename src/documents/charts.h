#pragma once
// Charts of the document toolkit: a native bar chart after the list it pictures, in the accent
// colour, with the values on the bars and alternative text naming what it shows. Every report
// that pictures a list uses these.
#include <string>
#include <vector>

#include "documents/toolkit.h"

namespace torvane {

/// One bar: the list entry's label and its count.
struct ChartBar {
  std::string label;
  double value = 0;
};

struct ReportChart {
  std::string title;
  std::vector<ChartBar> bars;  // in the order of the list pictured
  bool horizontal = true;      // horizontal bars suit long labels; columns suit a few short ones
  std::string category_axis_title;
  std::string value_axis_title;
};

/// Fewer than two bars picture nothing a reader would not take in from the list itself.
inline constexpr std::size_t MIN_CHART_BARS = 2;

/// The alternative text: "Bar chart: «title». «label»: «value»; …" with the values grouped by
/// thousands.
std::string chart_alt_text(const ReportChart& chart);

/// A centred paragraph holding the chart (6 inches wide, its height growing with the bars of a
/// horizontal chart). Writes nothing and returns false when there are fewer than two bars.
bool add_bar_chart(Document& doc, const ReportChart& chart);

}  // namespace torvane
