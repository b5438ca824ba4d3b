/*
 * Checks what the asset valuation report and the comparables table say about listed patents and
 * exclusivities. Stored FDA reference files are parsed into books, matched with hand-made
 * approvals and attached to a profile, which is rendered to a Word file and read back as
 * paragraphs and cell texts. One test follows a full semaglutide case, one covers the texts that
 * stand in for a missing table, and one checks the protection column without rendering. Results
 * depend on the report date, 2026-03-31, which decides what is in force, expired or still
 * protecting.
 */
#include "documents/patent_tables.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/listed_protection.h"
#include "documents/comparables.h"
#include "documents/renderers.h"
#include "evidence/fda_reference.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "temp_folder.h"

namespace torvane {
namespace {

// The FixedClock's default date.
const CivilDate kToday{2026, 3, 31};

// Only the number and the brand are set. The number's prefix matters: in the rendered table the
// NDA numbers come out under the Orange Book and the BLA number under the Purple Book.
Approval approval(const std::string& number, const std::string& brand) {
  Approval a;
  a.application_number = number;
  a.brand_names = {brand};
  return a;
}

// The semaglutide products as a run finds them, against the real Orange Book rows.
PatentExclusivityRecord semaglutide_record() {
  OrangeBook book;
  // Patents and exclusivities come from separate files but go into the same book, and both must be
  // read before listed_applications matches against it.
  read_orange_book_patents(testing::fixture("fda_reference/patent.txt"), book);
  read_orange_book_exclusivity(testing::fixture("fda_reference/exclusivity.txt"), book);
  PurpleBook biologics;
  read_purple_book(testing::fixture("fda_reference/purplebook.csv"), 2026, biologics);
  PatentExclusivityRecord record;
  // The two releases differ on purpose in what they carry: the second has no release date and has
  // a note, which the report turns into "release of an unknown date" and a remark after the
  // dashes.
  record.releases = {
      {"Orange Book", "http://127.0.0.1:9/orange-book.zip", "2026-04-20", "2026-04-22", std::nullopt, true},
      {"Purple Book", "http://127.0.0.1:9/purplebook.csv", std::nullopt, "2026-04-22",
       std::string("FDA could not be reached; the copy downloaded 2026-04-22 was used"), true}};
  // The order here is the order of the table's rows. The five stand for two well-listed products,
  // one whose only patent awaits delisting, one that is in no book, and one biologic.
  record.applications = listed_applications(
      {approval("NDA209637", "OZEMPIC"), approval("NDA215256", "WEGOVY"), approval("NDA206073", "DELISTED ONLY"),
       approval("NDA999999", "NOWHERE"), approval("BLA125758", "LENMELDY")},
      &book, &biologics);
  return record;
}

// The report read back from disk. A pugi::xml_document cannot be copied, so a Rendered can only be
// moved.
struct Rendered {
  pugi::xml_document xml;
  std::vector<std::string> paragraphs;                        // body paragraphs, in order
  // Indexed as table, row, cell; row 0 is the header row.
  std::vector<std::vector<std::vector<std::string>>> tables;  // cell texts

  // Returns the whole first paragraph that starts with the prefix, not the text behind it, or an
  // empty string when there is none.
  std::string after(const std::string& prefix) const {
    for (const auto& p : paragraphs)
      if (p.rfind(prefix, 0) == 0) return p;
    return "";
  }
};

// Joins the text of all runs below the node, since Word may split one sentence over several runs.
std::string text_of(pugi::xml_node node) {
  std::string text;
  for (pugi::xpath_node t : node.select_nodes(".//w:t")) text += t.node().text().get();
  return text;
}

Rendered render(const Profile& profile, const std::string& path) {
  testing::TestContext tc;
  generate_asset_valuation_fto_report(*tc.ctx, profile, path);
  Rendered r;
  auto xml = ooxml::read_package_part(path, "word/document.xml");
  // EXPECT, because ASSERT can only be used in functions that return void. If reading fails, the
  // lists stay empty and the callers' own checks fail.
  EXPECT_TRUE(xml && r.xml.load_string(xml->c_str()));
  // Walks only the direct children of the body, so paragraphs inside table cells do not end up in
  // the paragraph list.
  for (pugi::xml_node node : r.xml.child("w:document").child("w:body").children()) {
    if (std::string(node.name()) == "w:p") r.paragraphs.push_back(text_of(node));
    if (std::string(node.name()) != "w:tbl") continue;
    r.tables.emplace_back();
    for (pugi::xml_node row : node.children("w:tr")) {
      r.tables.back().emplace_back();
      for (pugi::xml_node cell : row.children("w:tc")) {
        std::vector<std::string> lines;
        for (pugi::xml_node p : cell.children("w:p")) lines.push_back(text_of(p));
        std::string joined;
        // A cell's paragraphs become one string: "NDA209637" above "Orange Book" reads "NDA209637
        // | Orange Book".
        for (const auto& line : lines) joined += (joined.empty() ? "" : " | ") + line;
        r.tables.back().back().push_back(joined);
      }
    }
  }
  return r;
}

// The entity type selects the peptide rule expected in the exclusivity rules table, and the
// molecule is the phrase in the patent search links.
Profile human_profile() {
  Profile profile;
  profile.intake.entity_type = "peptide";
  profile.intake.molecule = "GLP-1 receptor agonist";
  profile.intake.context = "once-weekly injection for obesity";
  // An empty record rather than none, so that tests can fill in approvals through the optional.
  profile.openfda = OpenFdaRecord{};
  return profile;
}

// GoogleTest builds a new fixture object for each test, so each one writes into its own folder.
class PatentTables : public ::testing::Test {
 protected:
  testing::TempFolder dir;
};

TEST_F(PatentTables, SemaglutideComparatorsOpenTheValuationReport) {
  Profile profile = human_profile();
  profile.patents_exclusivity = semaglutide_record();
  const std::string path = dir / "fto.docx";
  const Rendered doc = render(profile, path);

  // After the title block, before the numbered sections, under its own bookmark.
  const pugi::xpath_node heading =
      doc.xml.select_node("//w:p[w:bookmarkStart[@w:name='sec_patents' and @w:id='91006']]");
  ASSERT_TRUE(heading);
  EXPECT_EQ(text_of(heading.node()), "Patents and exclusivity of comparable products");
  const auto at = [&](const std::string& text) {
    return std::find(doc.paragraphs.begin(), doc.paragraphs.end(), text) - doc.paragraphs.begin();
  };
  EXPECT_LT(at("Patents and exclusivity of comparable products"), at("Section 1: Orphan Exclusivity Runway"));

  EXPECT_EQ(doc.after("Orange Book: "),
            "Orange Book: release of 2026-04-20, downloaded 2026-04-22 from http://127.0.0.1:9/orange-book.zip");
  EXPECT_EQ(doc.after("Purple Book: "),
            "Purple Book: release of an unknown date, downloaded 2026-04-22 from http://127.0.0.1:9/purplebook.csv -- "
            "FDA could not be reached; the copy downloaded 2026-04-22 was used");

  // Only the first table is addressed by index; the later ones are found by their header text.
  ASSERT_GE(doc.tables.size(), 3u);
  const auto& comparators = doc.tables[0];
  // The header row plus the five applications of semaglutide_record.
  ASSERT_EQ(comparators.size(), 6u);
  EXPECT_EQ(comparators[0], (std::vector<std::string>{"Product", "Application", "Patents listed", "Last patent expiry",
                                                      "Exclusivities (meaning, expiry)", "Last listed protection"}));
  // The patent expiry of 2038-10-10 is later than the exclusivity's 2028-01-28, so it is also the
  // last protection.
  EXPECT_EQ(comparators[1],
            (std::vector<std::string>{"OZEMPIC", "NDA209637 | Orange Book", "12 in force | 6 expired, not shown",
                                      "2038-10-10", "I-961 (New indication): 2028-01-28", "2038-10-10"}));
  // Exclusivities are listed with the earliest expiry first.
  EXPECT_EQ(comparators[2][4],
            "D-190 (New dosing schedule): 2026-07-21 | I-935 (New indication): 2027-03-08 | I-973 (New indication): "
            "2028-08-15");
  // Later than the last exclusivity, 2028-08-15, so this date comes from a patent.
  EXPECT_EQ(comparators[2][5], "2041-02-17");
  // Its one patent awaits delisting: listed, but no protection.
  EXPECT_EQ(comparators[3], (std::vector<std::string>{"DELISTED ONLY", "NDA206073 | Orange Book", "1 in force",
                                                      "\u2014", "\u2014", "None listed"}));
  // An application that the book does not hold gets a dash for its last protection, not "None
  // listed", which is kept for applications that are listed but have nothing left that protects.
  EXPECT_EQ(comparators[4], (std::vector<std::string>{"NOWHERE", "NDA999999 | Orange Book", "Not in the Orange Book",
                                                      "\u2014", "\u2014", "\u2014"}));
  // With no patents listed for biologics, the last protection is the later of the two
  // exclusivities: 2036-03-18 over 2031-03-18.
  EXPECT_EQ(comparators[5],
            (std::vector<std::string>{"LENMELDY", "BLA125758 | Purple Book", "not listed for biologics", "\u2014",
                                      "Orphan (Orphan drug exclusivity): 2031-03-18 | Ref. Product (Reference "
                                      "product exclusivity): 2036-03-18",
                                      "2036-03-18"}));

  // Every table's header row repeats on each page it runs onto.
  for (pugi::xpath_node table : doc.xml.select_nodes("//w:tbl"))
    EXPECT_TRUE(table.node().select_node("w:tr[1]/w:trPr/w:tblHeader"));

  // No date before the report's date is shown as protection anywhere in the patent tables.
  for (size_t t = 0; t + 1 < doc.tables.size(); ++t)
    for (size_t r = 1; r < doc.tables[t].size(); ++r)
      for (const auto& cell : doc.tables[t][r])
        for (size_t i = 0; i + 10 <= cell.size(); ++i)
          if (auto date = read_iso_date(std::string_view(cell).substr(i, 10))) {
            // A ten-character window moves along each cell, so dates inside longer text are found
            // as well. The report's own date still passes. The loops leave out header rows and the
            // last table.
            EXPECT_GE(*date, kToday) << cell;
          }

  // Needs a data row besides the header, as an empty patent table could not hold the mark.
  const auto delisted = std::find_if(doc.tables.begin(), doc.tables.end(),
                                     [](const auto& table) { return table[0][0] == "Patent" && table.size() > 1; });
  ASSERT_NE(delisted, doc.tables.end());
  bool marked = false;
  for (const auto& row : *delisted) marked = marked || row[5] == "delisting requested: not counted";
  EXPECT_TRUE(marked);

  const auto& potential = *std::find_if(doc.tables.begin(), doc.tables.end(),
                                        [](const auto& table) { return !table.empty() && table[0][0] == "Rule"; });
  EXPECT_EQ(potential[0], (std::vector<std::string>{"Rule", "Length", "When it applies", "FDA's page"}));
  EXPECT_EQ(potential[1][0], "Peptide route: drug or biologic");
  EXPECT_EQ(doc.after("Not covered: ").rfind("Not covered: the asset's own patents", 0), 0u);

  // Word keeps link targets in the relationships part; the document text holds only ids. The
  // molecule is expected as a quoted phrase, with %22 for the quotes and + for the spaces.
  auto rels = ooxml::read_package_part(path, "word/_rels/document.xml.rels");
  ASSERT_TRUE(rels);
  EXPECT_NE(rels->find("https://ppubs.uspto.gov/pubwebapp/external.html?q=%22GLP-1+receptor+agonist%22"),
            std::string::npos);
  EXPECT_NE(rels->find("https://patents.google.com/?q=%22GLP-1+receptor+agonist%22"), std::string::npos);
  EXPECT_NE(ooxml::read_package_part(path, "word/charts/chart1.xml"), std::nullopt);
  EXPECT_OOXML_VALID(path);
}

// In place of the table the report must give the reason there is none: no lookup, a failed lookup,
// or a species that the data does not cover.
TEST_F(PatentTables, WhatTheReportSaysWithoutTheTable) {
  struct Case {
    std::string name;
    // No value means that the run never looked, which is different from a lookup that failed.
    std::optional<PatentExclusivityRecord> record;
    bool animal;
    std::string expected_prefix;
  } cases[] = {
      {"a saved run from before the lookup", std::nullopt, false,
       "Listed patents and exclusivities were not looked up in this run"},
      {"no copy of the files",
       PatentExclusivityRecord{{LookupStatus::State::failed,
                                "no copy of FDA's Orange Book "
                                "could be downloaded (timed out)"},
                               {},
                               {}},
       false, "Could not be read: no copy of FDA's Orange Book could be downloaded (timed out)"},
      {"an animal asset", std::nullopt, true,
       "Patents and exclusivities are not covered for animal drugs: FDA publishes them only as monthly report pages "
       "in its Green Book"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile = human_profile();
    profile.patents_exclusivity = c.record;
    // The first and last cases both have no record, so the species alone decides which of the two
    // texts appears.
    if (c.animal) profile.intake.species = Species::from_key("animal");
    const Rendered doc = render(profile, dir / "fto.docx");
    const auto heading = std::find(doc.paragraphs.begin(), doc.paragraphs.end(), PATENTS_TITLE);
    ASSERT_NE(heading, doc.paragraphs.end());
    ASSERT_NE(heading + 1, doc.paragraphs.end());
    // The reason has to be the very next paragraph after the title.
    EXPECT_EQ((heading + 1)->rfind(c.expected_prefix, 0), 0u) << *(heading + 1);
    // The numbered sections must still be written when the patent data is absent.
    EXPECT_NE(std::find(doc.paragraphs.begin(), doc.paragraphs.end(), "Section 1: Orphan Exclusivity Runway"),
              doc.paragraphs.end());
  }
}

TEST(ComparablesTable, LastListedProtectionColumnOnTheReportsDate) {
  Profile profile = human_profile();
  // The last approval is not in semaglutide_record at all. It must show a dash, while NOWHERE,
  // which was looked up and not found, must show "Not listed".
  profile.openfda->approvals = {approval("NDA209637", "OZEMPIC"), approval("NDA206073", "DELISTED ONLY"),
                                approval("NDA999999", "NOWHERE"), approval("ANDA000001", "UNASKED")};
  // Without the listed patents, the table is as it was.
  EXPECT_EQ(build_comparables_table(profile, kToday).headers.back(), "Lowest NADAC per unit (date)");
  profile.patents_exclusivity = semaglutide_record();
  // The record alone does not add the column; the date is needed as well, because protection can
  // only be judged on a given day.
  EXPECT_EQ(build_comparables_table(profile).headers.back(), "Lowest NADAC per unit (date)");

  const ComparablesTable table = build_comparables_table(profile, kToday);
  ASSERT_EQ(table.headers.back(), "Last listed protection");
  EXPECT_EQ(table.widths.size(), table.headers.size());
  std::vector<std::string> column;
  for (const auto& row : table.rows) {
    // Checked first, so that row.back() is surely the cell of the last column.
    ASSERT_EQ(row.size(), table.headers.size());
    column.push_back(row.back());
  }
  EXPECT_EQ(column, (std::vector<std::string>{"2038-10-10", "None listed", "Not listed", "\u2014"}));
  // By 2039 the OZEMPIC expiry of 2038-10-10 has passed, so the same record now gives no
  // protection.
  EXPECT_EQ(build_comparables_table(profile, CivilDate{2039, 1, 1}).rows[0].back(), "None listed");
}

}  // namespace
}  // namespace torvane
