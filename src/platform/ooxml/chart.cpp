#include "platform/ooxml/chart.h"

#include <cmath>
#include <cstdio>

#include "platform/ooxml/package.h"

namespace torvane::ooxml {

namespace {

constexpr double EMU_PER_INCH = 914400;
constexpr unsigned CATEGORY_AXIS_ID = 111111111;
constexpr unsigned VALUE_AXIS_ID = 222222222;
constexpr const char* TEXT_COLOR = "404040";
constexpr const char* GRID_COLOR = "D9D9D9";

// A cached number as a reader parses it back: whole numbers without a fraction.
std::string number_text(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  else
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string solid_fill(const std::string& rgb) {
  return "<a:solidFill><a:srgbClr val=\"" + escape_xml(rgb) + "\"/></a:solidFill>";
}

// Text properties of labels: size in hundredths of a point.
std::string text_properties(int size, bool bold = false) {
  return "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"" + std::to_string(size) + "\" b=\"" +
         (bold ? "1" : "0") + "\">" + solid_fill(TEXT_COLOR) +
         "</a:defRPr></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";
}

// A chart or axis title as rich text.
std::string title_xml(const std::string& text, int size, bool bold) {
  const std::string b = bold ? "1" : "0";
  return "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"" + std::to_string(size) +
         "\" b=\"" + b + "\"/></a:pPr><a:r><a:rPr lang=\"en-US\" sz=\"" + std::to_string(size) + "\" b=\"" + b + "\">" +
         solid_fill(TEXT_COLOR) + "</a:rPr><a:t>" + escape_xml(text) +
         "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title>";
}

std::string line(const std::string& rgb) { return "<c:spPr><a:ln w=\"9525\">" + solid_fill(rgb) + "</a:ln></c:spPr>"; }

// The reference names a sheet range as every chart series does; no workbook is embedded, so
// readers use the caches that follow it.
std::string category_data(const std::vector<std::string>& categories) {
  std::string xml = "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$" + std::to_string(categories.size() + 1) +
                    "</c:f><c:strCache><c:ptCount val=\"" + std::to_string(categories.size()) + "\"/>";
  for (size_t i = 0; i < categories.size(); ++i)
    xml += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + escape_xml(categories[i]) + "</c:v></c:pt>";
  return xml + "</c:strCache></c:strRef></c:cat>";
}

std::string value_data(const std::vector<double>& values, const std::string& format) {
  std::string xml = "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$" + std::to_string(values.size() + 1) +
                    "</c:f><c:numCache><c:formatCode>" + escape_xml(format) + "</c:formatCode><c:ptCount val=\"" +
                    std::to_string(values.size()) + "\"/>";
  for (size_t i = 0; i < values.size(); ++i)
    xml += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + number_text(values[i]) + "</c:v></c:pt>";
  return xml + "</c:numCache></c:numRef></c:val>";
}

}  // namespace

std::string bar_chart_xml(const BarChartDrawing& chart) {
  const bool horizontal = chart.direction == BarDirection::horizontal;
  const std::string category_id = std::to_string(CATEGORY_AXIS_ID);
  const std::string value_id = std::to_string(VALUE_AXIS_ID);

  std::string xml = std::string(XML_DECLARATION) + "<c:chartSpace xmlns:c=\"" + NS_CHART + "\" xmlns:a=\"" + NS_A +
                    "\" xmlns:r=\"" + NS_R +
                    "\">"
                    "<c:date1904 val=\"0\"/><c:lang val=\"en-US\"/><c:roundedCorners val=\"0\"/><c:chart>";
  if (!chart.title.empty()) xml += title_xml(chart.title, 1200, true);
  xml += "<c:autoTitleDeleted val=\"" + std::string(chart.title.empty() ? "1" : "0") + "\"/><c:plotArea><c:layout/>";

  xml += "<c:barChart><c:barDir val=\"" + std::string(horizontal ? "bar" : "col") +
         "\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>";
  xml += "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>";
  if (!chart.series_name.empty()) xml += "<c:tx><c:v>" + escape_xml(chart.series_name) + "</c:v></c:tx>";
  xml += "<c:spPr>" + solid_fill(chart.color) + "</c:spPr><c:invertIfNegative val=\"0\"/>";
  xml += "<c:dLbls><c:numFmt formatCode=\"" + escape_xml(chart.number_format) +
         "\" sourceLinked=\"0\"/><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>" + text_properties(900) +
         "<c:dLblPos val=\"outEnd\"/><c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/>"
         "<c:showSerName val=\"0\"/><c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbls>";
  xml += category_data(chart.categories) + value_data(chart.values, chart.number_format) + "</c:ser>";
  xml += "<c:gapWidth val=\"60\"/><c:axId val=\"" + category_id + "\"/><c:axId val=\"" + value_id + "\"/></c:barChart>";

  // Horizontal bars list the categories top-down in their given order, so the category axis runs
  // from its maximum; the value axis then crosses it at the maximum to stay at the bottom.
  xml += "<c:catAx><c:axId val=\"" + category_id + "\"/><c:scaling><c:orientation val=\"" +
         (horizontal ? "maxMin" : "minMax") + "\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"" +
         (horizontal ? "l" : "b") + "\"/>";
  if (!chart.category_axis_title.empty()) xml += title_xml(chart.category_axis_title, 900, false);
  xml +=
      "<c:numFmt formatCode=\"General\" sourceLinked=\"0\"/><c:majorTickMark val=\"none\"/>"
      "<c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/>" +
      line(GRID_COLOR) + text_properties(900) + "<c:crossAx val=\"" + value_id +
      "\"/><c:crosses val=\"autoZero\"/><c:auto val=\"1\"/>"
      "<c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/><c:noMultiLvlLbl val=\"0\"/></c:catAx>";

  xml += "<c:valAx><c:axId val=\"" + value_id +
         "\"/><c:scaling><c:orientation val=\"minMax\"/><c:min val=\"0\"/>"
         "</c:scaling><c:delete val=\"0\"/><c:axPos val=\"" +
         std::string(horizontal ? "b" : "l") + "\"/><c:majorGridlines>" + line(GRID_COLOR) + "</c:majorGridlines>";
  if (!chart.value_axis_title.empty()) xml += title_xml(chart.value_axis_title, 900, false);
  xml += "<c:numFmt formatCode=\"" + escape_xml(chart.number_format) +
         "\" sourceLinked=\"0\"/><c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/>"
         "<c:tickLblPos val=\"nextTo\"/><c:spPr><a:ln><a:noFill/></a:ln></c:spPr>" +
         text_properties(900) + "<c:crossAx val=\"" + category_id + "\"/><c:crosses val=\"" +
         (horizontal ? "max" : "autoZero") + "\"/><c:crossBetween val=\"between\"/></c:valAx>";

  xml +=
      "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr></c:plotArea>"
      "<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart>"
      "<c:spPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:ln><a:noFill/></a:ln></c:spPr>" +
      text_properties(900) + "</c:chartSpace>";
  return xml;
}

std::string add_bar_chart(Run& run, const BarChartDrawing& chart) {
  if (!run.valid() || !run.document()) return "no run to hold the chart";
  if (chart.categories.empty()) return "a chart needs at least one category";
  if (chart.categories.size() != chart.values.size()) return "a chart needs one value per category";
  if (!(chart.width_inches > 0) || !(chart.height_inches > 0)) return "chart size must be positive";

  Document& doc = *run.document();
  const std::string part_name = doc.add_part("word/charts/chart", ".xml", CT_CHART, bar_chart_xml(chart));
  // Relationship targets are relative to the folder of the part that holds the drawing (word/).
  const std::string rid = doc.add_relationship(run.part(), REL_CHART, part_name.substr(5), false);
  Element data = run.add_inline_graphic(NS_CHART, std::llround(chart.width_inches * EMU_PER_INCH),
                                        std::llround(chart.height_inches * EMU_PER_INCH),
                                        chart.title.empty() ? "Chart" : chart.title, chart.alt_text);
  Element frame = data.append_child("c:chart");
  frame.set_attribute("xmlns:c", NS_CHART);
  frame.set_attribute("r:id", rid);
  return "";
}

}  // namespace torvane::ooxml
