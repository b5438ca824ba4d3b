// Statements a diligence reader checks against the report's own data: each case renders a document
// and reads back what it says, so a sentence that its records contradict fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <pugixml.hpp>

#include "core/disclosure.h"
#include "documents/comparables.h"
#include "documents/renderers.h"
#include "documents/sources.h"
#include "documents/trials_report.h"
#include "docx_read_back.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "platform/unicode.h"
#include "temp_folder.h"
#include "trials/clinicaltrials_agent.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using ReadBack = testing::DocxReadBack;
using testing::read_docx;

using Renderer = void (*)(Context&, const Profile&, const std::string&);

// Runs one renderer over a profile and reads the written document back. The context lives only for
// this call, but the file stays in the program's temporary folder, because callers check it again
// through the returned path. Give each document a name of its own: two renders under one name
// would write to the same path.
ReadBack render(Renderer renderer, const Json& profile, const std::string& name) {
  testing::TestContext tc;
  const std::string path = testing::program_temp_folder() / name;
  renderer(*tc.ctx, read_profile(profile), path);
  return read_docx(path);
}

// Parses the species' fixture afresh on each call, so a test may edit the profile it gets without
// touching another test's data. The fixture must be valid JSON, since the parsed value is taken
// straight away.
Json report_profile(const std::string& species) {
  Json profile = *parse_json(testing::fixture("report/" + species + "_profile.json"));
  // With both ends null, the label is what the report has to print; the first case below looks for
  // it word for word in the "Reporting window" paragraph.
  profile["reporting_window"] = Json{{"start", nullptr}, {"end", nullptr}, {"label", "All available (no date filter)"}};
  return profile;
}

// The demo's shape: several products, a report naming several counted once per product.
Json human_with_comparators() {
  Json profile = report_profile("human");
  Json& approvals = profile["openfda"]["approvals"];
  // The second approval is dated after the first product's 2017 one, so the earliest comparator
  // stays OZEMPIC and the expected timing sentence reads 2017 + 7 = 2024. The fixture has to hold
  // at least two approvals for this index.
  approvals[1]["original_approval_date"] = "20190920";
  // The terms are chosen to exercise both lookups of the comparables table: "Ozempic" gives the
  // first product a brand count of 1,500, while the second product has no brand term and falls
  // back to the 40,000 of its generic. The zero for "Wegovy" covers a term that found no reports.
  profile["openfda"]["adverse_events"]["per_term_totals"] =
      Json::array({Json{{"term", "semaglutide"}, {"total_reports", 40000}},
                   Json{{"term", "Ozempic"}, {"total_reports", 1500}}, Json{{"term", "Wegovy"}, {"total_reports", 0}}});
  // Added to the fixture's own price rows, which brings the expected "NADAC price rows listed" to
  // 3. It keeps the raw spelling of price, unit and date, so the report must turn them into
  // "$598.10 per mL" and "2026-11-20".
  profile["cms_reimbursement"]["pricing"].push_back(Json{{"ndc_description", "OZEMPIC 1 MG/0.75 ML PEN"},
                                                         {"nadac_per_unit", "598.10"},
                                                         {"pricing_unit", "ML"},
                                                         {"effective_date", "20261120"},
                                                         {"pharmacy_type", "C/I"}});
  return profile;
}

// One document and the texts it is judged by. `render` is a function, so a case's document is made
// only when the loop reaches it. The two lists are matched differently: `says` needs a whole
// paragraph to be equal, whereas `never` fails on a fragment inside a longer paragraph.
struct Case {
  const char* what;
  std::function<ReadBack()> render;
  Strings says;   // whole paragraphs the document must hold
  Strings never;  // texts no paragraph may hold
};

// Each row of the table renders its own document, then the loop checks the required and the
// forbidden texts. The disclaimers are checked last, on one more document made from the plain
// human fixture.
TEST(DiligenceText, EveryStatementIsTrueOfTheRecordsBehindIt) {
  // The data-sharing line names the services this run asked (the fixture's: from its search terms).
  const std::string disclaimer_tail = std::string("filing, development, or disclosure decisions. ") +
                                      data_sharing_text(read_profile(report_profile("human")));
  // Some forbidden texts mirror a required one: "20240301" is the raw form of the recall date that
  // must appear as 2024-03-01, and "NADAC reimbursement records found" may not stand beside "NADAC
  // price rows listed: 3". When a wording changes in the renderer, change both lists, or the old
  // wording could come back unnoticed.
  const Case cases[] = {
      {"the pre-screen report of a human asset",
       [] { return render(generate_report, human_with_comparators(), "diligence_human.docx"); },
       {"Reporting window (adverse events/recalls only): All available (no date filter)",
        "What this means for your asset (AI-generated): Well-characterised safety profile.",
        // IRA timing: the comparator's, with its name and approval year.
        "Approximate only, and about a comparator, not this asset: on the small molecule (NDA) track a drug becomes "
        "negotiation-ELIGIBLE (not negotiated) roughly 7 years after original approval -- for the earliest-approved "
        "comparable product found, OZEMPIC (approved 2017), around 2024. Eligibility also requires separately "
        "ranking among Medicare's highest total-spend, single-source drugs with no generic/biosimilar competition at "
        "that time -- this estimate covers only the timing piece, not that separate spend/competition test.",
        "A report that names several of these products counts once in the combined total and once under each "
        "product it names, so these counts can add up to more than the total.",
        "The list shows the first NADAC rows found (at most 5), taken in the order of the searched terms -- not "
        "every price on file; terms after the list filled were not looked up. Comparable products found with no "
        "price here: SEMAGLUTIDE.",
        "NADAC price rows listed: 3", "FDA Approval   \u2022   Marketing status: Prescription",
        "Recall \u2014 Class II   \u2022   Initiated: 2024-03-01",
        "Status: Ongoing    Initiated: 2024-03-01    Voluntary/Mandated: Voluntary: Firm initiated",
        "NADAC per unit: $598.10 per mL    Effective: 2026-11-20    Pharmacy type: C/I"},
       {"cloud service", "if this asset follows", "fiscal/calendar years", "Stage: ", "20240301",
        "NADAC reimbursement records found"}},
      {"a run that priced each product by name and kept the registry's totals",
       [] {
         Json profile = human_with_comparators();
         // One entry for each of four outcomes, since each has a wording of its own. Zero rows for
         // WEGOVY means the lookup answered and found nothing, while null rows mean no count is
         // known, either because the lookup failed or because it was not made. With this list
         // present, the older "first NADAC rows found" sentence must be gone.
         profile["cms_reimbursement"]["product_prices"] = Json::array(
             {Json{{"product", "OZEMPIC"}, {"status", "priced"}, {"rows", 156}, {"row", nullptr}},
              Json{{"product", "WEGOVY"}, {"status", "no_row"}, {"rows", 0}, {"row", nullptr}},
              Json{{"product", "SEMAGLUTIDE"}, {"status", "failed"}, {"rows", nullptr}, {"row", nullptr}},
              Json{{"product", "RYBELSUS"}, {"status", "not_looked_up"}, {"rows", nullptr}, {"row", nullptr}}});
         // A single phrase with a total can be quoted exactly: the fixture's 2 listed trials
         // become "2 of 2,924". Compare the next case, where several phrases allow only "at
         // least".
         profile["related_trials_lookup"] =
             Json{{"searched", true},
                  {"failed_queries", Json::array()},
                  {"registry_totals", Json::array({Json{{"phrase", "semaglutide"}, {"total", 2924}}})}};
         return render(generate_report, profile, "diligence_product_prices.docx");
       },
       {"Each innovator comparable product found is priced by its own name: its lowest NADAC price per unit in the "
        "newest weekly file, with the date that price took effect. No NADAC row for WEGOVY. Not known: Medicaid "
        "NADAC did not answer for SEMAGLUTIDE. Not looked up (past the first 60 products): RYBELSUS.",
        "Related clinical trials (cross-reference): 2 of 2,924"},
       {"The list shows the first NADAC rows found", "the registry's total was not recorded"}},
      {"several registry phrases overlap: the largest total is a floor; no total sent, the count alone",
       [] {
         // One trial can match several phrases, so adding 40 and 1,200 could count it twice. The
         // largest single total is certain to be reached, hence "at least 1,200"; the phrase with
         // a null total adds nothing and must not bring back the "not recorded" wording.
         Json profile = report_profile("human");
         profile["related_trials_lookup"] =
             Json{{"searched", true},
                  {"failed_queries", Json::array()},
                  {"registry_totals",
                   Json::array({Json{{"phrase", "a"}, {"total", 40}}, Json{{"phrase", "b"}, {"total", 1200}},
                                Json{{"phrase", "c"}, {"total", nullptr}}})}};
         return render(generate_report, profile, "diligence_registry_floor.docx");
       },
       {"Related clinical trials (cross-reference): 2 of at least 1,200"},
       {"the registry's total was not recorded"}},
      {"a saved run from before the registry's totals were kept",
       [] { return render(generate_report, report_profile("human"), "diligence_registry_unrecorded.docx"); },
       {"Related clinical trials (cross-reference): 2 (the registry's total was not recorded)"},
       {"Each innovator comparable product found"}},
      {"record values that are not text, shown as the pre-screen report spells them",
       [] {
         // A boolean and a number stand where the records normally hold text. The report must
         // spell them "True" and "2"; the lower-case "true" is forbidden, so a plain JSON dump of
         // the value would fail.
         Json profile = report_profile("human");
         profile["openfda"]["recalls"][0]["voluntary_mandated"] = true;
         profile["openfda"]["recalls"][0]["status"] = 2;
         return render(generate_report, profile, "diligence_values.docx");
       },
       {"Status: 2    Initiated: 2024-03-01    Voluntary/Mandated: True"},
       {"Voluntary/Mandated: true"}},
      {"the pre-screen report of an animal asset",
       [] { return render(generate_report, report_profile("animal"), "diligence_animal.docx"); },
       {"Animal Drugs @ FDA (approvals) and FDA-CVM's MUMS designation both lack a confirmed API -- not live lookups: "
        "check approvals at the Animal Drugs @ FDA link above and MUMS designations at "
        "https://www.fda.gov/animal-veterinary/minor-useminor-species/drug-designation."},
       {"surfaced above as manual-check links", "cloud service"}},
  };
  // The checks here are non-fatal and carry the case's name, so one run reports every wrong
  // sentence rather than stopping at the first.
  for (const auto& c : cases) {
    ReadBack r = c.render();
    for (const auto& text : c.says) EXPECT_TRUE(r.has(text)) << c.what << ": " << text;
    for (const auto& text : c.never) EXPECT_FALSE(r.mentions(text)) << c.what << ": " << text;
    EXPECT_OOXML_VALID(r.path);
  }

  // The disclaimers name what leaves the machine and every AI-written part.
  ReadBack human = render(generate_report, report_profile("human"), "diligence_disclaimers.docx");
  // The tail has to close a paragraph that also has text before it, hence the strict size
  // comparison. It was built from the same fixture profile as this document, because the services
  // it names depend on the run's search terms.
  EXPECT_TRUE(std::any_of(human.paragraphs.begin(), human.paragraphs.end(), [&](const std::string& p) {
    return p.size() > disclaimer_tail.size() && p.ends_with(disclaimer_tail);
  }));
  EXPECT_TRUE(
      human.mentions("AI-generated content: The AI Synthesis paragraph, the \u201cWhat this means for your "
                     "asset\u201d paragraphs, class/mechanism-to-product expansion, and entity-type check are "
                     "all generated by"));
}

// Forty raw openFDA search strings over three pages told a reader nothing: each endpoint is one
// entry with its terms, and every request keeps what it listed of the total and its address.
TEST(SourcesSection, OneEntryPerEndpointWithEachRequestsTermsAndTotals) {
  // Builds one request record as a run saves it. `shown` and `total` are passed as null when the
  // request gave no such number, and an empty `failure` stands for a request that was answered.
  auto query = [](const std::string& source, const std::string& asked, Json shown, Json total, const std::string& at,
                  Json updated, const std::string& url, const std::string& failure = "") {
    return Json{{"source", source},  {"query", asked},     {"shown", shown},
                {"total", total},    {"retrieved_at", at}, {"dataset_updated", updated},
                {"public_url", url}, {"failure", failure}};
  };
  // Common start of the drug/event addresses. The two requests built on it differ only in their
  // endings, so they must fall under one endpoint entry.
  const std::string event = "https://api.fda.gov/drug/event.json?search=patient.drug.openfda.brand_name%3A";
  Json profile = report_profile("human");
  // Five requests to two services, each there for one rule. The first repeats the Ozempic term,
  // which must be printed once. The first and third share drug/event, so their times 12:00:05 and
  // 12:00:07 become one range with "2 requests". The second and fifth failed, and the fifth has no
  // address, so its question has to name the entry.
  profile["sources"] = Json{
      {"queries",
       Json::array(
           {query("openFDA",
                  "drug/event search (patient.drug.openfda.brand_name:\"Ozempic\"+patient.drug.openfda.generic_name:"
                  "\"semaglutide\"+patient.drug.openfda.brand_name:\"Ozempic\")",
                  1, 41237, "2026-03-31 12:00:05 UTC+01:00", "2026-03-20", event + "x&limit=1&skip=0"),
            query("openFDA", "drug/drugsfda search openfda.brand_name:\"Ozempic\"", nullptr, nullptr,
                  "2026-03-31 12:00:06 UTC+01:00", nullptr, "https://api.fda.gov/drug/drugsfda.json?search=y",
                  "openFDA did not answer"),
            query("openFDA",
                  "drug/event search patient.drug.openfda.generic_name:\"semaglutide\", counted by "
                  "patient.reaction.reactionmeddrapt.exact",
                  10, nullptr, "2026-03-31 12:00:07 UTC+01:00", "2026-03-20", event + "z&count=r"),
            query("Medicaid NADAC", "product descriptions holding \"OZEMPIC\"", 3, 156, "2026-03-31 12:00:09 UTC+01:00",
                  "2026-03-25", "https://data.medicaid.gov/api/1/datastore/query/d1/0?conditions%5B0%5D=x"),
            query("Medicaid NADAC", "the data.medicaid.gov dataset listing (to find the current NADAC dataset)",
                  nullptr, nullptr, "2026-03-31 12:00:08 UTC+01:00", nullptr, "",
                  "data.medicaid.gov did not answer")})},
      {"ai", Json{{"state", "used"}, {"model", "llama3"}}}};
  ReadBack r = render(generate_report, profile, "diligence_sources.docx");
  // Each piece is looked for as part of a longer text. Some run straight on after "request."
  // without a space, because the entry's first line and its first request are read back joined
  // together; keep that spacing when editing them.
  const std::pair<const char*, std::string> pieces[] = {
      {"one entry for the endpoint asked twice, its dates once",
       "drug/event -- asked 2026-03-31 12:00:05 UTC+01:00 to 2026-03-31 12:00:07 UTC+01:00; data last updated "
       "2026-03-20; 2 requests."},
      {"the terms of a search, each once",
       "\u201cOzempic\u201d / \u201csemaglutide\u201d: 1 of 41,237 records -- "
       "ask again on api.fda.gov"},
      {"a count keeps what it was counted by",
       "\u201csemaglutide\u201d (counted by patient.reaction.reactionmeddrapt.exact): the top 10 terms (a count "
       "answer carries no total) -- ask again on api.fda.gov"},
      {"a failed request says so",
       "drug/drugsfda -- asked 2026-03-31 12:00:06 UTC+01:00; 1 request."
       "\u201cOzempic\u201d: no answer: openFDA did not answer -- ask again on api.fda.gov"},
      {"NADAC's datastore",
       "api/1/datastore/query/d1/0 -- asked 2026-03-31 12:00:09 UTC+01:00; data last updated "
       "2026-03-25; 1 request.\u201cOZEMPIC\u201d: 3 of 156 records"},
      {"a request without an address is named by its question",
       "the data.medicaid.gov dataset listing (to find the current NADAC dataset) -- asked 2026-03-31 12:00:08 "
       "UTC+01:00; 1 request.the data.medicaid.gov dataset listing (to find the current NADAC dataset): no answer: "
       "data.medicaid.gov did not answer."},
  };
  for (const auto& [what, piece] : pieces) EXPECT_TRUE(r.mentions(piece)) << what << ": " << piece;
  // The raw search strings stay in the addresses, not in the text.
  EXPECT_FALSE(r.mentions("patient.drug.openfda.brand_name:"));
  // Counting the extra headings against a report without sources keeps this check independent of
  // how many other second-level headings the report has.
  EXPECT_EQ(
      r.with_style("Heading2").size() -
          render(generate_report, report_profile("human"), "diligence_no_sources.docx").with_style("Heading2").size(),
      2u);  // one part per service
  EXPECT_OOXML_VALID(r.path);
}

// The trial behind this figure can belong to any sponsor, so the valuation report must say so and
// must not call it the asset's own. It renders the hub fixture through a different renderer from
// the pre-screen cases.
TEST(DiligenceText, VelocityNamesTheRegistryTrialForWhatItIs) {
  Json profile = *parse_json(testing::fixture("hub/human_profile.json"));
  ReadBack r = render(generate_asset_valuation_fto_report, profile, "diligence_valuation.docx");
  EXPECT_TRUE(r.mentions("Earliest related registry trial (any sponsor) -- years since its start: "));
  EXPECT_FALSE(r.mentions("own related trial"));
}

// The comparator table's figures are the sections' figures: each is looked up again in the
// section's own lines.
TEST(ComparablesTable, FiguresAgreeWithTheSectionsAndEmptyCellsAreDashes) {
  ReadBack r = render(generate_report, human_with_comparators(), "diligence_comparables.docx");
  const auto key_metrics = std::find(r.paragraphs.begin(), r.paragraphs.end(), "Comparable products found");
  ASSERT_NE(key_metrics, r.paragraphs.end());
  // Fatal on purpose, as is the row count below: the later lines index the second table and its
  // rows directly. The three rows are the header and two products.
  ASSERT_EQ(r.tables.size(), 2u);  // the verdicts at a glance, then the comparables
  const auto& table = r.tables[1];
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], (Strings{"Brand name", "Generic name", "Sponsor", "First approved", "Marketing status",
                               "FAERS reports", "Recalls", "Lowest NADAC per unit (date)"}));
  // Traces the prepared records into one row: 1,500 comes from the "Ozempic" term, not from the
  // 40,000 of its generic, and the price is the row added by human_with_comparators, shown with
  // its unit and the date it took effect.
  EXPECT_EQ(table[1], (Strings{"OZEMPIC", "SEMAGLUTIDE", "NOVO", "2017-12-05", "Prescription", "1,500", "1",
                               "$598.10 per mL (2026-11-20)"}));
  // Second product: no brand term, so its generic's count, labelled as the molecule's; no priced row names it.
  EXPECT_EQ(table[2].at(5), "40,000 (all semaglutide)");
  EXPECT_EQ(table[2].at(7), "\u2014");

  // Narrowing the search to the section's own lines matters: the same figures also stand in the
  // comparables table, and a match there would prove nothing about agreement.
  const Strings faers =
      r.after("Reports by individual product (not blended -- each product's own safety history)", "Most frequently");
  const Strings recalls = r.after("Recalls & Enforcement Reports", "Current Drug Labeling");
  // Starts at 1 to skip the header row.
  for (size_t row = 1; row < table.size(); ++row) {
    const Strings& cells = table[row];
    // FAERS: a bullet "<term>: <count>" of the section whose term the brand (else the generic) name holds.
    if (cells[5] != "\u2014") {
      // Cuts a molecule-wide label off, so "40,000 (all semaglutide)" leaves "40,000". Without the
      // label the search finds nothing and the whole cell is kept, as for "1,500".
      const std::string count = cells[5].substr(0, cells[5].find(" (all "));
      bool found = false;
      for (const auto& line : faers) {
        // Splits at the last ": ", so a term that contains a colon stays whole. A line without ":
        // " becomes the term itself and then cannot equal term plus count, so it never matches.
        const std::string term = line.substr(0, line.rfind(": "));
        // The second product shows why both names are tried: no bullet carries its brand, but
        // SEMAGLUTIDE holds "semaglutide", and the line "semaglutide: 40,000" equals the cell's
        // count.
        for (const auto& name : {cells[0], cells[1]})
          if (contains_ignore_case(name, term) && line == term + ": " + count) found = true;
      }
      EXPECT_TRUE(found) << cells[0] << " FAERS " << cells[5];
    }
    // Recalls: as many "Product: " lines of the recall entries name the product.
    long long named = 0;
    for (const auto& line : recalls)
      if (line.rfind("Product: ", 0) == 0 &&
          (contains_ignore_case(line, cells[0]) || contains_ignore_case(line, cells[1])))
        ++named;
    // A product that no recall line names must show a dash rather than "0", matching the other
    // empty cells.
    EXPECT_EQ(cells[6], named == 0 ? "\u2014" : std::to_string(named)) << cells[0];
    // NADAC: the lowest price is one of the section's price lines, with its unit and date.
    if (cells[7] != "\u2014") {
      // "$598.10 per mL (2026-11-20)" splits into the price with its unit before the bracket and,
      // on the next line, the ten characters of an ISO date after it. A longer date format would
      // need a different cut.
      const std::string price = cells[7].substr(0, cells[7].find(" ("));
      const std::string date = cells[7].substr(cells[7].find('(') + 1, 10);
      EXPECT_TRUE(r.mentions("NADAC per unit: " + price + "    Effective: " + date)) << cells[7];
    }
  }

  // The header row repeats on every page; the widths fill the text width and no more.
  pugi::xml_document xml;
  xml.load_string(r.xml.c_str());
  // The comparables are the second table, after the verdicts at a glance.
  pugi::xml_node first_row = xml.select_node("(//w:tbl)[2]/w:tr").node();
  EXPECT_TRUE(first_row.select_node("w:trPr/w:tblHeader").node());
  // Column widths are in twentieths of a point, 1440 to the inch. A text width of 6.5 inches is
  // 9360, and the 5 extra leave room for rounding each column.
  long long twips = 0;
  for (auto col : xml.select_nodes("(//w:tbl)[2]/w:tblGrid/w:gridCol")) twips += col.node().attribute("w:w").as_llong();
  EXPECT_LE(twips, 6.5 * 1440 + 5);
  EXPECT_OOXML_VALID("--render " + r.path);
}

// An animal asset gets a shorter table made from its adverse event totals alone. The second half
// checks the empty case: no products means no rows and no table in the document.
TEST(ComparablesTable, AnimalRowsFromItsOwnRecordsAndNoTableWithoutProducts) {
  Json animal = report_profile("animal");
  animal["animal_veterinary"]["adverse_events"]["per_term_totals"] = Json::array(
      {Json{{"term", "spinosad"}, {"total_reports", 185000}}, Json{{"term", "Comfortis"}, {"total_reports", 733}}});
  ComparablesTable table = build_comparables_table(read_profile(animal));
  EXPECT_EQ(table.headers, (Strings{"Product searched", "FDA-CVM adverse event reports"}));
  // The built table keeps the plain digits "185000"; the separators appear only in the document,
  // where the section's line reads "185,000". The 733 looks the same in both.
  EXPECT_EQ(table.rows, (std::vector<Strings>{{"spinosad", "185000"}, {"Comfortis", "733"}}));
  ReadBack r = render(generate_report, animal, "diligence_comparables_animal.docx");
  EXPECT_TRUE(r.has("spinosad: 185,000"));
  ASSERT_EQ(r.tables.size(), 2u);
  EXPECT_EQ(r.tables[1].at(2), (Strings{"Comfortis", "733"}));

  // Emptying the approvals takes away the human table's rows. One table must remain, the verdicts
  // at a glance, so a bare header without products would fail the count.
  Json nothing = report_profile("human");
  nothing["openfda"]["approvals"] = Json::array();
  EXPECT_TRUE(build_comparables_table(read_profile(nothing)).rows.empty());
  EXPECT_EQ(render(generate_report, nothing, "diligence_no_comparables.docx").tables.size(), 1u);
}

TEST(NadacRows, ProductsWithoutAPricedRowAreNamed) {
  // The second row names VICTOZA but has no number for its price, so it must not count as pricing
  // that product.
  const Json pricing = Json::array({Json{{"ndc_description", "OZEMPIC 2 MG PEN"}, {"nadac_per_unit", "612.34"}},
                                    Json{{"ndc_description", "VICTOZA 18 MG/3 ML PEN"}, {"nadac_per_unit", "N/A"}}});
  auto product = [](Strings brands, Strings generics) {
    return Json{{"brand_names", brands}, {"generic_names", generics}};
  };
  // The expected names follow the order of the approvals. In the first case "Ozempic" matches the
  // OZEMPIC row whatever the letter case, VICTOZA has only the "N/A" row, and TIRZEPATIDE has
  // none, which leaves the last two.
  struct {
    Json approvals;
    Strings unpriced;
  } cases[] = {
      // A row without a price prices nothing; a product without a brand is named by its generic.
      {Json::array({product({"Ozempic"}, {"SEMAGLUTIDE"}), product({"VICTOZA"}, {"LIRAGLUTIDE"}),
                    product({}, {"TIRZEPATIDE"})}),
       {"VICTOZA", "TIRZEPATIDE"}},
      {Json::array({product({"RYBELSUS"}, {"OZEMPIC"})}), {}},  // no brand matches: its generic name does
      {Json::array({product({"VICTOZA"}, {}), product({"VICTOZA"}, {})}), {"VICTOZA"}},  // named once
      {Json::array(), {}},
      {Json(nullptr), {}},
  };
  for (const auto& c : cases) {
    // Going through read_profile lets null approvals take the same path as a saved run's; the
    // expected result is the same empty list as for an empty array. The "openfda" key is always
    // given because the next line reads through it.
    const Profile profile = read_profile(
        Json{{"openfda", Json{{"approvals", c.approvals}}}, {"cms_reimbursement", Json{{"pricing", pricing}}}});
    EXPECT_EQ(unpriced_products(profile.openfda->approvals, profile.cms_reimbursement.pricing), c.unpriced)
        << c.approvals.dump();
  }
}

TEST(ReadableDates, RawDatesBecomeIsoAndAnythingElseStays) {
  // Only eight digits that form a real calendar day are rewritten. 29 February passes for 2024, a
  // leap year, but not for 2023; month 13 and a seven-digit string stay as they are, and so does a
  // date already in ISO form.
  const std::pair<const char*, const char*> cases[] = {
      {"20250212", "2025-02-12"},   {"20240229", "2024-02-29"}, {"20230229", "20230229"}, {"20251301", "20251301"},
      {"2025-02-12", "2025-02-12"}, {"2025", "2025"},           {"N/A", "N/A"},           {"", ""},
      {"2025021", "2025021"},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(readable_date(raw), shown) << raw;
}

TEST(TrialsReportText, InterventionsCardsAndTheStageChartSayWhatTheyAre) {
  const std::string note = clinicaltrials_agent::REGISTRY_FACT_NOTE;
  // Placebo and normal saline are relabelled as comparators whatever type the registry gave them,
  // while hypertonic saline keeps its type, so the word "saline" alone must not decide. An UNKNOWN
  // type is dropped, other types stay, and a trailing provenance note survives the rewrite.
  const std::pair<std::string, std::string> lines[] = {
      {"Oxytocin (DRUG); Placebo (DRUG)" + note, "Oxytocin (DRUG); Placebo (placebo comparator)" + note},
      {"IGF-1 (UNKNOWN); Normal saline (OTHER)", "IGF-1; Normal saline (placebo comparator)"},
      {"Hypertonic saline (DRUG)", "Hypertonic saline (DRUG)"},
      {"Behavioral therapy (BEHAVIORAL)", "Behavioral therapy (BEHAVIORAL)"},
      {"", ""},
  };
  for (const auto& [asset, shown] : lines) EXPECT_EQ(intervention_line(asset), shown) << asset;

  Json trial = Json::object();
  trial["title"] = "Oxytocin in Phelan-McDermid Syndrome";
  // The placeholder stands where names of people would be. The card must then show the sponsor
  // alone, not the placeholder followed by a dash and the sponsor.
  trial["all_pis"] = Json::array({"Not listed"});
  trial["org"] = "Alexander Kolevzon";
  trial["fiscal_year"] = "20250212";
  trial["abstract"] = "A pilot study.";
  trial["url"] = "https://clinicaltrials.gov/study/NCT02710084";
  trial["phase"] = "";
  trial["profile"] = Json{{"asset", "Oxytocin (DRUG); Placebo (UNKNOWN)" + note},
                          {"stage", "Not Applicable (Not yet recruiting)" + note}};
  Json trials = Json::array({trial, trial});
  // Only the second trial's stage changes, so the chart gets two categories with one trial each;
  // two equal stages would have been counted as one category of 2.
  trials[1]["profile"]["stage"] = "Phase 2 (Recruiting)" + note;

  testing::TestContext tc;
  const std::string path = testing::program_temp_folder() / "diligence_trials.docx";
  TrialsReportRequest request;
  request.topic = "Phelan-McDermid Syndrome";
  request.period_label = "All available (no date filter)";
  // Called directly instead of through render(), because this report takes a request and a list of
  // trials rather than a profile.
  generate_trials_report(*tc.ctx, request, trials, path);
  ReadBack r = read_docx(path);
  EXPECT_TRUE(r.has("Clinical Trial   \u2022   Phase and status: Not Applicable (Not yet recruiting)"));
  EXPECT_TRUE(r.has("Alexander Kolevzon")) << "the sponsor alone: no placeholder for the missing people";
  EXPECT_FALSE(r.mentions("Not listed  \u2014"));
  EXPECT_TRUE(r.has("Asset: Oxytocin (DRUG); Placebo (placebo comparator)" + note));
  EXPECT_TRUE(r.mentions("Start Date: 2025-02-12"));
  EXPECT_TRUE(r.has("Not Applicable (Not yet recruiting): 1"));
  EXPECT_TRUE(r.has(STAGE_CHART_NOTE));
  // The chart's labels are stored in a separate part of the package, so the paragraphs read back
  // above cannot show them. Both stages carried the provenance note, which the labels must have
  // lost, while the "Asset" line keeps its own.
  auto chart = ooxml::read_package_part(path, "word/charts/chart1.xml");
  ASSERT_TRUE(chart);
  EXPECT_NE(chart->find("<c:v>Phase 2 (Recruiting)</c:v>"), std::string::npos);
  EXPECT_EQ(chart->find("registry --"), std::string::npos) << "no provenance note inside the category labels";
  EXPECT_OOXML_VALID("--render " + path);
}

}  // namespace
}  // namespace torvane
