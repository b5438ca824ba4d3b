#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "platform/ooxml/docx.h"

namespace torvane::ooxml {
namespace {

// A section never leaves one line alone on a page, and a heading never ends a page.
TEST(DocxStyles, ControlWidowsAndKeepHeadingsWithTheirNextParagraph) {
  Document doc;
  pugi::xml_document styles;
  ASSERT_TRUE(styles.load_string(doc.part_xml("word/styles.xml").c_str()));
  EXPECT_TRUE(styles.select_node("/w:styles/w:docDefaults/w:pPrDefault/w:pPr/w:widowControl"));
  for (const char* id : {"Heading1", "Heading2", "Heading3"}) {
    std::string style = std::string("/w:styles/w:style[@w:styleId='") + id + "']/w:pPr/";
    EXPECT_TRUE(styles.select_node((style + "w:keepNext").c_str())) << id;
    EXPECT_TRUE(styles.select_node((style + "w:keepLines").c_str())) << id;
  }
}

}  // namespace
}  // namespace torvane::ooxml
