/*
 * Checks the valuation input rows that a run's profile yields, first as plain data and then as a
 * table in the saved Word report. The data tests take a stored profile, change its prices,
 * approvals or patent record, and pass it with a fixed date to build_valuation_inputs. Rows and
 * figures are then mostly looked up by how their text starts, so their position seldom matters.
 * One test instead pairs rows with the comparables table by index, which holds only while both
 * follow the order of the approvals. The last test runs the report generator and reads the written
 * package back as XML.
 */
#include "documents/hub_valuation.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/listed_protection.h"
#include "documents/comparables.h"
#include "documents/renderers.h"
#include "fakes.h"
#include "loopback_server.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

const CivilDate kToday{2026, 3, 31};  // the FixedClock's default date

Profile hub_profile(const std::string& name) { return testing::profile_fixture("hub/" + name); }

// The human hub profile (RYBELSUS, WEGOVY, MOUNJARO and a generic liraglutide) with one NADAC row
// naming WEGOVY.
Profile priced_profile() {
  Profile profile = hub_profile("human_profile.json");
  // The assignment replaces whatever price rows the fixture held, so only WEGOVY can show a price.
  // The raw 1367.46512 is expected as $1,367.47: two decimals and a thousands separator.
  profile.cms_reimbursement.pricing = {
      PricingRow{"WEGOVY 2.4 MG/0.75 ML PEN", "1367.46512", "ML", "2026-03-18", "C/I"}};
  return profile;
}

// Only one patent is attached and no exclusivity, so the expiry passed in is also the last listed
// protection the tests expect for the product.
ListedApplication listed(const std::string& product, const std::string& application, const std::string& expiry) {
  ListedApplication a;
  a.product = product;
  a.application = application;
  a.source = "Orange Book";
  a.listed = true;
  ListedPatent patent;
  patent.number = "11318191";
  patent.expiry = expiry;
  patent.drug_product = true;
  a.patents = {patent};
  return a;
}

// Returns the first match, or nullptr when no row starts with the prefix. The pointer goes into
// the caller's vector, so that vector must outlive it and stay unchanged.
const ValuationInput* row_starting(const std::vector<ValuationInput>& rows, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the very start, which makes rfind a
  // prefix test.
  for (const auto& row : rows)
    if (row.input.rfind(prefix, 0) == 0) return &row;
  return nullptr;
}

// Gives back the whole figure, label included, or an empty string when none matches, so a missing
// figure fails the caller's comparison with a readable message.
std::string figure_starting(const ValuationInput& row, const std::string& prefix) {
  for (const auto& figure : row.figures)
    if (figure.rfind(prefix, 0) == 0) return figure;
  return "";
}

// Puts the same two products through four states of the sources. The wording has to tell a source
// that answered without a match ("no price in the NADAC rows read") from one that gave no answer
// or was not read ("Not known: ...").
TEST(ValuationInputs, ComparatorFiguresWithAndWithoutPricesAndListings) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the cases cannot capture anything; they work
    // only on the profile handed to them.
    void (*change)(Profile&);
    std::string wegovy_price, rybelsus_price, wegovy_protection;
  } cases[] = {
      {"priced and listed",
       [](Profile& p) {
         PatentExclusivityRecord record;
         record.applications = {listed("WEGOVY", "NDA215256", "2041-02-17")};
         p.patents_exclusivity = record;
       },
       "Price: $1,367.47 per mL (2026-03-18), per unit only (NADAC gives no pack size)",
       "Price: no price in the NADAC rows read (at most 5, term by term)", "Last listed protection: 2041-02-17"},
      {"reference files not read", [](Profile&) {},
       "Price: $1,367.47 per mL (2026-03-18), per unit only (NADAC gives no pack size)",
       "Price: no price in the NADAC rows read (at most 5, term by term)",
       "Last listed protection: Not known: the Orange Book and Purple Book were not read in this run"},
      {"reference files failed",
       [](Profile& p) {
         PatentExclusivityRecord record;
         // The reason given here is expected word for word after "Not known: ", so the report
         // passes on why the lookup failed.
         record.lookup = {LookupStatus::State::failed, "FDA could not be reached and no copy is kept"};
         p.patents_exclusivity = record;
       },
       "Price: $1,367.47 per mL (2026-03-18), per unit only (NADAC gives no pack size)",
       "Price: no price in the NADAC rows read (at most 5, term by term)",
       "Last listed protection: Not known: FDA could not be reached and no copy is kept"},
      {"NADAC did not answer",
       [](Profile& p) {
         // An empty price list is paired with a failed query. Both products must then read "did
         // not answer", including RYBELSUS, which in the other cases has merely no price.
         p.cms_reimbursement.pricing.clear();
         p.cms_reimbursement.failed_queries = std::vector<std::string>{"datastore"};
       },
       "Price: Not known: Medicaid NADAC did not answer", "Price: Not known: Medicaid NADAC did not answer",
       "Last listed protection: Not known: the Orange Book and Purple Book were not read in this run"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so one case's changes cannot reach the next.
    Profile profile = priced_profile();
    c.change(profile);
    const auto rows = build_valuation_inputs(profile, kToday);
    const ValuationInput* wegovy = row_starting(rows, "WEGOVY (SEMAGLUTIDE) \u00b7 NOVO \u00b7 NDA215256");
    const ValuationInput* rybelsus = row_starting(rows, "RYBELSUS (ORAL SEMAGLUTIDE)");
    // ASSERT and not EXPECT, because the pointers are dereferenced just below.
    ASSERT_NE(wegovy, nullptr) << c.name;
    ASSERT_NE(rybelsus, nullptr) << c.name;
    EXPECT_EQ(figure_starting(*wegovy, "First approved: "), "First approved: 2021-06-04") << c.name;
    EXPECT_EQ(figure_starting(*wegovy, "Price: "), c.wegovy_price) << c.name;
    EXPECT_EQ(figure_starting(*rybelsus, "Price: "), c.rybelsus_price) << c.name;
    EXPECT_EQ(figure_starting(*wegovy, "Last listed protection: "), c.wegovy_protection) << c.name;
    // Catches a missing value printed as a zero. A genuine value that begins with 0 right after
    // its label would trip this too.
    for (const auto& row : rows)
      for (const auto& figure : row.figures) EXPECT_EQ(figure.find(": 0"), std::string::npos) << c.name << figure;
  }
}

TEST(ValuationInputs, FiguresEqualThePreScreensComparablesTable) {
  Profile profile = priced_profile();
  PatentExclusivityRecord record;
  record.applications = {listed("WEGOVY", "NDA215256", "2041-02-17")};
  profile.patents_exclusivity = record;
  const ComparablesTable table = build_comparables_table(profile, kToday);
  const auto rows = build_valuation_inputs(profile, kToday);
  // The loop below indexes rows by approval, so there must be at least one row per approval. Rows
  // about the asset itself may follow them.
  ASSERT_GE(rows.size(), profile.openfda->approvals.size());
  // Finds a column by its header, so columns may move. The names used below must match the table's
  // headers exactly.
  const auto column = [&](const std::string& header) {
    return static_cast<size_t>(std::find(table.headers.begin(), table.headers.end(), header) - table.headers.begin());
  };
  for (size_t r = 0; r < profile.openfda->approvals.size(); ++r) {
    SCOPED_TRACE(rows[r].input);
    const auto& cells = table.rows[r];
    const std::string brand = cells[column("Brand name")];
    // A product without a brand name is labelled by its generic name instead.
    EXPECT_EQ(rows[r].input.rfind(brand == EMPTY_CELL ? cells[column("Generic name")] : brand, 0), 0u);
    const std::string approved = cells[column("First approved")];
    EXPECT_EQ(figure_starting(rows[r], "First approved: "),
              "First approved: " + (approved == EMPTY_CELL ? std::string("not in the record") : approved));
    const std::string price = cells[column("Lowest NADAC per unit (date)")];
    // Compared by prefix only, because the figure goes on after the table's text with notes such
    // as "per unit only". An empty cell is skipped, since the row then explains the gap in words
    // that depend on the source.
    if (price != EMPTY_CELL) {
      EXPECT_EQ(figure_starting(rows[r], "Price: ").rfind("Price: " + price, 0), 0u);
    }
    const std::string protection = cells[column("Last listed protection")];
    if (protection != EMPTY_CELL) {
      EXPECT_EQ(figure_starting(rows[r], "Last listed protection: "), "Last listed protection: " + protection);
    }
  }
}

TEST(ValuationInputs, TheAssetsRowsAndTheCasesWithoutComparators) {
  const Profile profile = priced_profile();
  const auto rows = build_valuation_inputs(profile, kToday);
  const ValuationInput* exclusivity = row_starting(rows, "This asset's potential exclusivity");
  ASSERT_NE(exclusivity, nullptr);
  // The expected texts come from potential_exclusivities itself, so this checks that its rules
  // reach the row in order as "rule: length", not what the rules say.
  std::vector<std::string> expected;
  for (const auto& rule : potential_exclusivities(profile)) expected.push_back(rule.rule + ": " + rule.length);
  EXPECT_EQ(exclusivity->figures, expected);
  const ValuationInput* benefit = row_starting(rows, "Likely benefit category");
  ASSERT_NE(benefit, nullptr);
  EXPECT_EQ(benefit->figures.front(), "Mixed across comparable products");
  const ValuationInput* ira = row_starting(rows, "IRA price-negotiation eligibility");
  ASSERT_NE(ira, nullptr);
  EXPECT_EQ(ira->figures.front(), "Track: small molecule (NDA)");
  // The timing belongs to the earliest-approved comparator, never to the asset.
  EXPECT_NE(ira->figures.at(1).find("RYBELSUS (approved 2019), around 2026"), std::string::npos) << ira->figures[1];

  Profile unanswered = priced_profile();
  unanswered.openfda->approvals.clear();
  // The failed query goes with the emptied approvals: one "Comparable products" row then takes the
  // comparators' place and states that the lookup got no answer.
  unanswered.openfda->failed_queries = std::vector<std::string>{"drug/drugsfda"};
  const auto without = build_valuation_inputs(unanswered, kToday);
  ASSERT_EQ(without.front().input, "Comparable products");
  EXPECT_EQ(
      without.front().figures,
      std::vector<std::string>{"Not known: openFDA did not answer: the Drugs@FDA lookup got no answer in this run."});

  const auto animal = build_valuation_inputs(hub_profile("animal_profile.json"), kToday);
  // An animal asset gets exactly three rows of one figure each. None may hold a dollar amount or
  // open with "Not searched".
  ASSERT_EQ(animal.size(), 3u);
  for (const auto& row : animal) {
    ASSERT_EQ(row.figures.size(), 1u);
    EXPECT_EQ(row.figures[0].find('$'), std::string::npos) << row.figures[0];
    EXPECT_EQ(row.figures[0].rfind("Not searched", 0), std::string::npos) << row.figures[0];
  }
}

TEST(ValuationInputs, RenderedBesideThePatentsWithWhatAValuationStillNeeds) {
  testing::TempFolder dir;
  testing::TestContext tc;
  const std::string path = dir / "fto.docx";
  generate_asset_valuation_fto_report(*tc.ctx, hub_profile("human_profile.json"), path);
  pugi::xml_document xml;
  const auto part = ooxml::read_package_part(path, "word/document.xml");
  ASSERT_TRUE(part && xml.load_string(part->c_str()));
  std::vector<std::string> headings, texts;
  // A default node is null and tests false, which is how the loop knows that no table has been
  // taken yet.
  pugi::xml_node table;
  bool after_heading = false;
  for (pugi::xml_node node : xml.child("w:document").child("w:body").children()) {
    std::string text;
    for (pugi::xpath_node t : node.select_nodes(".//w:t")) text += t.node().text().get();
    // Takes the first table after the wanted heading. This must come before the paragraph filter,
    // which skips everything that is not a w:p.
    if (std::string(node.name()) == "w:tbl" && after_heading && !table) table = node;
    if (std::string(node.name()) != "w:p") continue;
    if (std::string(node.child("w:pPr").child("w:pStyle").attribute("w:val").value()) == "Heading1") {
      headings.push_back(text);
      // Set again at each Heading1, so a table in a later section is not taken for this one.
      after_heading = text == VALUATION_INPUTS_TITLE;
    }
    texts.push_back(text);
  }
  ASSERT_GE(headings.size(), 3u);
  EXPECT_EQ(headings[0], "Patents and exclusivity of comparable products");
  EXPECT_EQ(headings[1], VALUATION_INPUTS_TITLE);
  ASSERT_TRUE(table);
  std::string header;
  // A bar is added after each text element, so the expected string also requires each header cell
  // to hold its text in one piece.
  for (pugi::xpath_node t : table.select_nodes("w:tr[1]//w:t")) header += std::string(t.node().text().get()) + "|";
  EXPECT_EQ(header, "Input|This run's figures|Source|");
  // w:tblHeader makes Word repeat the row on each page the table runs onto.
  EXPECT_TRUE(table.select_node("w:tr[1]/w:trPr/w:tblHeader"));
  EXPECT_NE(std::find(texts.begin(), texts.end(), VALUATION_GAPS), texts.end());
}

}  // namespace
}  // namespace torvane
