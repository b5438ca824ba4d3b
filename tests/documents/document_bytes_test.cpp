// Written documents stay the same part by part, byte for byte: each part's uncompressed bytes are
// compared with a recorded hash. How the parts are compressed may change; what they hold may not.
// After a deliberate change to the output, TORVANE_WRITE_GOLDEN=1 rewrites the recorded files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "documents/renderers.h"
#include "documents/toolkit.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using namespace ooxml;

uint64_t fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// One line per part in archive order: hash, size, name. `normalise` may blank out what differs
// from run to run (a creation time).
std::string part_listing(const std::string& package, std::string (*normalise)(const std::string&, std::string)) {
  std::ostringstream out;
  for (const std::string& name : read_package_part_names(package)) {
    std::string bytes = read_package_part(package, name).value_or("<unreadable>");
    if (normalise) bytes = normalise(name, std::move(bytes));
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(bytes)));
    out << hash << ' ' << bytes.size() << ' ' << name << '\n';
  }
  return out.str();
}

void expect_matches_golden(const std::string& listing, const std::string& golden_relative) {
  const std::string golden_path = std::string(TORVANE_FIXTURES_DIR) + "/" + golden_relative;
  if (const char* write = std::getenv("TORVANE_WRITE_GOLDEN"); write && std::string(write) == "1") {
    std::ofstream(golden_path, std::ios::binary) << listing;
    GTEST_SKIP() << "rewrote " << golden_path;
  }
  EXPECT_EQ(listing, testing::fixture(golden_relative)) << "a part's bytes changed (hash, size, name per line)";
}

std::string without_creation_time(const std::string& name, std::string bytes) {
  if (name != "docProps/core.xml") return bytes;
  static const std::regex stamp("(<dcterms:(created|modified)[^>]*>)[^<]*");
  return std::regex_replace(bytes, stamp, "$1TIME");
}

TEST(DocumentBytes, LargePreScreenReportIsUnchangedPartByPart) {
  testing::TestContext tc;
  const testing::TempFolder folder;
  const std::string path = folder / "bytes_large_report.docx";
  generate_report(*tc.ctx, read_profile(*parse_json(testing::fixture("report/large_profile.json"))), path);
  std::string listing = part_listing(path, without_creation_time);
  EXPECT_NE(listing.find(" word/document.xml\n"), std::string::npos) << listing;
  expect_matches_golden(listing, "report/large_profile_parts.txt");
  EXPECT_OOXML_VALID(path);
}

// What the report leaves out in a test run: a logo picture in a linked header, an empty footer, a
// table as the body's last block, text and attributes that need cleaning.
Document writer_sampler() {
  Document doc;
  testing::TestContext tc;
  add_logo_header(doc, tc.out, std::string(TORVANE_FIXTURES_DIR) + "/documents/logo.png", "https://example.org/a b");
  doc.footer();
  doc.core_properties().title = "Tom & Jerry <draft>";
  doc.core_properties().created = "2026-03-31T12:00:00Z";
  Paragraph title = doc.add_heading("Sampler \xE2\x80\x94 every path", 0);
  title.add_bookmark("top&start", 7);
  Paragraph p = doc.add_paragraph();
  p.add_run("plain ASCII, then tabs\tand\r\nline\nbreaks").set_color("1F4E79").set_bold().set_size(10.5);
  p.add_run("bad \xC3\x28 overlong \xC0\xAF surrogate \xED\xA0\x80 cut \xE2\x82").set_italic().set_underline();
  p.add_run(
      "controls \x01\x1F kept \xEF\xBF\xBD dropped \xEF\xBF\xBE\xEF\xBF\xBF astral \xF0\x9F\x92\x8A \xE4\xB8\xAD");
  add_hyperlink(p, "https://example.org/q?a=1&b=\"2\"\x02", "link <text>");
  add_internal_hyperlink(p, "top&start", "back up", 9.0);
  doc.add_paragraph("A bullet", "List Bullet").set_space_after(4).set_shading("EEEEEE").set_bottom_border("FF0000");
  doc.add_paragraph().add_simple_field("PAGE \\* MERGEFORMAT", "1");
  doc.add_page_break();
  Table table = doc.add_table(2, 3);
  table.set_column_widths({1.0, 2.5, 3.0});
  table.cell(0, 1).first_paragraph().add_run("cell \x0B text");
  table.cell(1, 2).set_shading("D9E2F3");
  table.add_row();
  return doc;
}

TEST(DocumentBytes, WriterSamplerIsUnchangedPartByPart) {
  Document doc = writer_sampler();
  const testing::TempFolder folder;
  const std::string path = folder / "bytes_writer_sampler.docx";
  doc.save(path);
  for (const std::string& name : doc.part_names())
    EXPECT_EQ(doc.part_xml(name), read_package_part(path, name).value_or("")) << name;
  expect_matches_golden(part_listing(path, nullptr), "documents/writer_sampler_parts.txt");
  EXPECT_OOXML_VALID(path);
}

}  // namespace
}  // namespace torvane
