/*
 * Checks bar charts at three levels: the chart XML alone, its wiring into a document's parts, and
 * a saved .docx given to an outside check. The XML tests parse what bar_chart_xml writes and query
 * it by XPath, so they compare decoded values and not raw text. The document tests go through
 * add_bar_chart, which returns an empty string on success and an error message otherwise. Most
 * cases start from one sample chart and change only the fields they are about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>

#include "ooxml_check.h"
#include "platform/ooxml/chart.h"
#include "temp_folder.h"

namespace torvane::ooxml {
namespace {

namespace fs = std::filesystem;

// A failed parse is recorded but does not stop the test, since the ASSERT macros cannot be used in
// a function that returns a value. The queries that follow then run on whatever was loaded.
pugi::xml_document parse(const std::string& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result ok = doc.load_string(xml.c_str());
  EXPECT_TRUE(ok) << ok.description() << "\n" << xml.substr(0, 400);
  return doc;
}

// Collects from every cache of that name in the part, so a series name kept in a c:strCache would
// show up as an extra entry beside the categories. pugixml compares prefixed names as plain text,
// so "c:" must match the prefix as written.
std::vector<std::string> cached(const pugi::xml_document& xml, const char* cache) {
  std::vector<std::string> values;
  for (auto pt : xml.select_nodes((std::string("//") + cache + "/c:pt/c:v").c_str()))
    values.push_back(pt.node().text().get());
  return values;
}

// Gives an empty string when nothing matches, because pugixml's null nodes and attributes read as
// empty. A missing element therefore shows up as a failed comparison, not a crash.
std::string attribute(const pugi::xml_document& xml, const char* path) {
  return xml.select_node(path).attribute().value();
}

BarChartDrawing reactions_chart() {
  BarChartDrawing chart;
  chart.title = "Most frequently reported reactions";
  // The & and < need escaping in XML; reading the same text back after parsing shows it was
  // escaped exactly once.
  chart.categories = {"NAUSEA", "VOMITING", "Diarrhoea & <other>"};
  chart.values = {41237, 3120.5, 7};
  chart.direction = BarDirection::horizontal;
  chart.series_name = "Reports";
  chart.value_axis_title = "Reports";
  chart.alt_text = "Bar chart of the three most frequently reported reactions";
  return chart;
}

TEST(BarChartPart, CachesTheCategoriesAndValuesInTheirOrder) {
  pugi::xml_document xml = parse(bar_chart_xml(reactions_chart()));
  EXPECT_EQ(cached(xml, "c:strCache"), (std::vector<std::string>{"NAUSEA", "VOMITING", "Diarrhoea & <other>"}));
  EXPECT_EQ(cached(xml, "c:numCache"), (std::vector<std::string>{"41237", "3120.5", "7"}));
  EXPECT_EQ(attribute(xml, "//c:strCache/c:ptCount/@val"), "3");
  EXPECT_EQ(attribute(xml, "//c:numCache/c:ptCount/@val"), "3");
  // Caches only: nothing for a reader to recalculate from.
  EXPECT_FALSE(xml.select_node("//c:externalData"));
}

TEST(BarChartPart, DrawsTitleColourLabelsAndDirection) {
  struct Case {
    const char* name;
    BarDirection direction;
    const char* bar_dir;
    // Horizontal bars list categories from the bottom up by default, so the axis has to be
    // reversed (maxMin) to put the first one on top.
    const char* category_orientation;
  } cases[] = {{"horizontal bars, first category on top", BarDirection::horizontal, "bar", "maxMin"},
               {"columns, first category on the left", BarDirection::vertical, "col", "minMax"}};
  for (const auto& c : cases) {
    BarChartDrawing chart = reactions_chart();
    chart.direction = c.direction;
    chart.category_axis_title = "Reaction";
    pugi::xml_document xml = parse(bar_chart_xml(chart));
    EXPECT_EQ(attribute(xml, "//c:barDir/@val"), c.bar_dir) << c.name;
    EXPECT_EQ(attribute(xml, "//c:catAx/c:scaling/c:orientation/@val"), c.category_orientation) << c.name;
    EXPECT_STREQ(xml.select_node("/c:chartSpace/c:chart/c:title//a:t").node().text().get(),
                 "Most frequently reported reactions")
        << c.name;
    EXPECT_STREQ(xml.select_node("//c:catAx/c:title//a:t").node().text().get(), "Reaction") << c.name;
    EXPECT_STREQ(xml.select_node("//c:valAx/c:title//a:t").node().text().get(), "Reports") << c.name;
    EXPECT_EQ(attribute(xml, "//c:ser/c:spPr/a:solidFill/a:srgbClr/@val"), "1155CC") << c.name;
    EXPECT_EQ(attribute(xml, "//c:ser/c:dLbls/c:showVal/@val"), "1") << c.name;
  }
  // The sample has no category axis title, so clearing these two leaves no c:title anywhere.
  // autoTitleDeleted must then be 1, or Office may show the series name as the title of a
  // single-series chart.
  BarChartDrawing untitled = reactions_chart();
  untitled.title.clear();
  untitled.value_axis_title.clear();
  pugi::xml_document xml = parse(bar_chart_xml(untitled));
  EXPECT_FALSE(xml.select_node("//c:title"));
  EXPECT_EQ(attribute(xml, "//c:autoTitleDeleted/@val"), "1");
}

TEST(BarChartPart, AddsPartRelationshipContentTypeAndAltText) {
  Document doc;
  ooxml::Run first = doc.add_paragraph().add_run();
  ASSERT_EQ(add_bar_chart(first, reactions_chart()), "");
  BarChartDrawing second_chart = reactions_chart();
  second_chart.alt_text = "second";
  ooxml::Run second = doc.add_paragraph().add_run();
  ASSERT_EQ(add_bar_chart(second, second_chart), "");

  std::vector<std::string> names = doc.part_names();
  for (const char* part : {"word/charts/chart1.xml", "word/charts/chart2.xml"})
    EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
  // The content types list names parts with a leading slash, unlike part_names().
  pugi::xml_document types = parse(doc.part_xml("[Content_Types].xml"));
  EXPECT_EQ(attribute(types, "//*[@PartName='/word/charts/chart1.xml']/@ContentType"), CT_CHART);

  pugi::xml_document body = parse(doc.part_xml("word/document.xml"));
  auto frames = body.select_nodes("//wp:inline");
  // Stops here on a wrong count, as both frames are indexed below.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_STREQ(frames[0].node().child("wp:docPr").attribute("descr").value(),
               "Bar chart of the three most frequently reported reactions");
  // Drawing ids have to differ within one document.
  EXPECT_STRNE(frames[0].node().child("wp:docPr").attribute("id").value(),
               frames[1].node().child("wp:docPr").attribute("id").value());
  // The sample sets no width, so this is the default: 6 × 914,400 EMU per inch = 5,486,400.
  EXPECT_EQ(attribute(body, "(//wp:inline)[1]/wp:extent/@cx"), "5486400");  // 6 inches

  pugi::xml_document rels = parse(doc.part_xml("word/_rels/document.xml.rels"));
  // Follows the second drawing's r:id through the relationships to its part; the target is
  // relative to word/. The parentheses matter: without them [2] would mean a second c:chart within
  // one parent.
  std::string rid = attribute(body, "(//c:chart)[2]/@r:id");
  std::string target = rels.select_node(("//*[@Id='" + rid + "']/@Target").c_str()).attribute().value();
  EXPECT_EQ(target, "charts/chart2.xml");
  EXPECT_EQ(attribute(rels, ("//*[@Id='" + rid + "']/@Type").c_str()), REL_CHART);
}

// Each case breaks one rule and keeps the rest valid. With no categories the value count still
// matches, 0 to 0, so only the first message fits.
TEST(BarChartPart, RefusesWhatCannotBeDrawnAndAddsNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> categories;
    std::vector<double> values;
    double width;
    const char* error;
  } cases[] = {
      {"no categories", {}, {}, 6, "a chart needs at least one category"},
      {"a value missing", {"a", "b"}, {1}, 6, "a chart needs one value per category"},
      {"no width", {"a"}, {1}, 0, "chart size must be positive"},
  };
  for (const auto& c : cases) {
    Document doc;
    ooxml::Run run = doc.add_paragraph().add_run();
    BarChartDrawing chart;
    chart.categories = c.categories;
    chart.values = c.values;
    chart.width_inches = c.width;
    EXPECT_EQ(add_bar_chart(run, chart), c.error) << c.name;
    std::vector<std::string> names = doc.part_names();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("chart") != n.npos; }),
              0)
        << c.name;
    // The empty run stays in the document; only the drawing must be absent.
    EXPECT_EQ(doc.part_xml("word/document.xml").find("w:drawing"), std::string::npos) << c.name;
  }
}

TEST(BarChartPart, PackageWithChartsIsValidAndRenders) {
  Document doc;
  doc.add_heading("Charts", 1);
  ooxml::Run bars = doc.add_paragraph().add_run();
  ASSERT_EQ(add_bar_chart(bars, reactions_chart()), "");
  // Sets no direction, series name or width, so the defaults go through the package check too.
  BarChartDrawing columns;
  columns.title = "Serious vs. non-serious reports";
  columns.categories = {"Serious", "Non-serious"};
  columns.values = {1200, 800};
  columns.category_axis_title = "Seriousness";
  columns.value_axis_title = "Reports";
  columns.alt_text = "Column chart: 1,200 serious and 800 non-serious reports";
  ooxml::Run column_run = doc.add_paragraph().add_run();
  ASSERT_EQ(add_bar_chart(column_run, columns), "");
  const testing::TempFolder folder;
  const std::string path = folder / "charts.docx";
  doc.save(path);
  EXPECT_OOXML_VALID("--strict --render " + path);
}

}  // namespace
}  // namespace torvane::ooxml
