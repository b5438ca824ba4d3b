/*
 * Checks the pre-screen report by generating real .docx files and reading them back as headings,
 * paragraphs, bookmarks, links and raw XML. Profiles come from fixtures, some with fields changed
 * by the test, from an almost empty object, or from JSON of the wrong shape; render takes each
 * through generate_report to a file. Most of these tests then validate the package, for which the
 * file must still be on disk. The failure test calls generate_report directly, because it needs
 * paths that cannot be written. A few text helpers behind the report are also called on their own
 * with small inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "documents/renderers.h"
#include "documents/report_sections.h"
#include "docx_read_back.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/files.h"
#include "platform/ooxml/docx.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// The name is the file name within the report/ fixtures, extension included.
Profile load_profile(const std::string& name) { return testing::profile_fixture("report/" + name); }

using Rendered = testing::DocxReadBack;

// The name includes the extension, and the file is left in the program's temp folder for later
// package checks. Tests that need their file to last use a name of their own.
Rendered render(const Profile& profile, const std::string& name) {
  testing::TestContext tc;
  const std::string path = testing::program_temp_folder() / name;
  generate_report(*tc.ctx, profile, path);
  return testing::read_docx(path);
}

// Pins the skeleton of a complete human report: section order, numbering, link targets and the
// exact text of selected entries. Adding or moving a section changes both the headings and the
// bookmarks below.
TEST(PreScreenReport, HumanFrameNumbersSectionsAndEntries) {
  Rendered r = render(load_profile("human_profile.json"), "prescreen_human.docx");
  std::vector<std::string> expected_headings = {
      "Table of Contents",
      "Executive Summary",
      "Summary (click a title to jump to its full entry)",
      "Section 1: FDA Approvals, Safety Signals & Labeling (openFDA)",
      "Section 2: FDA Orphan Drug Designation & Approvals",
      "Section 3: CMS Drug Reimbursement Benchmark (NADAC -- Comparable Products)",
      "Section 4: Stage-Appropriate Oversight Guidance (IACUC / IRB / OHRP)",
      "Section 5: Related Clinical Trials (cross-reference \u2014 ClinicalTrials.gov)",
      "Section 6: Deferred / Fast-Follow Sources",
      "Section 7: Important Disclaimers & Limitations",
      "Section 8: Recent News (Google News)",
      "Section 9: Sources",
  };
  // Compares the whole list, so an extra, missing or reordered heading fails as well as a reworded
  // one.
  EXPECT_EQ(r.with_style("Heading1"), expected_headings);

  // Names and ids in document order. Entries are numbered through the whole report, approvals 1
  // and 2, recall 3, label 4, trials 5 and 6, while sections have fixed ids around 90000. The two
  // ranges stay apart because bookmark ids in a document must be unique. Section ids do not follow
  // position: exec_summary_top is 90010 but stands near the front.
  std::vector<std::pair<std::string, long>> expected_bookmarks = {
      // clang-format off
      {"toc_top", 89999},   {"exec_summary_top", 90010}, {"key_metrics_top", 90011}, {"summary_top", 0},
      {"sec_openfda", 90001}, {"approval_1", 1},         {"approval_2", 2},          {"recall_3", 3},
      {"label_4", 4},       {"sec_orphan", 90002},       {"sec_cms", 90003},         {"sec_oversight", 90005},
      {"sec_trials", 90006}, {"trial_5", 5},             {"trial_6", 6},             {"sec_deferred", 90007},
      {"sec_disclaimers", 90008}, {"sec_news", 90009}, {"sec_sources", 90012},
      // clang-format on
  };
  EXPECT_EQ(r.bookmarks, expected_bookmarks);

  // Contents entries (trials with "--"), then the summary cards linking to their own entries.
  EXPECT_TRUE(r.has("Section 5: Related Clinical Trials (cross-reference -- ClinicalTrials.gov)"));
  // Keeps only links to approvals and recalls, in the order they occur, and passes over the links
  // to sections and other entries. A rfind from position 0 that returns 0 means "starts with".
  std::vector<std::string> cards;
  for (const auto& a : r.anchors)
    if (a.rfind("approval_", 0) == 0 || a.rfind("recall_", 0) == 0) cards.push_back(a);
  // Each of the three entries is linked exactly once; a second link or a changed order would fail.
  EXPECT_EQ(cards, (std::vector<std::string>{"approval_1", "approval_2", "recall_3"}));

  // Whole paragraphs, spacing included. The seriousness figures add up to the total, 20,000 +
  // 21,234 = 41,234, and missing values appear as "N/A" or "(untitled)" and not as blanks.
  for (const char* text : {
           "Recall D-0123-2024 \u2014 Class II",
           "3.  Recall D-0123-2024",
           "Recall \u2014 Class II   \u2022   Initiated: 2024-03-01",
           "Class/mechanism expansion applied: No (specific product name)",
           "FAERS adverse event reports (total): 41,234",
           "Serious: 20,000",
           "Non-serious: 21,234",
           "Generic/substance: SEMAGLUTIDE    Dosage form: TABLET",
           "NADAC per unit: N/A    Effective: N/A    Pharmacy type: N/A",
           "NADAC per unit: $612.34 per mL    Effective: 2026-11-20    Pharmacy type: C/I",
           "Designation status: Designated    Designated: 2020-01-01",
           "2. (untitled)",
           "Possible entity-type mismatch: this was entered as \"Peptide\", but local AI suggests \"Small molecule\" "
           "may be more accurate (AI-recalled knowledge, not a curated database -- confirm and correct if needed; "
           "entity type doesn't change which sections of this report were searched, but affects how results should "
           "be read).",
           "Generated: March 31, 2026 12:00 PM (time zone not recorded)",
           "Example Wire \u00b7 Mon, 14 Dec 2026 10:00:00 GMT",
       }) {
    EXPECT_TRUE(r.has(text)) << text;
  }
  // Only overview and bottom line are set: two level-2 synthesis headings.
  EXPECT_NE(r.xml.find("Overview"), std::string::npos);
  // Searched in the raw XML, so the heading of an unset synthesis part may not appear anywhere in
  // the document.
  EXPECT_EQ(r.xml.find("Competitive Positioning"), std::string::npos);
  // The failed FAERS lookups are said once, not shown as zero findings.
  EXPECT_TRUE(
      r.has("Some lookups failed in this run (FAERS adverse events) -- their zero counts and empty "
            "lists are not findings; re-run later to fill them in."));
  EXPECT_OOXML_VALID("--render " + r.path);
}

// Checks the lines under each trial as a block, and the rule that decides when a sponsor is marked
// as also holding an orphan designation.
TEST(PreScreenReport, RelatedTrialsSayWhoWhenAndHowBigAndNameAnOrphanSponsor) {
  Profile profile = load_profile("human_profile.json");
  // The registry module's trial records, in its own members.
  std::vector<Json>& trials = profile.related_trials.trials;
  // Three conditions are written out and the rest counted: five given, so "and 2 more". The second
  // trial has a single one, which also turns the label into the singular "Condition".
  trials.at(0)["conditions"] = Json::array({"Obesity", "Type 2 Diabetes", "Overweight", "Heart Failure", "NASH"});
  // A sponsor without a designation in this profile, so its line must carry no remark, unlike the
  // first trial's.
  trials.at(1)["org"] = "Neuren Pharmaceuticals Limited";
  trials.at(1)["conditions"] = Json::array({"Phelan-McDermid Syndrome"});
  Rendered r = render(profile, "prescreen_related_trials.docx");
  // Takes the paragraphs between the two markers, neither of them included. Comparing the full
  // list shows that nothing else is printed for a trial, such as an empty enrollment for the
  // second one.
  const auto section = r.after("1. A Study of Semaglutide in Obesity", "Section 6");
  // "Novo Nordisk A/S" runs the trial; "Novo Nordisk" holds the designation.
  EXPECT_EQ(section,
            (std::vector<std::string>{
                "Sponsor: Novo Nordisk A/S (also holds an orphan designation among this run's findings)",
                "Phase: Phase 3 \u00b7 Completed    Start: 2021-03    Enrollment: 300",
                "Conditions: Obesity, Type 2 Diabetes, Overweight, and 2 more",
                "Link: https://clinicaltrials.gov/study/NCT04000001",
                // The model's reading of each trial, marked as such, or why there is none.
                "AI-read from the registry summary (local AI model): mechanism -- GLP-1; therapeutic potential -- High",
                "2. (untitled)", "Sponsor: Neuren Pharmaceuticals Limited",
                "Phase: Not specified \u00b7 Unknown    Start: Unknown", "Condition: Phelan-McDermid Syndrome",
                "Link: https://clinicaltrials.gov/study/NCT04000002",
                "AI-read from the registry summary (local AI model): Not available (Ollama disabled)"}));

  // Sponsors are matched by this key and not by the name as written. Case, punctuation and a
  // closing legal form such as "A/S", "LTD." or "Inc." drop out, so "Novo Nordisk A/S" meets "Novo
  // Nordisk". Not every legal form goes: "GmbH & Co. KG" stays in the key. A name made only of
  // such a word keeps it, and blanks give an empty key.
  const std::pair<const char*, const char*> names[] = {
      {"Novo Nordisk A/S", "novo nordisk"},
      {"NEUREN PHARMACEUTICALS, LTD.", "neuren pharmaceuticals"},
      {"Acme Bio, Inc.", "acme bio"},
      {"Zealand Pharma GmbH & Co. KG", "zealand pharma gmbh & co kg"},
      {"Limited", "limited"},
      {"  ", ""},
  };
  for (const auto& [name, key] : names) EXPECT_EQ(company_key(name), key) << name;
}

// The intake block must tell terms the run built from terms the user chose, and each case also
// rules out the opening words of the other kind.
TEST(PreScreenReport, SaysWhoChoseTheSearchTerms) {
  Profile chosen = load_profile("human_profile.json");
  // Terms in the intake mark the user's own choice. The next line gives the openFDA record the
  // same terms, so that the profile agrees with itself.
  chosen.intake.search_terms = {"Ozempic", "semaglutide"};
  chosen.openfda->search_terms = chosen.intake.search_terms;
  // openFDA refuses what is not plain ASCII: the document names the form it was asked with.
  Profile greek = load_profile("human_profile.json");
  // Three outcomes in one list: a Greek letter that is spelled out ("TNF-alpha inhibitor"), a
  // plain ASCII term that needs no remark, and a term of which no ASCII is left and which is
  // therefore not sent.
  greek.openfda->search_terms = {"TNF-\u03b1 inhibitor", "adalimumab", "\u6297\u4f53"};
  struct Case {
    const char* name;
    Profile profile;
    // The first two must be present as whole paragraphs; no paragraph may begin with the third.
    std::string terms_line, expansion_line, absent_prefix;
  } cases[] = {
      {"built by the run", load_profile("human_profile.json"),
       "Actual terms searched against openFDA and Medicaid NADAC: semaglutide, Ozempic, Wegovy",
       "Class/mechanism expansion applied: No (specific product name)", "Search terms chosen by the user"},
      {"chosen by the user", chosen,
       "Search terms chosen by the user (the only terms searched against openFDA and Medicaid NADAC): Ozempic, "
       "semaglutide",
       "Class/mechanism expansion applied: No -- search terms chosen by the user", "Actual terms searched"},
      {"with terms openFDA takes only transliterated", greek,
       "Actual terms searched against openFDA and Medicaid NADAC: TNF-\u03b1 inhibitor (searched in openFDA as "
       "\u201cTNF-alpha inhibitor\u201d), adalimumab, \u6297\u4f53 (not sent to openFDA: it takes plain ASCII, and "
       "none is left)",
       "Class/mechanism expansion applied: No (specific product name)", "Search terms chosen by the user"},
      {"an animal run, which asks FDA-CVM alone", load_profile("animal_profile.json"),
       "Actual terms searched against FDA-CVM (openFDA): spinosad",
       "Class/mechanism expansion applied: Unknown (local AI unavailable -- searched as typed)",
       "Search terms chosen by the user"},
  };
  // All cases write to the same file name. Each document is read back in full before the next one
  // replaces it.
  for (const auto& c : cases) {
    Rendered r = render(c.profile, "prescreen_terms.docx");
    EXPECT_TRUE(r.has(c.terms_line)) << c.name;
    EXPECT_TRUE(r.has(c.expansion_line)) << c.name;
    // rfind with position 0 returns 0 only when the paragraph begins with the prefix, so any other
    // result means that the wrong wording is absent.
    for (const auto& paragraph : r.paragraphs) EXPECT_NE(paragraph.rfind(c.absent_prefix, 0), 0u) << c.name;
  }
}

// An animal run leaves out the orphan, reimbursement and summary-list headings, and the remaining
// sections are numbered without gaps from 1 to 8.
TEST(PreScreenReport, AnimalHasFlagsAsSectionTwoAndNoSummaryList) {
  Rendered r = render(load_profile("animal_profile.json"), "prescreen_animal.docx");
  std::vector<std::string> expected = {
      "Table of Contents",
      "Executive Summary",
      "Section 1: FDA-CVM Animal & Veterinary Adverse Events (openFDA)",
      "Section 2: Special-Modality Regulatory Flags",
      "Section 3: Stage-Appropriate Oversight Guidance (IACUC / IRB / OHRP)",
      "Section 4: Related Clinical Trials (cross-reference \u2014 ClinicalTrials.gov)",
      "Section 5: Deferred / Fast-Follow Sources",
      "Section 6: Important Disclaimers & Limitations",
      "Section 7: Recent News (Google News)",
      "Section 8: Sources",
  };
  EXPECT_EQ(r.with_style("Heading1"), expected);
  // These are mostly the texts for something absent: no synthesis, no context, no news. Each must
  // be stated in words instead of leaving an empty section.
  for (const char* text : {
           "No AI synthesis available for this run.",
           "Class/mechanism expansion applied: Unknown (local AI unavailable -- searched as typed)",
           "FDA-CVM adverse event reports (total): 185,733",
           "Additional context (as entered): None entered",
           "What this means for your asset (AI-generated): No human trials apply.",
           "Animal Drugs @ FDA (approvals) and FDA-CVM's MUMS designation both lack a confirmed API -- not live "
           "lookups: check approvals at the Animal Drugs @ FDA link above and MUMS designations at "
           "https://www.fda.gov/animal-veterinary/minor-useminor-species/drug-designation.",
           "No recent news results found for this search (or the news feed wasn't reachable when this report was "
           "generated).",
       })
    EXPECT_TRUE(r.has(text)) << text;
  // These figures belong to the chart alone. The pair of checks fails if they are missing from the
  // picture and also if they are repeated as text beside it.
  for (const char* figure : {"Serious: 100", "Unknown: 5"}) {
    EXPECT_TRUE(r.pictures(figure)) << figure;
    EXPECT_FALSE(r.has(figure)) << "listed beside its chart: " << figure;
  }
  EXPECT_OOXML_VALID(r.path);
}

// Only three intake fields are set, so the renderer meets every other member in its default state
// and must not assume that any source has answered.
TEST(PreScreenReport, ProfileWhereEverySourceFailedStillRenders) {
  Profile profile;
  profile.intake.entity_type = "biologic_gene_cell_therapy";
  // The Greek letter and the dash make the text UTF-8 beyond ASCII, which has to survive into a
  // valid package.
  profile.intake.molecule = "AAV9-\u03b2 \u2014 gene";
  profile.intake.stage = "preclinical";
  Rendered r = render(profile, "prescreen_empty.docx");
  EXPECT_EQ(r.with_style("Heading1").size(), 11u);  // contents, executive summary and nine sections; no summary list
  for (const char* text : {"No matching FDA application records found in Drugs@FDA.",
                           "No matching recall/enforcement records found.", "No matching current label records found.",
                           "No related trials found for this molecule.", "FDA applications found (Drugs@FDA): 0"})
    EXPECT_TRUE(r.has(text)) << text;
  // Looked for as a piece in the raw XML, since the full paragraph is not pinned here.
  EXPECT_NE(r.xml.find("Scope note for this asset type"), std::string::npos);
  EXPECT_OOXML_VALID(r.path);
}

// Nearly every member has a wrong type: numbers for text, text for lists, lists for objects, null
// for records. Reading such a profile and rendering it must neither throw nor damage the package.
TEST(PreScreenReport, ProfileOfTheWrongShapeStillRenders) {
  Json broken = Json::parse(R"JSON({
    "intake": {"entity_type": 5, "stage": null, "context": ["a list"], "species": "human"},
    "class_expansion": {"note": 3, "is_specific_product": "yes", "entity_type_check": "text"},
    "openfda": {"search_terms": "semaglutide",
                "approvals": [1, "x", {"application_number": 123, "brand_names": "OZEMPIC", "sponsor_name": null}],
                "adverse_events": [], "recalls": {"a": 1},
                "labels": [{"has_boxed_warning": "yes", "brand_names": [1, null]}],
                "failed_queries": "drug/event"},
    "orphan_drug": "text",
    "cms_reimbursement": {"pricing": [{"nadac_per_unit": 1.5}, "row"], "benefit_category": "Part D",
                          "reasonable_and_necessary_checklist": ["loose", ["only a title"], [1, 2]]},
    "special_modality_flags": [{"label": 5}],
    "oversight_guidance": {"body": "x"},
    "related_trials": [null, {"title": 7, "url": 3}],
    "section_insights": {"openfda": "text", "trials": {"available": "true", "text": "x"}},
    "synthesis": {"available": 1},
    "news": {"query": null, "articles": [{"title": "no link", "link": ""}, 5]}})JSON");
  // Text that is not UTF-8 and holds control characters still gives a readable package.
  broken["intake"]["molecule"] = std::string("bad \xff\xfe utf8 \x01\x02 ctrl");
  // Declared outside the macro, because a variable declared within ASSERT_NO_THROW would not be
  // visible to the checks after it.
  Rendered r;
  // A saved run of the wrong shape, read as any saved run is.
  ASSERT_NO_THROW(r = render(read_profile(broken), "prescreen_broken.docx"));
  // One more than the twelve headings of the well-formed human report above.
  EXPECT_EQ(r.with_style("Heading1").size(), 13u);  // contents, executive summary, summary list and ten sections
  // Usable data among the broken is kept: the number 1.5 is printed as $1.50, and the missing
  // unit, date and pharmacy type get their fallback words.
  EXPECT_TRUE(r.has("NADAC per unit: $1.50 per unit    Effective: N/A    Pharmacy type: N/A"));
  EXPECT_TRUE(r.has("no link"));
  EXPECT_TRUE(r.has("2. (untitled)"));
  // A news item without an address stays plain text: no relationship without a target.
  std::string rels = ooxml::read_package_part(r.path, "word/_rels/document.xml.rels").value_or("");
  EXPECT_EQ(rels.find("Target=\"\""), std::string::npos);
  // The validation also covers the molecule name set above, whose invalid bytes and control
  // characters XML does not allow.
  EXPECT_OOXML_VALID(r.path);
}

// A failed report must throw and leave the folder as it was, with no partial or temporary file
// behind.
TEST(PreScreenReport, UnwritablePathFailsAndLeavesNothing) {
  testing::TestContext tc;
  testing::TempFolder tmp;
  // A folder that cannot be made (a file stands in its place), and a report that cannot replace a
  // folder: both fail, and nothing is written or changed beside them.
  std::ofstream(tmp / "blocker") << "keep";
  // A folder already has the report's name, so the finished file cannot be put there.
  std::filesystem::create_directory(tmp / "report.docx");
  // The first path needs "blocker" to be a folder, though it is a file; the second is itself a
  // folder. One fails on the way to the target and the other at the target.
  for (const std::string& path : {tmp / "blocker/report.docx", tmp / "report.docx"}) {
    EXPECT_THROW(generate_report(*tc.ctx, load_profile("human_profile.json"), path), std::runtime_error) << path;
    // The full listing is compared, so any leftover file shows up whatever its name. It is sorted
    // first because directory_iterator gives no fixed order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocker", "report.docx"})) << path;
    EXPECT_EQ(read_file(tmp / "blocker"), "keep");
    // Guards against the report being written into the folder instead of replacing it.
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "report.docx"));
  }
}

TEST(ReportText, GeneratedTimestampAndRecallClass) {
  std::tm evening{};
  // std::tm counts years from 1900 and months from 0, so 126 is 2026 and, on the next line, 6 is
  // July.
  evening.tm_year = 126;
  evening.tm_mon = 6;
  evening.tm_mday = 4;
  // Hour 21 must be printed as 09 PM; the day, the hour and the minute are all padded to two
  // digits.
  evening.tm_hour = 21;
  evening.tm_min = 5;
  EXPECT_EQ(format_generated_timestamp(evening), "July 04, 2026 09:05 PM (time zone not recorded)");
  std::tm midnight = evening;
  // Hour 0 is the edge of the 12-hour clock and reads 12 AM, not 00. The copy keeps the date and
  // the minutes, so only the hour part differs.
  midnight.tm_hour = 0;
  EXPECT_EQ(format_generated_timestamp(midnight), "July 04, 2026 12:05 AM (time zone not recorded)");
  // The label is accepted with or without its leading word, and "Class" is added only when it is
  // missing, so "Class II" does not become "Class Class II".
  EXPECT_EQ(recall_class_label("Class II"), "Class II");
  EXPECT_EQ(recall_class_label("II"), "Class II");
}

}  // namespace
}  // namespace torvane
