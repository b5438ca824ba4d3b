// The document check itself: it passes what the writer produces and finds each kind of fault
// the document tests rely on it to find.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ooxml_check.h"
#include "platform/ooxml/docx.h"
#include "temp_folder.h"

namespace torvane::ooxml {
namespace {

namespace fs = std::filesystem;

const char* const IMAGE_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Two pages: headings, a bookmark with an internal link to it, an external link, a table,
// a picture in the header and a page number field.
void write_sample(Document& doc) {
  doc.header().first_paragraph().add_run().add_picture(std::string(TORVANE_FIXTURES_DIR) + "/documents/logo.png", 1.3);
  doc.footer().first_paragraph().add_simple_field("PAGE", "1");
  doc.add_heading("Checked report", 0);
  doc.add_heading("Findings", 1).add_bookmark("findings", 1);
  Paragraph links = doc.add_paragraph("See ");
  links.add_internal_hyperlink("findings").add_run("the findings");
  links.add_external_hyperlink("https://example.org/?q=a b").add_run(" and the source");
  doc.add_table(2, 2).cell(0, 0).first_paragraph().add_run("cell").set_bold();
  doc.add_page_break();
  doc.add_paragraph("second page", "List Bullet");
}

std::string saved(const Document& doc, const testing::TempFolder& folder, const std::string& name) {
  std::string path = folder / (name + ".docx");
  doc.save(path);
  return path;
}

TEST(DocumentCheck, PassesTheWritersPackageAndFindsEachFault) {
  struct Case {
    const char* name;
    std::function<void(Document&)> damage;
    bool valid;
    const char* expected;  // part of the file's lines
  } cases[] = {
      {"valid", [](Document&) {}, true, "; 1 bookmark, 1 bookmark reference;"},
      {"paragraph properties after a run", [](Document& doc) { doc.add_paragraph("late").append_child("w:pPr"); },
       false,
       "word/document.xml: schema: /w:document/w:body/w:p[6]/w:pPr: Element 'w:pPr': This element is not expected."},
      {"relationship to a missing part",
       [](Document& doc) { doc.add_relationship(doc.body().part(), IMAGE_REL, "media/gone.png", false); }, false,
       "(type image) target \"media/gone.png\" does not exist in the package"},
      {"relationship id not declared",
       [](Document& doc) { doc.add_paragraph().append_child("w:hyperlink").set_attribute("r:id", "rId99"); }, false,
       "word/document.xml: rels: w:hyperlink/@r:id=\"rId99\" is not declared in word/_rels/document.xml.rels"},
      {"bookmark never ended",
       [](Document& doc) {
         Element start = doc.add_paragraph("open").append_child("w:bookmarkStart");
         start.set_attribute("w:id", "7");
         start.set_attribute("w:name", "open_end");
       },
       false, "word/document.xml: bookmarks: bookmarkStart id 7 (\"open_end\") has no bookmarkEnd"},
      {"link to a missing bookmark",
       [](Document& doc) { doc.add_paragraph().add_internal_hyperlink("nowhere").add_run("lost"); }, false,
       "bookmarks: w:hyperlink/@w:anchor names bookmark \"nowhere\", which does not exist"},
      {"run properties out of order",
       [](Document& doc) {
         doc.add_paragraph().add_run("big").set_size(14).property("w:sz").parent().append_child("w:b");
       },
       false, "order: /w:document/w:body/w:p[6]/w:r/w:rPr: w:b must come before w:sz"},
  };
  // One run over every package: the schemas are compiled once, each line names its file.
  testing::TempFolder folder;
  std::vector<std::string> paths;
  std::string args;
  for (const auto& c : cases) {
    Document doc;
    write_sample(doc);
    c.damage(doc);
    paths.push_back(saved(doc, folder, "case" + std::to_string(paths.size())));
    args += " '" + paths.back() + "'";
  }
  testing::CheckResult result = testing::run_ooxml_check(args);
  ASSERT_TRUE(result.ran) << TORVANE_DOCCHECK;
  EXPECT_EQ(result.status, 1) << result.output;
  for (size_t i = 0; i < paths.size(); ++i) {
    const Case& c = cases[i];
    std::string lines;  // this file's lines
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);)
      if (line.rfind(paths[i] + ": ", 0) == 0 || line.rfind("OK " + paths[i] + ": ", 0) == 0) lines += line + "\n";
    EXPECT_NE(lines.find(c.expected), std::string::npos) << c.name << "\n" << result.output;
    EXPECT_EQ(lines.rfind("OK ", 0) == 0 && lines.find('\n') == lines.size() - 1, c.valid) << c.name << "\n" << lines;
  }
}

TEST(DocumentCheck, RendersCountsPagesAndWritesPictures) {
  Document doc;
  write_sample(doc);
  testing::TempFolder folder;
  std::string path = saved(doc, folder, "pages");
  std::string pictures = folder / "pictures";
  testing::CheckResult two = testing::run_ooxml_check("--png '" + pictures + "' --expect-pages 2 '" + path + "'");
  EXPECT_EQ(two.status, 0) << two.output;
  EXPECT_NE(two.output.find("rendered 2 pages"), std::string::npos) << two.output;
  std::string stem = fs::path(path).stem().string();
  for (const std::string& file : {stem + ".pdf", stem + "-1.png", stem + "-2.png"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(pictures) / file)) << file;

  testing::CheckResult three = testing::run_ooxml_check("--render --expect-pages 3 '" + path + "'");
  EXPECT_EQ(three.status, 1) << three.output;
  EXPECT_NE(three.output.find(": -: render: rendered 2 pages, expected 3"), std::string::npos) << three.output;
}

// Page fill: how far down its body each page's content reaches, and a limit on sparse pages
// besides the last.
TEST(DocumentCheck, MeasuresHowFullEachPageIs) {
  Document doc;
  for (int i = 0; i < 20; ++i) doc.add_paragraph("A line of the first page, number " + std::to_string(i) + ".");
  doc.add_page_break();
  doc.add_paragraph("A stranded line.");
  doc.add_page_break();
  doc.add_paragraph("The last page may be short.");
  testing::TempFolder folder;
  const std::string path = saved(doc, folder, "fill");

  const testing::CheckResult none = testing::run_ooxml_check("--fill --sparse-pages 0 '" + path + "'");
  EXPECT_EQ(none.status, 1) << none.output;
  std::smatch fills;
  ASSERT_TRUE(std::regex_search(none.output, fills, std::regex(R"(: -: info: page fill (\d+)% (\d+)% (\d+)%\n)")))
      << none.output;
  EXPECT_GE(std::stoi(fills[1]), 50) << none.output;
  EXPECT_LT(std::stoi(fills[2]), 10) << none.output;
  EXPECT_NE(none.output.find(": -: fill: pages 2 (besides the last) are under 25% full; at most 0 may be"),
            std::string::npos)
      << none.output;

  const testing::CheckResult one = testing::run_ooxml_check("--fill --sparse-pages 1 '" + path + "'");
  EXPECT_EQ(one.status, 0) << one.output;
}

TEST(DocumentCheck, WithoutXmllintItIsASetupErrorNotAPass) {
  Document doc;
  testing::TempFolder folder;
  std::string path = saved(doc, folder, "setup");
  testing::CheckResult result =
      testing::run_command(std::string("PATH=/nonexistent /usr/bin/python3 '") + TORVANE_DOCCHECK + "' '" + path + "'");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("doccheck: xmllint not found"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace torvane::ooxml
