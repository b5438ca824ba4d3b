/*
 * Checks the trial snapshots, pipeline rows and signal counts that a competitive report takes from
 * a run's profile, and then the finished DOCX. The early tests call the computing functions
 * directly on small JSON records or on an edited fixture; the later ones render a whole document
 * and read back its tables, links, charts and headings. Profiles are loaded anew for each case, so
 * edits do not carry over. One rule runs through the expectations: a failed lookup reads as not
 * known and a search that was switched off as not searched, and neither is reported as a count of
 * zero.
 */
#include "documents/hub_competitive.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/listed_protection.h"
#include "documents/renderers.h"
#include "docx_read_back.h"
#include "evidence/fda_reference.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

// The expected protection cell in the threat matrix test is computed for this day, so it has to be
// the day the rendered report works from.
const CivilDate kToday{2026, 3, 31};  // the FixedClock's default date

Profile load_profile(const std::string& name) { return testing::profile_fixture("hub/" + name); }

// Only the mechanism and the potential vary. Asset and stage are fixed and carry a note of their
// registry origin; neither appears in the lines the snapshot tests expect.
Json snapshot(const std::string& moa, const std::string& potential) {
  return Json{{"asset", "Exenatide (DRUG) [from ClinicalTrials.gov registry -- factual, not AI-inferred]"},
              {"moa", moa},
              {"stage", "Phase 2 (Completed) [from ClinicalTrials.gov registry -- factual, not AI-inferred]"},
              {"therapeutic_potential", potential}};
}

// The human fixture with the first trial read by the model and written with the registry's own
// members, as a current run writes it; the others as records saved before those members.
Profile human_with_snapshot() {
  Profile profile = load_profile("human_profile.json");
  // The registry module's own trial record, in its own members.
  Json& first = profile.related_trials.trials.at(0);
  // `first` is a reference, so these assignments change the profile that is returned. The other
  // trials keep the fixture's text, which reads "Not available (Ollama disabled)".
  first["profile"] = snapshot("GLP-1 receptor binding imaged by a radiolabelled exendin",
                              "Could let surgeons find small insulinomas before an operation.");
  first["nct_id"] = "NCT03852498";
  first["phase_label"] = "Phase 2";
  first["status_label"] = "Completed";
  // Four conditions are one more than a row spells out, so the row ends in "and 1 more".
  first["conditions"] = Json::array({"Insulinoma", "Hyperinsulinism", "Hypoglycemia", "Nesidioblastosis"});
  return profile;
}

// ---------------------------------------------------------------- trial snapshots

TEST(TrialSnapshot, TheModelsReadingOrWhyThereIsNone) {
  // Has to stay longer than SNAPSHOT_FIELD_MAX_CHARS, or the cut checked at the end of this test
  // would not take place.
  const std::string long_text(2000, 'x');
  struct Case {
    const char* name;
    Json trial;
    // Empty when the trial holds no usable snapshot, either because the member is absent or
    // because it is not an object. That differs from a snapshot with two empty fields, which still
    // gives a line saying no reading was recorded.
    std::string line;
  } cases[] = {
      {"read by the model", Json{{"profile", snapshot("GLP-1 agonism", "Weight loss in adults.")}},
       "AI-read from the registry summary (local AI model): mechanism -- GLP-1 agonism; therapeutic potential -- "
       "Weight loss in adults."},
      {"model switched off",
       Json{{"profile", snapshot("Not available (Ollama disabled)", "Not available (Ollama disabled)")}},
       "AI-read from the registry summary (local AI model): Not available (Ollama disabled)"},
      {"one field empty", Json{{"profile", snapshot("", "Helps adults.")}},
       "AI-read from the registry summary (local AI model): mechanism -- Not specified; therapeutic potential -- "
       "Helps adults."},
      {"nothing the model said", Json{{"profile", snapshot("", "")}},
       "AI-read from the registry summary (local AI model): Not available (no reading recorded)"},
      // A reply over several lines stays one line in the document.
      {"line breaks in the reply", Json{{"profile", snapshot("GLP-1\n\nagonism\r\n", "Adults\twith obesity.")}},
       "AI-read from the registry summary (local AI model): mechanism -- GLP-1 agonism; therapeutic potential -- "
       "Adults with obesity."},
      {"saved before snapshots were kept", Json{{"title", "x"}}, ""},
      {"a snapshot of the wrong kind", Json{{"profile", "text"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot_line(trial_snapshot(c.trial)), c.line) << c.name;

  // A long reply is cut, so one trial cannot fill a page.
  const TrialSnapshot cut = trial_snapshot(Json{{"profile", snapshot(long_text, long_text)}});
  // Cutting shortens the fields but does not make the snapshot count as missing.
  EXPECT_TRUE(cut.available);
  // The size is in bytes, and the ellipsis that marks the cut takes three bytes in UTF-8, hence
  // the + 3.
  EXPECT_LE(cut.mechanism.size(), SNAPSHOT_FIELD_MAX_CHARS + 3);
  EXPECT_TRUE(cut.potential.ends_with("\u2026"));
}

TEST(PipelineTrials, PhaseAndStatusFromTheirMembersOrTheCombinedText) {
  // The profile is a temporary that ends with this statement, so the rows must own their text and
  // not point into the trials.
  const auto rows = pipeline_trials(human_with_snapshot().related_trials.trials);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].phase, "Phase 2");
  EXPECT_EQ(rows[0].status, "Completed");
  // The first three of four conditions are named and the rest counted: 4 - 3 = 1.
  EXPECT_EQ(rows[0].conditions, "Insulinoma, Hyperinsulinism, Hypoglycemia, and 1 more");
  EXPECT_EQ(rows[0].enrollment, 52);
  // Saved before phase and status were kept apart.
  EXPECT_EQ(rows[1].phase, "Phase 1");
  // This record has no separate members, so phase and status are both split out of its combined
  // text.
  EXPECT_EQ(rows[1].status, "Recruiting");
  EXPECT_EQ(rows[1].nct_id, "NCT06224413");  // from its registry address
  EXPECT_EQ(rows[2].title, "(untitled)");
  // A missing sponsor stays empty in the row, unlike the title, which gets its placeholder here.
  // The dash for the sponsor is put in only when the table is rendered.
  EXPECT_EQ(rows[2].sponsor, "");
  EXPECT_EQ(rows[2].start, "");  // "Unknown" is no date
  EXPECT_FALSE(rows[2].enrollment.has_value());

  // Searching for the word "recruiting" would not do: "Enrolling by invitation" counts as open
  // without containing it. A status that is not known counts as closed.
  for (const auto& [status, open] : std::vector<std::pair<std::string, bool>>{{"Recruiting", true},
                                                                              {"Active, not recruiting", true},
                                                                              {"Not yet recruiting", true},
                                                                              {"Enrolling by invitation", true},
                                                                              {"Completed", false},
                                                                              {"Terminated", false},
                                                                              {"Unknown", false}})
    EXPECT_EQ(recruiting_or_active(status), open) << status;
}

// ---------------------------------------------------------------- what each signal counts

TEST(CompetitiveSignals, EachSaysWhatItCountsAndAFailedCountIsNotKnown) {
  struct Case {
    const char* name;
    // Edits a freshly loaded human profile just before both counts are taken, so a case states
    // only what differs from the fixture.
    std::function<void(Profile&)> change;
    std::string activity;
    std::string crowding;
  } cases[] = {
      {"totals recorded, generics apart",
       [](Profile& p) {
         // All 230 applications were read, so no shortfall is mentioned. The 4 is the same as in
         // the case without totals: it counts the approvals listed and is not worked out as 230 -
         // 214 = 16.
         p.openfda->totals = OpenFdaRecord::Totals{230, 230, 214, 0, 0};
       },
       "3 related trials listed from the registry (1 recruiting or active) and 3 orphan designations in this class",
       "the approved comparable products found in Drugs@FDA: 4 innovator (NDA/BLA) applications, plus 214 generic "
       "(ANDA) applications (generics are not counted as competitors)"},
      {"saved before totals were recorded", [](Profile&) {},
       "3 related trials listed from the registry (1 recruiting or active) and 3 orphan designations in this class",
       "the approved comparable products found in Drugs@FDA: 4 applications"},
      {"registry and MyChem.info did not answer",
       [](Profile& p) {
         p.related_trials.trials.clear();
         // An empty list alone would mean that none were found. Searched together with a failed
         // query turns it into "not known"; the orphan designations below follow the same rule
         // through their own failed queries.
         p.related_trials.searched = true;
         p.related_trials.failed_queries = {"cross-reference"};
         p.orphan_drug.designations.clear();
         p.orphan_drug.failed_queries = {{"mychem"}};
       },
       "related trials not known (the ClinicalTrials.gov lookup failed in this run, so whether related trials exist "
       "is unknown) and orphan designations not known (the MyChem.info orphan-drug lookup failed in this run, so "
       "whether an orphan designation exists is unknown)",
       "the approved comparable products found in Drugs@FDA: 4 applications"},
      {"some registry searches failed, trials kept",
       [](Profile& p) {
         p.related_trials.searched = true;
         // With trials still in the list, a failed query does not discard the count: the 3 is kept
         // and the sentence adds that some searches failed.
         p.related_trials.failed_queries = {"exendin"};
         p.related_trials.registry_totals.reset();
       },
       "3 related trials listed from the registry (1 recruiting or active), some registry searches having failed and "
       "3 orphan designations in this class",
       "the approved comparable products found in Drugs@FDA: 4 applications"},
      {"registry switched off, Drugs@FDA did not answer",
       [](Profile& p) {
         p.related_trials.trials.clear();
         // Separates a search that was never made from one that failed. The trials are empty in
         // both, but the reader is told about the switch instead of an unknown result.
         p.related_trials.searched = false;
         p.related_trials.failed_queries.clear();
         p.related_trials.registry_totals.reset();
         p.openfda->approvals.clear();
         // Without this entry the emptied approvals would read as none found; with it the crowding
         // text says that openFDA did not answer.
         p.openfda->failed_queries = {{"drug/drugsfda"}};
       },
       "related trials not searched (the ClinicalTrials.gov cross-reference was switched off for this run "
       "(--no-related-trials)) and 3 orphan designations in this class",
       "approved comparable products not known (openFDA did not answer)"},
  };
  for (const auto& c : cases) {
    Profile profile = load_profile("human_profile.json");
    c.change(profile);
    EXPECT_EQ(activity_counts(profile), c.activity) << c.name;
    EXPECT_EQ(crowding_counts(profile), c.crowding) << c.name;
  }
}

// ---------------------------------------------------------------- the rendered report

class CompetitiveReport : public ::testing::Test {
 protected:
  // Generates only the competitive report, unlike the pre-screen test at the end, which calls
  // generate_report. The name is given without its extension.
  testing::DocxReadBack render(const Profile& profile, const std::string& name) {
    testing::TestContext tc;
    const std::string path = dir / (name + ".docx");
    generate_competitive_intelligence_report(*tc.ctx, profile, path);
    return testing::read_docx(path);
  }
  // Held by the fixture and not by render, so the file outlives the call: the animal test passes
  // doc.path to an external check afterwards. GoogleTest builds a new fixture object for each
  // test, so tests do not share a folder.
  testing::TempFolder dir;
};

TEST_F(CompetitiveReport, ThreatMatrixHoldsTheComparatorsAndThePipelineAsTables) {
  // The listed patents of the comparators, as the run reads them from the reference files.
  Profile typed = human_with_snapshot();
  OrangeBook book;
  // Both files fill the same book, and both must be read before listed_applications looks the
  // approvals up in it.
  read_orange_book_patents(testing::fixture("fda_reference/patent.txt"), book);
  read_orange_book_exclusivity(testing::fixture("fda_reference/exclusivity.txt"), book);
  PatentExclusivityRecord listed;
  listed.applications = listed_applications(typed.openfda->approvals, &book, nullptr);
  // Has to be set before rendering, and also before the expected cell below is computed, since
  // both read the protection from this profile.
  typed.patents_exclusivity = listed;

  const testing::DocxReadBack doc = render(typed, "human");
  // The matrix's tables are picked from the end of the list, so with fewer than two the unsigned
  // size() - 2 would wrap round. Counting from the end also keeps the indexes right if a table is
  // added in front.
  ASSERT_GE(doc.tables.size(), 3u);  // the verdicts, then the matrix's two
  const auto& approved = doc.tables[doc.tables.size() - 2];
  ASSERT_EQ(approved.size(), 5u);
  EXPECT_EQ(approved[0], (testing::DocxReadBack::Strings{"Brand (application)", "Sponsor", "First approval",
                                                         "Route and form", "Last listed protection"}));
  // The last cell is compared with what the library itself computes, so this row checks that the
  // value reaches the right application and column, not the date itself. The dereference needs the
  // fixture files to list a protection for NDA213051.
  EXPECT_EQ(approved[1],
            (testing::DocxReadBack::Strings{"RYBELSUS (NDA213051)", "NOVO", "2019-09-20", "ORAL \u00b7 TABLET",
                                            *last_listed_protection_text(typed, "NDA213051", kToday)}));
  // regex_match must cover the entire cell, so a date with any words beside it fails. The date
  // itself is left open.
  EXPECT_TRUE(std::regex_match(approved[2][4], std::regex(R"(\d{4}-\d{2}-\d{2})"))) << approved[2][4];
  // A generic without a brand shows its generic name, an unreadable date a dash.
  EXPECT_EQ(approved[4][2], "\u2014");

  const auto& pipeline = doc.tables.back();
  ASSERT_EQ(pipeline.size(), 4u);
  EXPECT_EQ(pipeline[0], (testing::DocxReadBack::Strings{
                             "Trial", "Sponsor", "Phase", "Status", "Start", "Enrollment",
                             "Mechanism and potential (AI-read from the registry summary, local model)"}));
  // The read-back joins the pieces of a cell with nothing between them, which is why the title
  // runs into the conditions and "more" into the trial number.
  EXPECT_EQ(pipeline[1],
            (testing::DocxReadBack::Strings{
                "68Ga-NODAGA-exendin-4 PET/CT in Suspected InsulinomaInsulinoma, Hyperinsulinism, Hypoglycemia, and 1 "
                "moreNCT03852498",
                "Radboud University Medical Center", "Phase 2", "Completed", "2019-11", "52",
                "Mechanism: GLP-1 receptor binding imaged by a radiolabelled exendinPotential: Could let surgeons find "
                "small insulinomas before an operation."}));
  // Without a reading the cell holds only the reason, with no "Mechanism:" or "Potential:" label.
  EXPECT_EQ(pipeline[2][6], "Not available (Ollama disabled)");
  EXPECT_EQ(pipeline[3], (testing::DocxReadBack::Strings{"(untitled)NCT01896102", "\u2014", "Not specified", "Unknown",
                                                         "\u2014", "\u2014", "Not available (Ollama disabled)"}));
  // Both tables repeat their header row on every page they run onto.
  size_t repeated = 0;
  // The search text leaves the tag open, so it matches with or without attributes. Starting again
  // at `at + 1` moves past the last hit, and npos ends the loop.
  for (size_t at = doc.xml.find("<w:tblHeader"); at != std::string::npos; at = doc.xml.find("<w:tblHeader", at + 1))
    ++repeated;
  // At least, not exactly, two: the count runs over the whole document, where other tables may
  // repeat their header as well.
  EXPECT_GE(repeated, 2u);
  EXPECT_NE(
      std::find(doc.external_links.begin(), doc.external_links.end(), "https://clinicaltrials.gov/study/NCT03852498"),
      doc.external_links.end());

  // The pipeline pictured by phase and status, the counts in the chart, not in a list beside it.
  EXPECT_NE(std::find_if(doc.drawing_descriptions.begin(), doc.drawing_descriptions.end(),
                         [](const std::string& d) {
                           // Both texts must be in the same description, so the count is tied to
                           // this chart and not to some other picture.
                           return d.find("Related trials by phase and status") != std::string::npos &&
                                  d.find("Phase 1 \u00b7 Recruiting: 1") != std::string::npos;
                         }),
            doc.drawing_descriptions.end());
  EXPECT_FALSE(doc.mentions("Phase 1 \u00b7 Recruiting: 1"));

  // Each signal says what it counts, and why both can hold at once.
  EXPECT_TRUE(
      doc.has("Counts 3 related trials listed from the registry (1 recruiting or active) and 3 orphan "
              "designations in this class."));
  EXPECT_TRUE(doc.has("Counts the approved comparable products found in Drugs@FDA: 4 applications."));
  EXPECT_TRUE(doc.mentions("The two signals count different things"));
}

// Both lists are empty for different reasons. The approvals have no failed query and read "None
// found in this run."; the trials have one and read as unknown.
TEST_F(CompetitiveReport, WithoutTrialsOrApprovalsTheTablesSayWhy) {
  Profile profile = load_profile("human_profile.json");
  profile.related_trials.trials.clear();
  profile.related_trials.searched = true;
  profile.related_trials.failed_queries = {"cross-reference"};
  profile.related_trials.registry_totals.reset();
  profile.openfda->approvals.clear();
  const testing::DocxReadBack doc = render(profile, "empty");
  // Comparing the full list proves that this sentence is all that stands between the two headings.
  EXPECT_EQ(doc.after("Approved comparators (Drugs@FDA)", "Active/related clinical trials"),
            testing::DocxReadBack::Strings{"None found in this run."});
  EXPECT_EQ(doc.after("Active/related clinical trials", "Orphan drug designations"),
            testing::DocxReadBack::Strings{
                "The ClinicalTrials.gov lookup failed in this run, so whether related trials exist is unknown."});
  // With no trials there is nothing to count by phase and status, so no chart is drawn.
  EXPECT_TRUE(doc.charts.empty());
}

TEST_F(CompetitiveReport, AnAnimalAssetGetsOnePageSayingWhyThereIsNothingToShow) {
  const testing::DocxReadBack doc = render(load_profile("animal_profile.json"), "animal");
  const auto headings = doc.with_style("Heading1");
  EXPECT_EQ(headings, (testing::DocxReadBack::Strings{"Section 1: Pre-Approval Competitive Threat Matrix",
                                                      "Section 2: Sources"}));
  const auto body = doc.after("Section 1: Pre-Approval Competitive Threat Matrix", "Section 2: Sources");
  ASSERT_EQ(body.size(), 1u);
  // rfind with position 0 can only match at the start, so this is a starts-with test. The rest of
  // the paragraph may vary, apart from the phrase looked for next.
  EXPECT_EQ(body[0].rfind("Nothing to show for spinosad in this report: ClinicalTrials.gov registers human-subject "
                          "trials, and orphan designations and Drugs@FDA approvals are looked up for human drugs only",
                          0),
            0u)
      << body[0];
  EXPECT_NE(body[0].find("This run did look at "), std::string::npos) << body[0];
  EXPECT_FALSE(doc.mentions("Not searched"));
  // The section keeps its bookmark, name and number alike, even when a single paragraph is all it
  // holds.
  EXPECT_NE(
      std::find(doc.bookmarks.begin(), doc.bookmarks.end(), std::pair<std::string, long>{"sec_threat_matrix", 91004}),
      doc.bookmarks.end());

  // The quotes keep a path with spaces together as one argument.
  const testing::CheckResult fill = testing::run_ooxml_check("--fill '" + doc.path + "'");
  // Checked first and fatal, because status and output mean nothing if the check did not run.
  ASSERT_TRUE(fill.ran);
  EXPECT_EQ(fill.status, 0) << fill.output;
  // Asks only that a fill figure is reported; the percentage is not pinned here.
  EXPECT_TRUE(std::regex_search(fill.output, std::regex(R"(info: page fill \d+%\n)"))) << fill.output;
}

// True needs at least one source, and each of them either not applicable or not searched. The
// empty list is the trap: a plain "all of them" test would be true for it, while the expected
// answer is false.
TEST(NothingToShow, OnlyWhenNoSourceWasSearched) {
  using S = LookupStatus::State;
  struct Case {
    const char* name;
    std::vector<LookupStatus> sources;
    bool nothing;
  } cases[] = {
      {"all human-only sources of an animal asset", {{S::not_applicable, "a"}, {S::not_applicable, "b"}}, true},
      {"switched off and not applicable", {{S::not_searched, "a"}, {S::not_applicable, "b"}}, true},
      {"one searched", {{S::not_applicable, "a"}, {S::searched, ""}}, false},
      // A failed lookup is a finding the reader must see stated.
      {"one failed", {{S::not_applicable, "a"}, {S::failed, "b"}}, false},
      {"no sources", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nothing_to_show(c.sources), c.nothing) << c.name;
}

// ---------------------------------------------------------------- the pre-screen's trials

TEST(PreScreenTrials, EverySnapshotTheRunComputedIsShownUnderItsTrial) {
  testing::TempFolder dir;
  testing::TestContext tc;
  const std::string path = dir / "prescreen.docx";
  generate_report(*tc.ctx, human_with_snapshot(), path);
  const testing::DocxReadBack doc = testing::read_docx(path);
  std::string heading;
  // Finds the heading by part of its text, so the section's number can change without breaking the
  // test.
  for (const auto& h : doc.with_style("Heading1"))
    if (h.find("Related Clinical Trials") != std::string::npos) heading = h;
  const auto section = doc.after(heading, "Section ");
  std::vector<std::string> lines;
  // Keeps just the snapshot lines, so the trials' other paragraphs do not matter. Comparing the
  // list then checks both number and order: one line for each of the three trials, the model's
  // reading first.
  for (const auto& p : section)
    if (p.rfind("AI-read from the registry summary", 0) == 0) lines.push_back(p);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "AI-read from the registry summary (local AI model): mechanism -- GLP-1 receptor binding imaged "
                       "by a radiolabelled exendin; therapeutic potential -- Could let surgeons find small insulinomas "
                       "before an operation.",
                       "AI-read from the registry summary (local AI model): Not available (Ollama disabled)",
                       "AI-read from the registry summary (local AI model): Not available (Ollama disabled)"}))
      << ::testing::PrintToString(section);
}

}  // namespace
}  // namespace torvane
