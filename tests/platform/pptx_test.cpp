#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <stdexcept>

#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/files.h"
#include "platform/ooxml/pptx.h"
#include "temp_folder.h"

namespace torvane::ooxml {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::vector<std::string> listing(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

Names placeholder_names(const Slide& slide) {
  Names names;
  for (const auto& p : slide.placeholders()) names.push_back(p.name());
  return names;
}

void fill(Placeholder placeholder, const std::vector<std::string>& paragraphs) {
  TextFrame frame = placeholder.text_frame();
  frame.clear();
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    TextParagraph p = i == 0 ? frame.first_paragraph() : frame.add_paragraph();
    p.add_run(paragraphs[i]);
  }
}

TEST(PptxWriter, DefaultPresentationOffersTheTwoLayoutsWithTheirPlaceholders) {
  Presentation deck;
  EXPECT_EQ(deck.layout_names(), (Names{"Title Slide", "Title and Content"}));
  Slide title = deck.add_slide(Presentation::TITLE_LAYOUT);
  Slide content = deck.add_slide(Presentation::TITLE_AND_CONTENT_LAYOUT);
  EXPECT_THROW(deck.add_slide(2), std::out_of_range);
  EXPECT_EQ(placeholder_names(title), (Names{"Title 1", "Subtitle 2"}));
  EXPECT_EQ(placeholder_names(content), (Names{"Title 1", "Content Placeholder 2"}));
  EXPECT_EQ(title.title().kind(), PlaceholderKind::center_title);
  EXPECT_EQ(title.placeholders()[1].kind(), PlaceholderKind::subtitle);
  EXPECT_EQ(content.title().kind(), PlaceholderKind::title);
  EXPECT_EQ(content.placeholders()[1].kind(), PlaceholderKind::body);
  EXPECT_EQ(deck.slides().size(), 2u);
  EXPECT_EQ(deck.slides()[1].layout(), Presentation::TITLE_AND_CONTENT_LAYOUT);

  // Each slide names its own layout; the placeholders carry no position of their own.
  EXPECT_NE(deck.part_xml("ppt/slides/_rels/slide2.xml.rels").find("../slideLayouts/slideLayout2.xml"),
            std::string::npos);
  EXPECT_NE(content.xml().find("<p:spPr/>"), std::string::npos);
  std::string presentation = deck.part_xml("ppt/presentation.xml");
  EXPECT_NE(presentation.find("<p:sldSz cx=\"12192000\" cy=\"6858000\"/>"), std::string::npos);  // 16:9
  std::string theme = deck.part_xml("ppt/theme/theme1.xml");
  for (const char* colour : {"<a:accent1><a:srgbClr val=\"1155CC\"/>", "<a:lt2><a:srgbClr val=\"EAF1FB\"/>"})
    EXPECT_NE(theme.find(colour), std::string::npos) << colour;
  EXPECT_NE(deck.part_xml("docProps/app.xml").find("<Slides>2</Slides>"), std::string::npos);
}

TEST(PptxWriter, TextFramesHoldParagraphsRunsLevelsAndLinks) {
  Presentation deck;
  Slide slide = deck.add_slide(Presentation::TITLE_AND_CONTENT_LAYOUT);
  TextFrame body = slide.placeholders()[1].text_frame();
  body.first_paragraph().add_run("first");
  body.add_paragraph().add_run("second");
  body.clear();
  ASSERT_EQ(body.paragraphs().size(), 1u);
  EXPECT_EQ(body.text(), "");

  TextParagraph p = body.first_paragraph();
  p.add_run("See ");
  TextRun link = p.add_run("the\nsite");
  link.set_hyperlink("https://www.example.org/a b");
  p.add_run(" now").set_bold().set_italic().set_size(18).set_color("B00020");
  body.add_paragraph().set_level(1).add_run("deeper");
  EXPECT_EQ(body.text(), "See the site now\ndeeper");  // a run holds one line
  EXPECT_EQ(body.paragraphs()[1].level(), 1);
  EXPECT_EQ(link.hyperlink(), "https://www.example.org/a%20b");
  EXPECT_EQ(p.runs()[0].hyperlink(), "");

  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(link.xml().c_str()));
  std::vector<std::string> children;
  for (auto c : xml.child("a:r").child("a:rPr").children()) children.push_back(c.name());
  EXPECT_EQ(children, (Names{"a:solidFill", "a:hlinkClick"}));  // schema order
  std::string rels = deck.part_xml("ppt/slides/_rels/slide1.xml.rels");
  EXPECT_NE(rels.find("Target=\"https://www.example.org/a%20b\" TargetMode=\"External\""), std::string::npos) << rels;

  // Targets are valid URIs, or the run keeps no link at all.
  const std::pair<std::string, std::string> targets[] = {
      {"https://example.org/x?q=[1]&p=100%", "https://example.org/x?q=%5B1%5D&p=100%25"},
      {"www.example.org/no-scheme", ""},
      {"https://example.org:80a/", ""},
  };
  for (const auto& [url, target] : targets) {
    TextRun run = body.add_paragraph().add_run("linked");
    run.set_hyperlink(url);
    EXPECT_EQ(run.hyperlink(), target) << url;
    EXPECT_EQ(run.xml().find("hlinkClick") != std::string::npos, !target.empty()) << url;
  }

  TempFolder dir;
  std::string path = dir / "links.pptx";
  deck.save(path);
  EXPECT_OOXML_VALID("--strict '" + path + "'");
}

// The writer settles the shrink step itself, so text stays inside its box in every viewer.
TEST(PptxWriter, PlaceholderTextShrinksToFitItsBox) {
  const std::string sentence = "A reasonable next step might typically be an IND-enabling toxicology package. ";
  std::string long_word(600, 'G');
  struct Case {
    const char* name;
    size_t layout;
    size_t placeholder;
    std::vector<std::string> paragraphs;
    double min_scale, max_scale;
  };
  auto repeat = [&](int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(sentence + sentence);
    return out;
  };
  const std::vector<Case> cases = {
      {"empty body", 1, 1, {}, 1, 1},
      {"five model sentences", 1, 1, repeat(5), 1, 1},
      {"twenty long bullets", 1, 1, repeat(20), 0.4, 0.8},
      {"far too much text", 1, 1, repeat(200), 0.25, 0.25},
      {"short title", 1, 0, {"Key Risks"}, 1, 1},
      {"sequence typed as the molecule", 0, 0, {long_word}, 0.25, 0.6},
  };
  for (const auto& c : cases) {
    Presentation deck;
    Slide slide = deck.add_slide(c.layout);
    fill(slide.placeholders()[c.placeholder], c.paragraphs);
    std::string xml = slide.xml();  // the fit is settled when the slide is written
    double scale = slide.placeholders()[c.placeholder].text_frame().font_scale();
    EXPECT_GE(scale, c.min_scale) << c.name;
    EXPECT_LE(scale, c.max_scale) << c.name;
    EXPECT_EQ(xml.find("fontScale") != std::string::npos, scale < 1) << c.name;
  }
}

TEST(PptxWriter, FailedSaveLeavesNothingBehindAndNamesTheReason) {
  TempFolder dir;
  Presentation deck;
  deck.core_properties().created = "2026-03-31T12:00:00Z";
  deck.add_slide(Presentation::TITLE_LAYOUT).title().text_frame().first_paragraph().add_run("Deck");

  // A folder where the file should go: nobody can replace it, root included.
  fs::create_directory(dir / "deck.pptx");
  try {
    deck.save(dir / "deck.pptx");
    ADD_FAILURE() << "saving over a folder succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("deck.pptx"), std::string::npos) << e.what();
  }
  EXPECT_EQ(listing(dir), (Names{"deck.pptx"}));
  EXPECT_TRUE(fs::is_directory(dir / "deck.pptx"));

  // Over an earlier file the save is whole and byte-identical from one save to the next.
  ASSERT_TRUE(write_file_atomically(dir / "old.pptx", "old").ok());
  deck.save(dir / "old.pptx");
  EXPECT_TRUE(read_file(dir / "old.pptx") == deck.to_bytes());
}

TEST(PptxWriter, EmptyAndFullPresentationsPassTheDocumentCheck) {
  TempFolder dir;
  Presentation empty;
  empty.save(dir / "empty.pptx");
  EXPECT_OOXML_VALID("--strict '" + (dir / "empty.pptx") + "'");

  Presentation deck;
  deck.core_properties().title = "Check <&> deck";
  Slide title = deck.add_slide(Presentation::TITLE_LAYOUT);
  fill(title.title(), {"Writer check \x01 \xff"});
  fill(title.placeholders()[1], {"Subtitle \u2014 DRAFT"});
  for (int i = 0; i < 3; ++i) {
    Slide slide = deck.add_slide(Presentation::TITLE_AND_CONTENT_LAYOUT);
    fill(slide.title(), {"Slide " + std::to_string(i + 2)});
    fill(slide.placeholders()[1], {"One.", "Two.", "Three."});
  }
  std::string path = dir / "full.pptx";
  deck.save(path);
  EXPECT_NE(read_package_part(path, "docProps/core.xml")->find("<dc:title>Check &lt;&amp;&gt; deck</dc:title>"),
            std::string::npos);
  EXPECT_OOXML_VALID("--strict --render --expect-pages 4 '" + path + "'");
}

}  // namespace
}  // namespace torvane::ooxml
