// Counts that state their totals and recalls that land on their own product: each case renders
// the pre-screen report from a profile shaped like a run's and reads back what it says.
#include <gtest/gtest.h>

#include <functional>

#include "documents/comparables.h"
#include "documents/renderers.h"
#include "docx_read_back.h"
#include "fakes.h"
#include "loopback_server.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using Strings = std::vector<std::string>;
using testing::DocxReadBack;

// Runs the profile through the report generator and reads the DOCX back, so the tests see the text
// as written. Two calls with the same name share one path, so the file is read before this
// returns.
DocxReadBack render(const Profile& profile, const std::string& name) {
  testing::TestContext tc;
  const std::string path = testing::program_temp_folder() / name;
  generate_report(*tc.ctx, profile, path);
  return testing::read_docx(path);
}

// "human" loads report/human_profile.json. The window has both dates unset and only a label.
// Returned by value, so each case edits its own copy.
Profile report_profile(const std::string& species) {
  Profile profile = testing::profile_fixture("report/" + species + "_profile.json");
  profile.reporting_window = ReportingWindow{std::nullopt, std::nullopt, "All available (no date filter)"};
  return profile;
}

// Only the number, the product fields and the firm vary. The rest is the same for each recall
// built here, so a different attribution can only come from those arguments.
Recall recall(const std::string& number, const Recall::Product& product, const std::string& firm) {
  // The description names the molecule of every product: matching by it would give each one the recall.
  Recall r;
  r.recall_number = number;
  r.classification = "Class II";
  r.status = "Ongoing";
  r.product_description = "Semaglutide tablets 7 mg";
  r.reason_for_recall = "Subpotent";
  r.recall_initiation_date = "20240301";
  r.voluntary_mandated = "N/A";
  r.distribution_pattern = "N/A";
  r.product = product;
  r.recalling_firm = firm;
  return r;
}

// The three lists share one type, so swapping them still compiles: the order is brands,
// application numbers, product NDCs. Three empty lists make a record that names no product.
Recall::Product product(const Strings& brands, const Strings& numbers, const Strings& ndcs) {
  return Recall::Product{brands, numbers, ndcs};
}

// Checks the same five recalls twice: as targets from attribute_recalls, then as lines and counts
// in the rendered report. Recalls are added in case order, so targets[i] belongs to cases[i].
TEST(RecallAttribution, EachRecallLandsOnTheProductItsRecordNamesOrOnNone) {
  Profile profile = report_profile("human");
  std::vector<Approval>& approvals = profile.openfda->approvals;  // NDA209637 OZEMPIC, NDA213051 (no brand), both NOVO
  // Gives each approval the key a case needs: D-2 matches approval 0 by this NDC, and D-3 matches
  // approval 1 by the brand set next.
  approvals[0].product_ndcs = Strings{"0169-4132"};
  approvals[1].brand_names = {"RYBELSUS"};
  struct Case {
    const char* name;
    Recall recall;
    RecallTarget::Kind kind;
    // Index into approvals, compared only when kind is application; the 0 in the last two cases is
    // a filler.
    size_t application;
    std::string entry;  // the entry's attribution line
  } cases[] = {
      {"by application number", recall("D-1", product({}, {"NDA213051"}, {}), "Novo Nordisk Inc"),
       RecallTarget::Kind::application, 1,
       "Attributed to: RYBELSUS (application NDA213051)    Recalling firm: Novo Nordisk Inc"},
      {"by product NDC, from a compounder",
       recall("D-2", product({}, {}, {"0169-4132"}), "Example Compounding Pharmacy"), RecallTarget::Kind::application,
       0,
       "Attributed to: OZEMPIC (application NDA209637)    Recalling firm: Example Compounding Pharmacy -- not the "
       "application's sponsor (NOVO)"},
      {"by brand name in another case", recall("D-3", product({"Rybelsus"}, {}, {}), "NOVO NORDISK A/S"),
       RecallTarget::Kind::application, 1,
       "Attributed to: RYBELSUS (application NDA213051)    Recalling firm: NOVO NORDISK A/S"},
      {"a product the run did not list", recall("D-4", product({"WEGOVY"}, {}, {}), "Novo Nordisk"),
       RecallTarget::Kind::unlisted_product, 0,
       "Attributed to: WEGOVY (not among the applications listed)    Recalling firm: Novo Nordisk"},
      {"no product fields", recall("D-5", product({}, {}, {}), ""), RecallTarget::Kind::none, 0,
       "Attributed to: Not attributed to a product (the recall record names none)    Recalling firm: Not named in "
       "the recall record"},
  };
  // The fixture brings a recall of its own, which would shift the indexes and add to the table's
  // counts.
  profile.openfda->recalls.clear();
  for (const auto& c : cases) profile.openfda->recalls.push_back(c.recall);

  const std::vector<RecallTarget> targets = attribute_recalls(*profile.openfda);
  // Stops the test on a mismatch, because the loop below runs to targets.size() and indexes cases
  // with it.
  ASSERT_EQ(targets.size(), std::size(cases));
  DocxReadBack r = render(profile, "recall_attribution.docx");
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i].kind, cases[i].kind) << cases[i].name;
    if (cases[i].kind == RecallTarget::Kind::application) {
      EXPECT_EQ(targets[i].application, cases[i].application) << cases[i].name;
    }
    EXPECT_TRUE(r.has(cases[i].entry)) << cases[i].name;
  }

  // The table's recall column adds up to the recalls listed, each on one row.
  ASSERT_EQ(r.tables.size(), 2u);  // the verdicts, then the comparables
  const auto& table = r.tables[1];
  // One header row, then OZEMPIC, RYBELSUS, WEGOVY and the unattributed row. Column 6 adds up as 1
  // + 2 + 1 + 1 = 5, the number of cases; the 2 is D-1 by application number and D-3 by brand.
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[1].at(0), "OZEMPIC");
  EXPECT_EQ(table[1].at(6), "1");
  EXPECT_EQ(table[2].at(0), "RYBELSUS");
  EXPECT_EQ(table[2].at(6), "2");
  // The fixture's FAERS calls failed: its column reads not known, not none found.
  EXPECT_EQ(table[3], (Strings{"WEGOVY", "\u2014", "\u2014", "\u2014", "Not among the applications listed", "not known",
                               "1", "\u2014"}));
  EXPECT_EQ(table[4].at(0), "Not attributed to a product");
  EXPECT_EQ(table[4].at(6), "1");
}

// Pins where the name comparison draws the line: NOVO is the whole first word of Novo Nordisk Inc
// and matches, but only the opening letters of Novolex and does not. An empty name does not match
// NOVO either.
TEST(RecallAttribution, SameCompanyIgnoresCaseSuffixesAndTrailingWords) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"NOVO", "Novo Nordisk Inc", true},
      {"Novo Nordisk A/S", "NOVO NORDISK, INC.", true},
      {"Eli Lilly and Company", "ELI LILLY AND CO", true},
      {"NOVO", "Novolex Holdings LLC", false},
      {"Example Compounding Pharmacy", "NOVO", false},
      {"", "NOVO", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_company(c.a, c.b), c.same) << c.a << " / " << c.b;
}

struct Case {
  const char* what;
  // Called inside the loop, so each case builds its profile from the fixture anew and sees no
  // other case's edits.
  std::function<Profile()> profile;
  Strings says;   // whole paragraphs the document must hold
  Strings never;  // texts no paragraph may hold
};

TEST(EvidenceCounts, AListShorterThanTheServiceSaysHowManyItHolds) {
  const Case cases[] = {
      {"a human run that recorded the service's totals",
       [] {
         Profile profile = report_profile("human");
         // In order: applications matching, applications read, generics, recalls, labels. With
         // 3,000 of 3,400 read the report states the shortfall, and one listed recall against 7
         // reads "1 of 7".
         profile.openfda->totals = OpenFdaRecord::Totals{3400, 3000, 214, 7, 12};
         // The flag marks 100 as a lower bound, which turns the wording into "at least 100".
         profile.openfda->adverse_events.reaction_terms = TermListSize{100, true};
         return profile;
       },
       {"FDA applications found (Drugs@FDA): 2 innovator (NDA/BLA) applications, plus 214 generic (ANDA) "
        "applications -- 3,000 of the 3,400 matching applications read",
        "Recalls/enforcement reports found: 1 of 7", "Current label records found: 1 of 12",
        "Listed: 1 of 7 recall/enforcement reports openFDA holds for these terms.",
        "Listed: 1 of 12 label records openFDA holds for these terms.",
        "The list shows the top 2 of at least 100 reaction terms.",
        // The fixture's FAERS calls failed: a zero of a failed lookup is not known.
        "Ozempic: not known",
        // Wegovy names no product the run found: its zero is no finding.
        "FAERS names products, not classes: no report names Wegovy as a product, so no count is shown for it."},
       {"Wegovy: 0"}},
      {"every list complete",
       [] {
         Profile profile = report_profile("human");
         // Everything matching was read and each list is as long as its total, so the "of" parts
         // drop out and zero generics go unsaid.
         profile.openfda->totals = OpenFdaRecord::Totals{2, 2, 0, 1, 1};
         profile.openfda->adverse_events.reaction_terms = TermListSize{2, false};
         return profile;
       },
       {"FDA applications found (Drugs@FDA): 2 innovator (NDA/BLA) applications",
        "Recalls/enforcement reports found: 1", "Current label records found: 1",
        "The list shows the top 2 reaction terms."},
       {"Listed: ", "matching applications read", "plus 0 generic"}},
      {"a saved run written before totals were recorded",
       [] { return report_profile("human"); },
       {"FDA applications found (Drugs@FDA): 2", "Recalls/enforcement reports found: 1",
        "Current label records found: 1"},
       {"The list shows the top", "Listed: ", "innovator", "Recalling firm", "Attributed to"}},
      {"an animal run",
       [] {
         Profile profile = report_profile("animal");
         AdverseEvents& events = profile.animal_veterinary->adverse_events;
         events.species_breakdown =
             std::vector<TermCount>{TermCount{"Dog", 150231}, TermCount{"Cat", 40211}, TermCount{"Human", 1022}};
         // Three species are listed against 12, giving "top 3 of 12"; the one reaction term is the
         // whole list, so its line has no "of".
         events.species_terms = TermListSize{12, false};
         events.reaction_terms = TermListSize{1, false};
         return profile;
       },
       {"Human (human-exposure reports): 1,022", "The list shows the top 3 of 12 species.",
        "The list shows the top 1 reaction terms."},
       {"Human: 1022"}},
  };
  for (const auto& c : cases) {
    DocxReadBack r = render(c.profile(), "evidence_counts.docx");
    // The text may stand in a paragraph or in a picture, so a count shown only in a chart still
    // passes.
    for (const auto& text : c.says) EXPECT_TRUE(r.has(text) || r.pictures(text)) << c.what << ": " << text;
    for (const auto& text : c.never) EXPECT_FALSE(r.mentions(text)) << c.what << ": " << text;
  }
}

// Service totals go under a key of their own, so a reader of counts gets the same values with or
// without them. A run without totals lacks the key instead of carrying zeros.
TEST(EvidenceCounts, SummaryLineKeepsItsCountsAndAddsTheServiceTotalsWhenRecorded) {
  Profile profile = report_profile("human");
  Json before = build_report_summary(profile);
  EXPECT_FALSE(before.contains("service_totals"));

  profile.openfda->totals = OpenFdaRecord::Totals{3400, 3000, 214, 7, 12};
  Json after = build_report_summary(profile);
  EXPECT_EQ(after["counts"], before["counts"]);
  // Compares the whole object, so an extra member fails too: the 3,000 applications read are not
  // part of it.
  EXPECT_EQ(after["service_totals"],
            *parse_json(R"({"applications": 3400, "generic_applications": 214, "recalls": 7, "labels": 12})"));
}

}  // namespace
}  // namespace torvane
