/*
 * Checks the de-risking report at two levels. Some tests call the wording and figure helpers
 * directly with small hand-made records; others render a whole .docx from a fixture profile and
 * read its text back. For the rendered tests, data goes from a JSON fixture to a Profile, which a
 * test may alter, then through generate_derisking_report into a temporary folder, and back as
 * paragraphs and table rows looked up by heading or header cell. Expected sentences are compared
 * word for word, so a change of wording in the report has to be matched here.
 */
#include "documents/hub_derisking.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "documents/hub_reports.h"
#include "documents/renderers.h"
#include "fakes.h"
#include "loopback_server.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

// Returns a fresh Profile by value on each call, so a test can overwrite its fields without
// affecting another test that loads the same fixture.
Profile hub_profile(const std::string& name) { return testing::profile_fixture("hub/" + name); }

// A boxed warning whose last sentence is the contraindication a fixed-length cut used to drop.
const std::string kBoxedWarning =
    "WARNING: RISK OF THYROID C-CELL TUMORS. In rodents, the drug causes dose-dependent and treatment-duration-"
    "dependent thyroid C-cell tumors at clinically relevant exposures. It is unknown whether it causes thyroid C-cell "
    "tumors, including medullary thyroid carcinoma (MTC), in humans. Counsel patients regarding the potential risk "
    "for MTC and the symptoms of thyroid tumors. The drug is contraindicated in patients with a personal or family "
    "history of MTC or in patients with Multiple Endocrine Neoplasia syndrome type 2 (MEN 2).";

// Flag and text are set together: an unboxed label gets an empty snippet, so it has no warning to
// show. Labels built with boxed set to true differ in brand alone, which lets the section test
// check that one shared warning is printed once with both brands in front of it.
Label label(const std::string& brand, bool boxed) {
  Label l;
  l.brand_names = {brand};
  l.generic_names = {"SEMAGLUTIDE"};
  l.route = "SUBCUTANEOUS";
  l.product_type = "HUMAN PRESCRIPTION DRUG";
  l.has_boxed_warning = boxed;
  l.boxed_warning_snippet = boxed ? kBoxedWarning : "";
  l.indications_and_usage = "Adjunct to diet and exercise.";
  l.effective_time = "20250101";
  return l;
}

// The reason holds two sentences on purpose: the report is expected to print just the first, "Lack
// of sterility assurance." Dates are given as eight digits and come out with dashes, so "20240302"
// is expected as "2024-03-02". Empty brands and applications stand for a recall that cannot be
// tied to a product.
Recall recall(const std::string& number, const std::string& classification, const std::string& date,
              const std::string& firm, std::vector<std::string> brands, std::vector<std::string> applications) {
  Recall r;
  r.recall_number = number;
  r.classification = classification;
  r.status = "Ongoing";
  r.product_description = "Semaglutide injection";
  r.reason_for_recall = "Lack of sterility assurance. Found during an inspection.";
  r.recall_initiation_date = date;
  r.voluntary_mandated = "Voluntary: Firm initiated";
  r.distribution_pattern = "Nationwide";
  r.product = Recall::Product{std::move(brands), std::move(applications), {}};
  r.recalling_firm = firm;
  return r;
}

// The human hub profile with labels (two sharing one boxed warning, one without) and recalls in two classes.
Profile safety_profile() {
  // The fixture must carry an openFDA record, because the next lines write through
  // profile.openfda. Replacing both lists whole means the label and recall expectations depend on
  // the values here, while the adverse event counts still come from the fixture.
  Profile profile = hub_profile("human_profile.json");
  profile.openfda->labels = {label("OZEMPIC", true), label("WEGOVY", true), label("SAXENDA", false)};
  profile.openfda->recalls = {
      recall("D-0003-2023", "Class II", "20230505", "Repack Co", {"RYBELSUS"}, {"NDA213051"}),
      recall("D-0002-2024", "Class I", "20240302", "Novo Nordisk Inc", {"WEGOVY"}, {"NDA215256"}),
      recall("D-0001-2025", "II", "20250114", "Example Compounding Pharmacy LLC", {}, {})};
  return profile;
}

// A rendered report read back for checking. The body list holds the direct paragraphs of the
// document, including empty ones, while section() and table() go back to the XML, so the text of
// table cells is reachable through table() alone.
struct Rendered {
  pugi::xml_document xml;
  std::vector<std::string> body;  // body paragraphs' text, in order

  bool has(const std::string& text) const { return std::find(body.begin(), body.end(), text) != body.end(); }
  bool any_starts(const std::string& prefix) const {
    return std::any_of(body.begin(), body.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  }
  // The paragraphs after the level-1 heading with this text, up to the next level-1 heading.
  std::vector<std::string> section(const std::string& heading) const {
    // A level-1 heading switches collection on when its text equals the argument and off
    // otherwise, and is not itself collected. The match is exact, so a misspelt heading gives an
    // empty list instead of an error; callers must check that something was found before they
    // assert that a phrase is absent. Lower-level headings count as ordinary text.
    std::vector<std::string> out;
    bool inside = false;
    for (pugi::xml_node p : xml.child("w:document").child("w:body").children("w:p")) {
      std::string text;
      for (pugi::xpath_node t : p.select_nodes(".//w:t")) text += t.node().text().get();
      if (std::string(p.child("w:pPr").child("w:pStyle").attribute("w:val").value()) == "Heading1")
        inside = text == heading;
      else if (inside && !text.empty())
        out.push_back(text);
    }
    return out;
  }
  // The rows of the table whose first header cell reads `header`, each cell's paragraphs joined by " / ".
  std::vector<std::vector<std::string>> table(const std::string& header) const {
    std::vector<std::vector<std::string>> rows;
    // The header text is placed inside a single-quoted XPath literal, so it must not contain an
    // apostrophe. It has to equal the whole text of one w:t element in the first cell; a header
    // split over several runs would not match. Rows of each matching table are gathered into the
    // same list, with the header row included.
    for (pugi::xpath_node row : xml.select_nodes(("//w:tbl[w:tr[1]/w:tc[1]//w:t='" + header + "']/w:tr").c_str())) {
      rows.emplace_back();
      for (pugi::xpath_node cell : row.node().select_nodes("w:tc")) {
        std::string text;
        for (pugi::xpath_node p : cell.node().select_nodes("w:p")) {
          std::string line;
          for (pugi::xpath_node t : p.node().select_nodes(".//w:t")) line += t.node().text().get();
          // The separator is added once there is text before it, so a cell with the paragraphs
          // "exenatide" and "Example Pharma Inc." reads "exenatide / Example Pharma Inc.", and an
          // empty first paragraph leaves no leading slash.
          text += (text.empty() ? "" : " / ") + line;
        }
        rows.back().push_back(text);
      }
    }
    return rows;
  }
};

// Each call has its own test context. The name becomes the file name, so two reports rendered into
// one folder in the same test need different names.
Rendered render_derisking(const Profile& profile, const testing::TempFolder& dir, const std::string& name) {
  testing::TestContext tc;
  const std::string path = dir / (name + ".docx");
  generate_derisking_report(*tc.ctx, profile, path);
  Rendered out;
  const auto xml = ooxml::read_package_part(path, "word/document.xml");
  // A non-fatal EXPECT is needed because gtest's ASSERT macros work only in functions that return
  // void. The && keeps the missing part from being dereferenced; after a failure the function goes
  // on and returns a Rendered with no paragraphs.
  EXPECT_TRUE(xml && out.xml.load_string(xml->c_str())) << path;
  for (pugi::xml_node p : out.xml.child("w:document").child("w:body").children("w:p")) {
    std::string text;
    for (pugi::xpath_node t : p.select_nodes(".//w:t")) text += t.node().text().get();
    out.body.push_back(text);
  }
  return out;
}

// These must equal the report's headings to the letter, numbers included, since section() finds
// text by exact match.
const char* const kSafety = "Section 2: Safety Profile";
const char* const kPathway = "Section 3: Regulatory Pathway & Oversight by Stage";
const char* const kOrphan = "Section 4: Orphan Designations Held by Others";

// ---------------------------------------------------------------- stage framing

TEST(StageFraming, FollowsTheStageAndSpeciesTheUserGave) {
  // The first list holds phrases that must appear, the second phrases that must not. The second
  // list catches wording that leaks between stages or species: an animal asset in the clinical
  // stage must mention IACUC but not IRB, and an approval-stage human asset must not mention MUMS.
  struct Case {
    const char* stage;
    const char* species;
    std::vector<std::string> says;
    std::vector<std::string> never;
  } cases[] = {
      {"preclinical", "human", {"IND-enabling check it is named for", "before an IND with FDA"}, {"past IND-enabling"}},
      {"clinical", "human", {"past IND-enabling", "IRB review and safety reporting to the IND"}, {"check it is named"}},
      {"approval_manufacturing",
       "human",
       {"past IND-enabling", "pre-approval inspection", "orphan exclusivity that can block approval"},
       {"MUMS"}},
      {"post_market", "human", {"IND-enabling is long behind it", "FAERS reports"}, {"check it is named"}},
      {"preclinical", "animal", {"investigational new animal drug (INAD) file"}, {"IND with FDA", "FAERS"}},
      {"clinical", "animal", {"past IND-enabling", "IACUC"}, {"IRB", "IND with FDA"}},
      {"approval_manufacturing", "animal", {"MUMS-designated"}, {"orphan exclusivity"}},
      {"post_market", "animal", {"Center for Veterinary Medicine"}, {"FAERS"}},
      {"", "human", {"stage of this asset was not given"}, {}},
  };
  // The intake carries just a stage and a species, so the framing must be complete without a
  // molecule or an entity type. An empty stage is valid input and must yield a sentence that says
  // it was not given.
  for (const auto& c : cases) {
    Intake intake;
    intake.stage = c.stage;
    intake.species = Species::from_key(c.species);
    const std::string text = stage_framing(intake);
    for (const auto& phrase : c.says)
      EXPECT_NE(text.find(phrase), std::string::npos) << c.stage << "/" << c.species << ": " << phrase;
    for (const auto& phrase : c.never)
      EXPECT_EQ(text.find(phrase), std::string::npos) << c.stage << "/" << c.species << ": " << phrase;
  }
}

// ---------------------------------------------------------------- safety figures

TEST(SafetyFigures, SharesAndRecallGroups) {
  // The share is a percentage with one decimal: 9120 / 48213 is 0.1892, written "18.9%". A zero
  // count with a real total is still a figure, "0.0%", and differs from having no total, which
  // gives an empty string.
  EXPECT_EQ(share_of(9120, 48213), "18.9%");
  EXPECT_EQ(share_of(0, 10), "0.0%");
  EXPECT_EQ(share_of(5, 0), "");  // no total: no share, never a division by zero

  // Six recalls fall into five groups because the two "Class II" entries, at positions 0 and 4,
  // share one. Groups hold positions in the input list, not copies, so they are meaningful only
  // next to the same unchanged vector. The spellings "III" and "unclassified" are normalised,
  // while "Not Yet Classified" keeps a group of its own at the end.
  std::vector<Recall> recalls(6);
  const char* const classes[] = {"Class II", "Class I", "III", "unclassified", "Class II", "Not Yet Classified"};
  for (size_t i = 0; i < recalls.size(); ++i) recalls[i].classification = classes[i];
  const auto groups = recalls_by_class(recalls);
  // Fatal, because the lines below index groups 0 to 4 and would read past the end of a shorter
  // list.
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[0].label, "Class I");
  EXPECT_EQ(groups[0].recalls, (std::vector<size_t>{1}));
  EXPECT_EQ(groups[1].label, "Class II");
  EXPECT_EQ(groups[1].recalls, (std::vector<size_t>{0, 4}));
  EXPECT_EQ(groups[2].label, "Class III");
  EXPECT_EQ(groups[3].label, "Unclassified");
  EXPECT_EQ(groups[4].label, "Not Yet Classified");
}

TEST(SafetyProfileSection, BoxedWarningWholeSharesAndRecallsByClass) {
  testing::TempFolder dir;
  const Rendered doc = render_derisking(safety_profile(), dir, "safety");
  const auto section = doc.section(kSafety);
  auto has = [&](const std::string& text) { return std::find(section.begin(), section.end(), text) != section.end(); };

  // One boxed warning shared by two products: shown once, whole, naming both.
  EXPECT_TRUE(has("OZEMPIC, WEGOVY"));
  EXPECT_TRUE(has("Boxed Warning present: " + kBoxedWarning));
  // The presence check above would also pass if the warning were printed once per brand; the count
  // is what pins the merging of the two labels.
  EXPECT_EQ(std::count(section.begin(), section.end(), "Boxed Warning present: " + kBoxedWarning), 1);
  EXPECT_TRUE(has("NAUSEA: 9,120 reports (18.9%)"));
  EXPECT_TRUE(has("VOMITING: 5,011 reports (10.4%)"));
  // The serious count is the one the safety verdict reads.
  EXPECT_TRUE(has("Serious reports: 18,103 of 48,213 reports (37.5%)"));

  // Recalls grouped by class, Class I first, each with its date, firm and product.
  const auto class_one = std::find(section.begin(), section.end(), "Class I: 1 recall");
  const auto class_two = std::find(section.begin(), section.end(), "Class II: 2 recalls");
  // Both headings must exist before their neighbours are read, since the lines below step forward
  // from these iterators.
  ASSERT_NE(class_one, section.end());
  ASSERT_NE(class_two, section.end());
  EXPECT_LT(class_one, class_two);
  EXPECT_EQ(*(class_one + 1), "2024-03-02 \u00b7 Novo Nordisk Inc \u00b7 WEGOVY: Lack of sterility assurance.");
  EXPECT_EQ(*(class_two + 1), "2023-05-05 \u00b7 Repack Co \u00b7 RYBELSUS: Lack of sterility assurance.");
  // This recall was entered as "II" with no brand or application. Its place as the second line
  // under Class II shows that the short class form was understood, and its text shows the wording
  // used in place of a product name.
  EXPECT_EQ(*(class_two + 2),
            "2025-01-14 \u00b7 Example Compounding Pharmacy LLC \u00b7 not attributed to a product: Lack of sterility "
            "assurance.");
}

TEST(SafetyProfileSection, FailedLookupsAreNotKnownNeverZero) {
  Profile profile = safety_profile();
  // Naming the three queries as failed is what separates this case from a search that found
  // nothing. The labels, recalls and event counts are emptied as well, so the report has no data
  // to fall back on and must rely on the failure list.
  profile.openfda->failed_queries = {{"drug/event", "drug/label", "drug/enforcement"}};
  profile.openfda->labels.clear();
  profile.openfda->recalls.clear();
  profile.openfda->adverse_events = AdverseEvents{};
  testing::TempFolder dir;
  const auto section = render_derisking(profile, dir, "failed").section(kSafety);
  EXPECT_NE(std::find(section.begin(), section.end(),
                      "Not known: openFDA did not answer: the label lookup got no answer in this run."),
            section.end());
  EXPECT_NE(std::find(section.begin(), section.end(),
                      "Not known: openFDA did not answer: the FAERS lookup got no answer in this run."),
            section.end());
  EXPECT_NE(std::find(section.begin(), section.end(),
                      "Not known: openFDA did not answer: the recall lookup got no answer in this run."),
            section.end());
  // A failed lookup must not read like a result. A line such as "Serious reports: 0" or a sentence
  // starting "No recall" would turn a missing answer into a reassuring one.
  for (const auto& text : section) {
    EXPECT_EQ(text.find(": 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("No recall"), std::string::npos) << text;
  }
}

// ---------------------------------------------------------------- pathway and oversight

TEST(PathwayAndOversightSection, TheScorecardsRuleAndEachStagesOversight) {
  testing::TempFolder dir;
  const Profile profile = hub_profile("human_profile.json");
  const Rendered doc = render_derisking(profile, dir, "pathway");
  const auto section = doc.section(kPathway);
  // The expected verdict, rule and route come from a scorecard built from the same profile, so
  // this test checks that the report repeats the scorecard faithfully and does not fix which
  // verdict is right. A change to the scoring rules needs no edit here.
  const Scorecard scorecard = build_scorecard(profile);
  const DimensionVerdict& pathway = scorecard.at(Dimension::regulatory_pathway);
  EXPECT_NE(std::find(section.begin(), section.end(), std::string("Verdict: ") + verdict_word(pathway.verdict)),
            section.end());
  EXPECT_NE(std::find(section.begin(), section.end(), "Rule: " + pathway.rule), section.end());
  EXPECT_NE(std::find(section.begin(), section.end(), scorecard.route_sentence), section.end());

  const auto oversight = doc.table("Oversight");
  ASSERT_EQ(oversight.size(), 4u);  // header and the fixture's three bodies
  // Row 0 is the header, and its second column names the stage from the intake. In the rows below,
  // a body's name and its starting stage are two paragraphs of one cell, hence the " / From: " in
  // the expected text.
  EXPECT_EQ(oversight[0][1], "At your stage (Preclinical)");
  EXPECT_EQ(oversight[1][0], "IACUC (Institutional Animal Care and Use Committee) / From: Preclinical");
  EXPECT_EQ(oversight[1][1], "Typically required now");
  EXPECT_EQ(oversight[2][0], "IRB (Institutional Review Board) / From: Clinical");
}

// ---------------------------------------------------------------- orphan designations

Designation designation_of(const std::string& generic, const std::string& status, const std::string& designated,
                           const std::string& approved) {
  Designation d;
  d.generic_name = generic;
  d.trade_name = "N/A";
  d.sponsor = "Other Pharma Inc";
  d.designation_status = status;
  d.designated_date = designated;
  d.marketing_approval_date = approved;
  d.orphan_designation = "Treatment of congenital hyperinsulinism";
  return d;
}

TEST(OrphanDesignations, SameDrugIsBlockedADifferentDrugIsNot) {
  // A fixed date keeps the cases stable. Seven years from 2021-06-04 end on 2028-06-04, still
  // ahead of this date, so that approval can block; seven years from 2010-06-04 ended in 2017, so
  // that one no longer does.
  const CivilDate today{2026, 3, 31};
  struct Case {
    const char* name;
    const char* molecule;
    bool specific;
    Designation designation;
    SameDrug same;
    std::string says;
  } cases[] = {
      {"approved, same drug", "exenatide", true,
       designation_of("exenatide", "Designated/Approved", "2012-03-09", "2021-06-04"), SameDrug::same,
       "Approved for this use on 2021-06-04, and it is the same drug as this asset: FDA may not approve this asset for "
       "this use until 2028-06-04 (estimate) unless it is clinically superior."},
      {"approved, different drug", "semaglutide", true,
       designation_of("exenatide", "Designated/Approved", "2012-03-09", "2021-06-04"), SameDrug::different,
       "Approved for this use on 2021-06-04, but it is a different drug from this asset, so it does not block this "
       "asset; it is an approved competitor for this use."},
      {"approved, class input", "GLP-1 receptor agonist", false,
       designation_of("exenatide", "Designated/Approved", "2012-03-09", "2021-06-04"), SameDrug::unknown,
       "Approved for this use on 2021-06-04: until 2028-06-04 (estimate) it blocks this asset for this use only if "
       "the asset is the same drug (exenatide); a different drug is not blocked."},
      {"seven years over", "exenatide", true,
       designation_of("exenatide", "Designated/Approved", "2005-01-01", "2010-06-04"), SameDrug::same,
       "Approved for this use on 2010-06-04; its seven years have ended (estimate), so it no longer blocks the same "
       "drug for this use."},
      {"designated, same drug", "exenatide extended-release", true,
       designation_of("exenatide", "Designated", "2016-08-22", "N/A"), SameDrug::same,
       "Designated, not approved: it blocks nothing yet; approved first, it would block this asset (the same drug) "
       "for this use for seven years unless this asset is clinically superior."},
      {"designated, different drug", "semaglutide", true,
       designation_of("exenatide", "Designated", "2016-08-22", "N/A"), SameDrug::different,
       "Designated, not approved: it blocks nothing yet, and as a different drug it would not block this asset even "
       "once approved."},
      {"no name, no dates", "exenatide", true, designation_of("N/A", "N/A", "N/A", "N/A"), SameDrug::unknown,
       "The record gives no approval date: confirm its status in FDA's database before relying on it."},
  };
  for (const auto& c : cases) {
    // Each case goes through three steps: decide whether the drugs are the same, compute the
    // runway row, then combine both into a sentence. The middle step is given the expected c.same
    // instead of the computed value, so a mistake in the comparison does not also upset the
    // sentence check. A class input gives SameDrug::unknown, while "exenatide extended-release"
    // still matches "exenatide".
    Profile profile;
    profile.intake.molecule = c.molecule;
    profile.class_expansion.is_specific_product = c.specific;
    profile.orphan_drug.designations = {c.designation};
    EXPECT_EQ(same_drug_as_asset(c.designation, profile), c.same) << c.name;
    const OrphanRunway runway = compute_orphan_exclusivity_runway(profile.orphan_drug, today);
    EXPECT_EQ(orphan_designation_meaning(c.designation, c.same, runway.rows.at(0)), c.says) << c.name;
  }
}

TEST(OrphanHoldersSection, StatesTheRuleAndWhatEachDesignationCanMean) {
  testing::TempFolder dir;
  Profile profile = hub_profile("human_profile.json");
  // The capital H is deliberate. "Hyperinsulinism" must match "congenital hyperinsulinism" in the
  // first row, while "hyperinsulinemic hypoglycemia" in the second contains neither named
  // indication and must be reported as not matching.
  profile.class_expansion.context_named_indications = {"Hyperinsulinism", "insulinoma"};
  const Rendered doc = render_derisking(profile, dir, "orphan");
  const auto section = doc.section(kOrphan);
  ASSERT_FALSE(section.empty());
  EXPECT_EQ(section[0], ORPHAN_BLOCKING_RULE);
  const auto table = doc.table("Drug and holder");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1][0], "exenatide / Example Pharma Inc.");
  // Whether it is in the indication the user's context names, compared without letter case.
  EXPECT_EQ(table[1][1],
            "Treatment of congenital hyperinsulinism / Names an indication from your context: Hyperinsulinism");
  EXPECT_EQ(table[2][1],
            "Treatment of hyperinsulinemic hypoglycemia / Not an indication your context names (Hyperinsulinism, "
            "insulinoma)");
  // A class names no one drug: the blocking depends on which molecule the asset is.
  EXPECT_EQ(table[1][2].rfind("Approved for this use on 2021-06-04: until 2028-06-04 (estimate)", 0), 0u);
  EXPECT_EQ(table[3][0], "liraglutide / Sponsor not given");
}

// ---------------------------------------------------------------- animal asset

TEST(DeriskingAnimal, SaysWhatAppliesToAnAnimalAssetWithoutNotSearchedPages) {
  testing::TempFolder dir;
  const Rendered doc = render_derisking(hub_profile("animal_profile.json"), dir, "animal");
  const Profile animal = hub_profile("animal_profile.json");
  // Comparing with a one-element list also proves that the section holds nothing besides the
  // framing sentence.
  EXPECT_EQ(doc.section("Section 1: What Applies at Your Stage"),
            std::vector<std::string>{stage_framing(animal.intake)});
  const auto safety = doc.section(kSafety);
  EXPECT_NE(std::find(safety.begin(), safety.end(), "Vomiting: 10,233 reports (32.6%)"), safety.end());
  EXPECT_NE(std::find(safety.begin(), safety.end(), "Dog: 29,011 reports (92.4%)"), safety.end());
  EXPECT_NE(std::find(safety.begin(), safety.end(), "Serious reports: 4,402 of 31,402 reports (14.0%)"), safety.end());
  const auto pathway = doc.section(kPathway);
  ASSERT_GE(pathway.size(), 2u);
  EXPECT_EQ(pathway[1].rfind("An animal drug is regulated by FDA's Center for Veterinary Medicine (CVM)", 0), 0u);
  const auto orphan = doc.section(kOrphan);
  ASSERT_FALSE(orphan.empty());
  EXPECT_EQ(orphan[0].rfind("Human orphan designations do not apply to an animal drug.", 0), 0u);
  // Absence checks pass on an empty section, so they rely on the checks above, which have already
  // shown that these three headings were found and have text under them.
  for (const char* heading : {kSafety, kPathway, kOrphan})
    for (const auto& text : doc.section(heading)) {
      EXPECT_EQ(text.rfind("Not searched", 0), std::string::npos) << text;
      EXPECT_EQ(text.find("Boxed"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace torvane
