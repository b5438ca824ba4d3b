// The scorecard in the documents: the pre-screen's table before the contents, the Report Hub's
// rows, the plan and deck, and the note under every AI passage that contradicts a verdict.
#include "documents/verdicts_view.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "documents/plan_documents.h"
#include "documents/renderers.h"
#include "docx_read_back.h"
#include "fakes.h"
#include "loopback_server.h"
#include "package_reader.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using Texts = std::vector<std::string>;

// The demo's human run as saved before the verdicts: its synthesis calls the class "crowded"
// beside two approval records from one sponsor, and its plan is rendered here from one such answer.
// The profile of a saved run, read as a saved run is.
Profile demo_profile() {
  // Each call reads the fixture afresh, so no test sees another's changes. The dereference relies
  // on the fixture being valid JSON.
  return read_profile((*parse_json(testing::fixture("saved_runs/human_demo.json")))["profile"]);
}

// The note is compared as a whole paragraph, so its figures have to agree with the demo run:
// changing the saved run's approvals, sponsors or comparables means changing this text.
const char* const CROWDED_NOTE =
    "This AI reading differs from the computed verdict above: the text says \"crowded\", the computed competition "
    "verdict is Watch (2 comparable approval records, 1 distinct sponsor, 4 comparables searched).";

std::string temp_path(const std::string& name) { return testing::program_temp_folder() / name; }

// A table index out of range gives an empty list, and an empty row gives "", so the entries keep
// the same positions as the table's rows.
Texts first_column(const testing::DocxReadBack& doc, size_t table) {
  Texts out;
  if (table >= doc.tables.size()) return out;
  for (const auto& row : doc.tables[table]) out.push_back(row.empty() ? "" : row[0]);
  return out;
}

// The first column of the verdicts table (the one headed "Dimension").
Texts verdict_column(const testing::DocxReadBack& doc) {
  // Found by its header, so the table's position in the report doesn't matter. No match gives an
  // empty list, which then fails against the expected rows. The empty checks come first to keep
  // [0][0] valid.
  for (size_t t = 0; t < doc.tables.size(); ++t)
    if (!doc.tables[t].empty() && !doc.tables[t][0].empty() && doc.tables[t][0][0] == "Dimension")
      return first_column(doc, t);
  return {};
}

TEST(VerdictsInDocuments, PreScreenShowsTheTableBeforeTheContentsAndNotesTheContradiction) {
  testing::TestContext tc;
  const std::string path = temp_path("verdicts_prescreen.docx");
  generate_report(*tc.ctx, demo_profile(), path);
  const testing::DocxReadBack doc = testing::read_docx(path);

  // Index of the first paragraph equal to the text, or the paragraph count if there is none.
  const auto at = [&](const std::string& text) {
    return std::find(doc.paragraphs.begin(), doc.paragraphs.end(), text) - doc.paragraphs.begin();
  };
  ASSERT_TRUE(doc.has(VERDICTS_TITLE));
  EXPECT_LT(at(VERDICTS_TITLE), at("Table of Contents"));
  EXPECT_TRUE(doc.has(SCORECARD_ORIENTATION_NOTE));
  ASSERT_FALSE(doc.tables.empty());
  // The verdicts are the first table of the pre-screen, so index 0 is enough here. The lookups
  // below rely on this order: row 2 is the safety signal, row 3 competition, and column 1 holds
  // the verdict.
  EXPECT_EQ(first_column(doc, 0), (Texts{"Dimension", "Regulatory pathway", "Safety signal", "Competition",
                                         "Exclusivity runway", "Reimbursement", "Development activity"}));
  EXPECT_EQ(doc.tables[0][3][1], "Watch");
  EXPECT_EQ(doc.tables[0][2][1], "Challenging");

  // The saved synthesis is shown as written, the note right under the contradicting passage.
  const size_t passage =
      std::find_if(doc.paragraphs.begin(), doc.paragraphs.end(),
                   [](const std::string& p) { return p.rfind("The comparator landscape is crowded", 0) == 0; }) -
      doc.paragraphs.begin();
  // If the passage isn't found, passage equals the paragraph count and this assert fails too, so
  // the next line can't read past the end.
  ASSERT_LT(passage + 1, doc.paragraphs.size());
  EXPECT_EQ(doc.paragraphs[passage + 1], CROWDED_NOTE);
  // "validated but crowded class" in the bottom line gets its own note.
  EXPECT_EQ(std::count(doc.paragraphs.begin(), doc.paragraphs.end(), CROWDED_NOTE), 2);
}

TEST(VerdictsInDocuments, ReportHubReportsShowTheRowsTheyAreAbout) {
  struct Case {
    const char* name;
    // A plain function pointer works because the three generators take the same arguments. The
    // rows start with the header and keep the scorecard's order, with the dimensions a report
    // leaves out skipped.
    void (*render)(Context&, const Profile&, const std::string&);
    Texts rows;
  };
  const Case cases[] = {
      {"valuation",
       generate_asset_valuation_fto_report,
       {"Dimension", "Regulatory pathway", "Competition", "Exclusivity runway", "Reimbursement"}},
      {"competitive",
       generate_competitive_intelligence_report,
       {"Dimension", "Competition", "Exclusivity runway", "Development activity"}},
      {"derisking",
       generate_derisking_report,
       {"Dimension", "Regulatory pathway", "Safety signal", "Development activity"}},
  };
  for (const Case& c : cases) {
    testing::TestContext tc;
    const std::string path = temp_path(std::string("verdicts_hub_") + c.name + ".docx");
    c.render(*tc.ctx, demo_profile(), path);
    const testing::DocxReadBack doc = testing::read_docx(path);
    EXPECT_TRUE(doc.has(VERDICTS_TITLE)) << c.name;
    EXPECT_EQ(verdict_column(doc), c.rows) << c.name;
  }
}

// "crowded" in key_risks is what brings up CROWDED_NOTE in the plan and the deck, since the demo's
// competition verdict is Watch. source_report is the file name quoted in the plan's provenance
// line.
Json crowded_plan() {
  return Json{{"available", true},
              {"regulatory_pathway_summary", "A 505(b)(1) NDA typically fits."},
              {"development_stages", "Phase 2 -> Phase 3"},
              {"manufacturing_considerations", "Peptide synthesis."},
              {"timeline_estimate", "Multi-year."},
              {"key_risks", "A crowded class of approved, well-funded comparators."},
              {"note", nullptr},
              {"source_report", "Torvane_Report_glp_1_receptor_agonist_2026-03-31.docx"}};
}

TEST(VerdictsInDocuments, PlanSaysItIsAIDraftedAndCarriesTheVerdicts) {
  testing::TestContext tc;
  const std::string path = temp_path("verdicts_plan.docx");
  generate_product_development_plan_docx(*tc.ctx, demo_profile(), std::nullopt, crowded_plan(), path);
  const testing::DocxReadBack doc = testing::read_docx(path);
  ASSERT_GT(doc.paragraphs.size(), 2u);
  // The title, then the provenance line.
  EXPECT_EQ(doc.paragraphs[1].rfind("AI-drafted by local AI from the findings of this run of ", 0), 0u)
      << doc.paragraphs[1];
  EXPECT_NE(doc.paragraphs[1].find("for GLP-1 receptor agonist (report: "
                                   "Torvane_Report_glp_1_receptor_agonist_2026-03-31.docx)"),
            std::string::npos);
  EXPECT_TRUE(doc.mentions("GLP-1 receptor agonism for appetite and glycemic control (read from the run's context)"));
  EXPECT_FALSE(doc.mentions("Not specified"));
  EXPECT_TRUE(doc.has(VERDICTS_TITLE));
  EXPECT_TRUE(doc.has(CROWDED_NOTE));
  EXPECT_TRUE(
      doc.mentions("Route by entity type (fixed rule): A peptide of 40 amino acids or fewer is regulated as "
                   "a drug (NDA) however it is made"));
}

TEST(VerdictsInDocuments, DeckShowsTheScorecardAndTheComparablesFigures) {
  testing::TestContext tc;
  const std::string path = temp_path("verdicts_deck.pptx");
  ASSERT_TRUE(generate_investor_deck_pptx(*tc.ctx, demo_profile(), std::nullopt, crowded_plan(), path));
  std::map<std::string, Texts> slides;
  // Slide parts are read from 1 upwards, and the first missing number ends the loop.
  for (int n = 1;; ++n) {
    auto xml = ooxml::read_package_part(path, "ppt/slides/slide" + std::to_string(n) + ".xml");
    if (!xml) break;
    pugi::xml_document slide;
    slide.load_string(xml->c_str());
    auto shapes = slide.select_nodes("//p:sp");
    // Shape 0 is taken as the title and shape 1 as the body, so slides with fewer than two are
    // passed over.
    if (shapes.size() < 2) continue;
    std::string title;
    // Text may be split over several a:t runs, so they are joined before comparing. The body is
    // joined per a:p, giving one list entry per paragraph; slides with the same title add to one
    // list.
    for (auto t : shapes[0].node().select_nodes(".//a:t")) title += t.node().text().get();
    for (auto p : shapes[1].node().select_nodes(".//a:p")) {
      std::string text;
      for (auto t : p.node().select_nodes(".//a:t")) text += t.node().text().get();
      slides[title].push_back(text);
    }
  }
  // count() comes before the index, because operator[] on a map would add an empty entry for a
  // missing title, and back() on an empty list is undefined.
  ASSERT_TRUE(slides.count(VERDICTS_TITLE));
  // The slide text has no header row, so competition, the third dimension, is at index 2 here but
  // at row 3 in the pre-screen's table.
  EXPECT_EQ(slides[VERDICTS_TITLE].at(2),
            "Competition: Watch -- 2 comparable approval records; 1 distinct sponsor; 4 comparables searched");
  EXPECT_EQ(slides[VERDICTS_TITLE].back(), SCORECARD_ORIENTATION_NOTE);
  ASSERT_TRUE(slides.count("Comparable Products (this run's figures)"));
  EXPECT_EQ(slides["Comparable Products (this run's figures)"].size(), 2u);
  EXPECT_NE(slides["Comparable Products (this run's figures)"][0].find("FAERS reports "), std::string::npos);
  EXPECT_EQ(slides["Asset & Mechanism of Action"].at(0).rfind("GLP-1 receptor agonism", 0), 0u);
  ASSERT_TRUE(slides.count("Key Risks"));
  EXPECT_EQ(slides["Key Risks"].back(), CROWDED_NOTE);
  ASSERT_TRUE(slides.count("Regulatory Pathway"));
  EXPECT_EQ(slides["Regulatory Pathway"].back().rfind("Route by entity type (fixed rule): ", 0), 0u);
}

}  // namespace
}  // namespace torvane
