#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/extract/docx_text.h"
#include "platform/extract/pdf_text.h"

namespace torvane {
namespace {

std::string attachment(const std::string& name) { return std::string(TORVANE_FIXTURES_DIR) + "/attachments/" + name; }

using Paragraphs = std::vector<std::string>;

TEST(DocxBodyParagraphs, ReadsOnlyParagraphsDirectlyInTheBody) {
  struct Case {
    const char* file;
    Paragraphs expected;
  } cases[] = {
      // Hand-written: split runs, a tab, an escaped ampersand, empty and blank paragraphs, a link,
      // a line break, a tracked deletion and insertion, a page break; table, header and footer unread.
      {"paragraphs_table_header.docx",
       {"Zenorafib program summary", "Indication: NF1 plexiform neurofibromas\tR&D stage", "", "   ",
        "Mechanism: MEK1/2 inhibition\ndownstream of RAS", "Dosing weekly", "Caf\u00e9-scale formulation notes."}},
      // Written by LibreOffice: its own prefixes and relationships; the table and header unread.
      {"libreoffice_briefing.docx",
       {"Page one: Zenorafib is a MEK1/2 inhibitor.", "Indication: NF1 plexiform neurofibromas.",
        "Page two: weekly dosing in juvenile minipigs.", "", "Page four: repurposing from ovarian cancer."}},
  };
  for (const auto& c : cases) {
    DocxParagraphs read = read_docx_body_paragraphs(attachment(c.file));
    EXPECT_EQ(read.error, "") << c.file;
    EXPECT_EQ(read.paragraphs, c.expected) << c.file;
  }
}

TEST(DocxBodyParagraphs, DamagedOrOversizedPackagesAreErrorsNotText) {
  struct Case {
    std::string path;
    std::size_t limit;
    std::string error;
  } cases[] = {
      {attachment("corrupt_truncated.docx"), MAX_DOCX_PART_BYTES, "not a valid .docx package: Not a zip archive"},
      {attachment("four_pages.pdf"), MAX_DOCX_PART_BYTES, "not a valid .docx package: Not a zip archive"},
      {attachment("no_such_file.docx"), MAX_DOCX_PART_BYTES, "not a valid .docx package: No such file"},
      {attachment("zip_bomb.docx"), MAX_DOCX_PART_BYTES,
       "the part 'word/document.xml' expands to more than 50 MB -- refused as a possible zip bomb"},
      {attachment("paragraphs_table_header.docx"), 1000,
       "the part 'word/document.xml' expands to more than 1000 bytes -- refused as a possible zip bomb"},
      // A package whose size fields understate its main part: caught while inflating.
      {attachment("zip_bomb_understated.docx"), MAX_DOCX_PART_BYTES,
       "the part 'word/document.xml' expands to more than 50 MB -- refused as a possible zip bomb"},
  };
  for (const auto& c : cases) {
    DocxParagraphs read = read_docx_body_paragraphs(c.path, c.limit);
    EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << c.path << ": " << read.error;
    EXPECT_TRUE(read.paragraphs.empty()) << c.path;
  }
}

TEST(PdfPageTexts, ReadsEveryPageInOrderWithEmptyPagesKept) {
  PdfPages read = read_pdf_page_texts(attachment("four_pages.pdf"));
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.pages.size(), 4u);
  EXPECT_NE(read.pages[0].find("Page one: Zenorafib is a MEK1/2 inhibitor."), std::string::npos) << read.pages[0];
  EXPECT_NE(read.pages[0].find("Indication: NF1 plexiform neurofibromas."), std::string::npos) << read.pages[0];
  EXPECT_NE(read.pages[1].find("Page two: weekly dosing in juvenile minipigs."), std::string::npos) << read.pages[1];
  EXPECT_EQ(read.pages[2].find_first_not_of(" \t\r\n\f"), std::string::npos) << read.pages[2];
  EXPECT_NE(read.pages[3].find("Page four: repurposing from ovarian cancer."), std::string::npos) << read.pages[3];

  PdfPages scan = read_pdf_page_texts(attachment("image_only.pdf"));
  EXPECT_EQ(scan.error, "");
  ASSERT_EQ(scan.pages.size(), 1u);
  EXPECT_EQ(scan.pages[0].find_first_not_of(" \t\r\n\f"), std::string::npos) << scan.pages[0];
}

TEST(PdfPageTexts, UnreadableDocumentsAreErrorsAndStayOffStandardError) {
  for (const char* name : {"corrupt_truncated.pdf", "paragraphs_table_header.docx", "no_such_file.pdf"}) {
    ::testing::internal::CaptureStderr();
    PdfPages read = read_pdf_page_texts(attachment(name));
    std::string diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.error, "not a readable PDF document") << name;
    EXPECT_TRUE(read.pages.empty()) << name;
    EXPECT_EQ(diagnostics, "") << name;
  }
}

}  // namespace
}  // namespace torvane
