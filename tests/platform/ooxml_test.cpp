#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <stdexcept>

#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/files.h"
#include "platform/ooxml/docx.h"
#include "platform/unicode.h"
#include "temp_folder.h"

namespace torvane::ooxml {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

pugi::xml_document parse(const std::string& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result ok = doc.load_string(xml.c_str());
  EXPECT_TRUE(ok) << ok.description() << "\n" << xml.substr(0, 400);
  return doc;
}

std::vector<std::string> child_names(pugi::xml_node node) {
  std::vector<std::string> names;
  for (pugi::xml_node c : node.children()) names.push_back(c.name());
  return names;
}

using Names = std::vector<std::string>;

TEST(DocxWriter, WritesChildrenInSchemaOrderWhateverTheCallOrder) {
  Document doc;
  Paragraph p = doc.add_paragraph("body");
  p.add_bookmark("mark", 7);  // before any paragraph property exists
  p.set_alignment(Alignment::center);
  p.set_space_after(4);
  p.set_shading("EAF1FB");
  p.set_bottom_border("CCCCCC");
  p.set_style("Heading 2");
  ooxml::Run r = p.add_run("styled");
  r.set_underline().set_size(10.5).set_color("1155CC").set_italic().set_bold();

  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  pugi::xml_node para = xml.select_node("//w:body/w:p").node();
  EXPECT_EQ(child_names(para), (Names{"w:pPr", "w:bookmarkStart", "w:r", "w:r", "w:bookmarkEnd"}));
  EXPECT_EQ(child_names(para.child("w:pPr")), (Names{"w:pStyle", "w:pBdr", "w:shd", "w:spacing", "w:jc"}));
  EXPECT_STREQ(para.child("w:pPr").child("w:pStyle").attribute("w:val").value(), "Heading2");
  EXPECT_STREQ(para.child("w:pPr").child("w:spacing").attribute("w:after").value(), "80");
  pugi::xml_node rpr = xml.select_node("//w:body/w:p/w:r[2]/w:rPr").node();
  EXPECT_EQ(child_names(rpr), (Names{"w:b", "w:i", "w:color", "w:sz", "w:u"}));
  EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "21");
}

TEST(DocxWriter, KeepsSpacesAndWritesBreaksAndTabsAsElements) {
  Document doc;
  doc.add_paragraph("    Brand name(s): ");
  doc.add_paragraph("line one\nline two\r\nthree\tcolumn\rfour");
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  pugi::xml_node first = xml.select_node("//w:body/w:p[1]/w:r/w:t").node();
  EXPECT_STREQ(first.text().get(), "    Brand name(s): ");
  EXPECT_STREQ(first.attribute("xml:space").value(), "preserve");
  pugi::xml_node run = xml.select_node("//w:body/w:p[2]/w:r").node();
  EXPECT_EQ(child_names(run), (Names{"w:t", "w:br", "w:t", "w:br", "w:t", "w:tab", "w:t", "w:br", "w:t"}));
  EXPECT_EQ(doc.paragraphs()[1].text(), "line one\nline two\nthree\tcolumn\nfour");
}

TEST(DocxWriter, DropsCharactersXmlCannotHoldAndRepairsBrokenUtf8) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"control characters",
       std::string("a\x01"
                   "b\x0B"
                   "c\x1F"
                   "d\x7F"
                   "e"),
       "abcd\x7F"
       "e"},
      {"NUL inside", std::string("x\0y", 3), "xy"},
      {"invalid UTF-8 byte", "caf\xE9!", "caf\xEF\xBF\xBD!"},
      {"unpaired surrogate (CESU-8)", "a\xED\xA0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"U+FFFE and U+FFFF", "p\xEF\xBF\xBEq\xEF\xBF\xBFr", "pqr"},
      {"legal text kept", "\xE2\x86\x91 Back \xE2\x80\x94 \xF0\x9F\x92\x8A",
       "\xE2\x86\x91 Back \xE2\x80\x94 \xF0\x9F\x92\x8A"},
  };
  TempFolder dir;
  Document doc;
  for (const auto& c : cases) {
    EXPECT_EQ(xml_safe_text(c.in), c.out) << c.name;
    Paragraph p = doc.add_paragraph(c.in);
    p.add_bookmark(c.in + "_mark", static_cast<long long>(&c - cases));
    p.add_external_hyperlink("https://example.org/" + c.in).add_run(c.in);
  }
  std::string path = dir / "dirty.docx";
  doc.save(path);
  std::optional<std::string> saved = read_package_part(path, "word/document.xml");
  ASSERT_TRUE(saved);
  pugi::xml_document xml = parse(*saved);
  EXPECT_STREQ(xml.select_node("//w:body/w:p[1]/w:r/w:t").node().text().get(),
               "abcd\x7F"
               "e");
  EXPECT_STREQ(xml.select_node("//w:body/w:p[1]/w:bookmarkStart").node().attribute("w:name").value(),
               "abcd\x7F"
               "e_mark");
  EXPECT_OOXML_VALID(path);
}

// Text that needs no change takes a quick path; it must agree with decoding everything, on every
// lead byte followed by the continuation bytes at the edges of each rule, whole and cut short.
TEST(DocxWriter, CleaningAgreesWithAFullDecodeOnEveryKindOfSequence) {
  auto reference = [](const std::string& text) {
    std::string out;
    for (char32_t cp : decode_utf8(sanitize_utf8(text))) {
      if (cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
          (cp >= 0x10000 && cp <= 0x10FFFF))
        append_utf8(out, cp);
    }
    return out;
  };
  const unsigned char seconds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBE, 0xBF, 0xC0, 0xFF};
  const unsigned char thirds[] = {0x41, 0x80, 0xBD, 0xBE, 0xBF};
  const unsigned char fourths[] = {0x41, 0x80, 0xBF};
  size_t checked = 0, failures = 0;
  auto check = [&](const std::string& sequence) {
    for (const std::string& text : {sequence, sequence + "z"}) {
      ++checked;
      if (xml_safe_text(text) != reference(text) && ++failures <= 5)
        ADD_FAILURE() << "bytes " << ::testing::PrintToString(text);
    }
  };
  for (int lead = 0; lead < 256; ++lead) {
    const std::string first(1, static_cast<char>(lead));
    check(first);
    if (lead < 0xC0) continue;  // a single byte is the whole story
    for (unsigned char second : seconds) {
      check(first + static_cast<char>(second));
      for (unsigned char third : thirds) {
        check(first + static_cast<char>(second) + static_cast<char>(third));
        for (unsigned char fourth : fourths)
          check(first + static_cast<char>(second) + static_cast<char>(third) + static_cast<char>(fourth));
      }
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << checked;
}

// The writer remembers the section properties; replacing them through the raw element calls
// must neither leave blocks behind them nor touch freed memory.
TEST(DocxWriter, BlocksGoAheadOfSectionPropertiesReplacedByHand) {
  Document doc;
  doc.add_paragraph("one");
  doc.body().first_child("w:sectPr").remove();
  doc.add_paragraph("no section properties to go ahead of");
  Element replacement = doc.body().append_child("w:sectPr");
  doc.add_table(1, 1);
  doc.add_paragraph("two");
  std::vector<std::string> names;
  for (const Element& e : doc.body().children()) names.push_back(e.name());
  EXPECT_EQ(names.back(), "w:sectPr");
  EXPECT_EQ(doc.body().children().back(), replacement);
  EXPECT_EQ(names[names.size() - 3], "w:tbl");
  EXPECT_EQ(doc.paragraphs().back().text(), "two");
}

TEST(DocxWriter, HoldsVeryLongText) {
  std::string long_text;
  for (int i = 0; i < 50000; ++i) long_text += "word" + std::to_string(i) + " ";
  Document doc;
  doc.add_paragraph(long_text);
  TempFolder dir;
  std::string path = dir / "long.docx";
  doc.save(path);
  pugi::xml_document xml = parse(*read_package_part(path, "word/document.xml"));
  EXPECT_EQ(std::string(xml.select_node("//w:t").node().text().get()), long_text);
}

TEST(DocxWriter, RejectsAStyleTheTemplateLacksAndCellsOutsideTheGrid) {
  Document doc;
  EXPECT_THROW(doc.add_paragraph("x", "Heading 9"), std::invalid_argument);
  Table table = doc.add_table(2, 3);
  EXPECT_EQ(table.row_count(), 2u);
  EXPECT_EQ(table.column_count(), 3u);
  EXPECT_THROW(table.cell(2, 0), std::out_of_range);
  EXPECT_THROW(table.cell(0, 3), std::out_of_range);
  EXPECT_EQ(table.add_row(), 2u);
  EXPECT_NO_THROW(table.cell(2, 2));
}

TEST(DocxWriter, PictureThatCannotLoadLeavesTheRunAndPackageAlone) {
  struct Case {
    const char* file;
    const char* error_part;
  } cases[] = {
      {"not_an_image.png", "not a PNG or JPEG image"},
      {"truncated_logo.png", "cannot decode the image"},
      {"no_such_file.png", "cannot read"},
  };
  for (const auto& c : cases) {
    Document doc;
    ooxml::Run run = doc.add_paragraph().add_run();
    std::string error = run.add_picture(std::string(TORVANE_FIXTURES_DIR) + "/documents/" + c.file, 1.3);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.file << ": " << error;
    EXPECT_EQ(run.xml(), "<w:r/>") << c.file;
    for (const auto& name : doc.part_names()) EXPECT_EQ(name.find("media/"), std::string::npos) << c.file;
  }
}

TEST(DocxWriter, SizesInlinePicturesInProportion) {
  Document doc;
  ooxml::Run run = doc.add_paragraph().add_run();
  ASSERT_EQ(run.add_picture(std::string(TORVANE_FIXTURES_DIR) + "/documents/logo.jpg", 1.3), "");
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  pugi::xml_node extent = xml.select_node("//wp:inline/wp:extent").node();
  EXPECT_STREQ(extent.attribute("cx").value(), "1188720");  // 1.3 in
  EXPECT_STREQ(extent.attribute("cy").value(), "365760");   // 1.3 * 120 / 390 in
  std::string rid = xml.select_node("//a:blip").node().attribute("r:embed").value();
  pugi::xml_document rels = parse(doc.part_xml("word/_rels/document.xml.rels"));
  pugi::xml_node rel = rels.select_node(("//Relationship[@Id='" + rid + "']").c_str()).node();
  EXPECT_STREQ(rel.attribute("Target").value(), "media/image1.jpeg");
  EXPECT_NE(doc.part_xml("[Content_Types].xml").find("Extension=\"jpeg\" ContentType=\"image/jpeg\""),
            std::string::npos);
}

// Every feature of the writer in one package, checked the way a strict reader would.
TEST(DocxWriter, PackageWithEveryFeaturePassesTheStrictChecks) {
  Document doc;
  doc.core_properties().title = "Writer check";
  doc.header()
      .first_paragraph()
      .set_alignment(Alignment::right)
      .add_run()
      .add_picture(std::string(TORVANE_FIXTURES_DIR) + "/documents/logo.png", 1.3);
  Paragraph footer = doc.footer().first_paragraph();
  footer.add_run("Page ");
  footer.add_simple_field("PAGE", "1");
  doc.add_heading("Title", 0);
  Paragraph h1 = doc.add_heading("Heading one", 1);
  h1.add_bookmark("sec_one", 1);
  doc.add_heading("Heading two", 2);
  doc.add_heading("Heading three", 3);
  doc.add_paragraph("first bullet", "List Bullet");
  doc.add_paragraph("second bullet", "List Bullet");
  Paragraph links = doc.add_paragraph("See ");
  links.add_external_hyperlink("https://example.org/a b?x=1&y=2").add_run("outside");
  links.add_run(" and ");
  links.add_internal_hyperlink("sec_one").add_run("inside");
  Table table = doc.add_table(2, 2);
  table.cell(0, 0).first_paragraph().add_run("cell").set_bold();
  table.cell(1, 1).set_shading("EAF1FB");
  doc.add_page_break();
  doc.add_paragraph().add_run().add_picture(std::string(TORVANE_FIXTURES_DIR) + "/documents/logo.jpg", 2);
  doc.add_table(1, 1);  // a table as the body's last block

  Names names = doc.part_names();
  for (const char* expected :
       {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml", "word/document.xml",
        "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml", "word/settings.xml",
        "word/header1.xml", "word/_rels/header1.xml.rels", "word/footer1.xml", "word/media/image1.png",
        "word/media/image2.jpeg"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  EXPECT_EQ(names.front(), "[Content_Types].xml");
  TempFolder dir;
  std::string path = dir / "every feature.docx";
  doc.save(path);
  EXPECT_NE(read_package_part(path, "docProps/core.xml")->find("<dc:title>Writer check</dc:title>"), std::string::npos);
  EXPECT_OOXML_VALID("--strict '" + path + "'");
}

TEST(DocxWriter, EmptyHeaderAndFooterStillHoldAParagraph) {
  Document doc;
  doc.header();
  doc.footer();
  TempFolder dir;
  std::string path = dir / "empty_parts.docx";
  doc.save(path);
  EXPECT_NE(read_package_part(path, "word/header1.xml")->find("<w:p/>"), std::string::npos);
  EXPECT_OOXML_VALID(path);
}

TEST(DocxWriter, FailedSaveReportsTheReasonAndLeavesTheOldFileUntouched) {
  TempFolder dir;
  std::string path = dir / "report.docx";
  ASSERT_TRUE(write_file_atomically(path, "old report").ok());
  // The temporary file beside the target cannot be created when a folder holds its name.
  fs::create_directory(path + ".tmp-" + std::to_string(::getpid()));
  Document doc;
  doc.add_paragraph("new");
  try {
    doc.save(path);
    FAIL() << "save should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Couldn't save the document to " + path), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(path), "old report");

  try {
    doc.save(dir / "missing_folder/report.docx");
    FAIL() << "save into a missing folder should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing_folder/report.docx"), std::string::npos) << e.what();
  }
}

TEST(DocxWriter, ReadPackagePartToleratesWhatIsNotAPackage) {
  TempFolder dir;
  std::string path = dir / "plain.txt";
  ASSERT_TRUE(write_file_atomically(path, "not a zip").ok());
  EXPECT_FALSE(read_package_part(path, "word/document.xml"));
  EXPECT_FALSE(read_package_part(dir / "absent.docx", "word/document.xml"));
  Document doc;
  std::string docx = dir / "doc.docx";
  doc.save(docx);
  EXPECT_FALSE(read_package_part(docx, "word/nothing.xml"));
}

}  // namespace
}  // namespace torvane::ooxml
