// The topic report of torvane-trials: its counts, its blocks in order, and a package that passes
// the document check and renders.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/trials_report.h"
#include "docx_read_back.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A trial record as the registry module builds it.
Json trial(const std::string& title, const std::string& org, const Strings& people, const std::string& stage,
           Json enrollment = 18) {
  // The single link here and the empty related_projects below let the full report test expect
  // "Other trials by this sponsor" once per record and "Related trials (shared condition)" not at
  // all.
  Json links = Json::array();
  links.push_back(
      Json{{"title", "An earlier study of " + org}, {"url", "https://clinicaltrials.gov/study/NCT00000001"}});
  Json record = Json::object();
  record["title"] = title;
  // people must hold at least one entry, since front() on an empty vector is undefined. A trial
  // with nobody named passes {"Not listed"} or {""} instead.
  record["contact_pi"] = people.front();
  record["all_pis"] = people;
  record["org"] = org;
  record["fiscal_year"] = "2016-04-29";
  record["award_amount"] = nullptr;
  record["enrollment"] = enrollment;
  record["abstract"] = "This pilot study tests intranasal oxytocin in children. It lasts twelve weeks.";
  record["url"] = "https://clinicaltrials.gov/study/NCT02710084";
  record["other_pi_projects"] = links;
  record["related_projects"] = Json::array();
  record["profile"] = Json{{"asset", "Oxytocin (DRUG)"},
                           {"moa", "Oxytocin receptor agonism"},
                           {"stage", stage},
                           {"therapeutic_potential", "May ease social deficits."}};
  // The phase is the same whatever stage is passed in. Stage counts follow profile.stage, while
  // the table, cards and facts line follow this field, so the second trial of the full report
  // counts as Phase 1 yet shows Phase 2.
  record["phase"] = "Phase 2 \u00b7 Completed";
  return record;
}

// Trials A and C share a sponsor and a person, B carries the placeholders, D lacks a stage and E
// has empty strings. That leaves two sponsors and two people, yet all five trials stay in the
// total and in the stage counts.
TEST(TrialStats, CountsLeaveOutPlaceholdersAndKeepStagesInFirstSeenOrder) {
  Json trials = Json::array();
  trials.push_back(trial("A", "Mount Sinai", {"Alexander Kolevzon", "Jane Roe"}, "Phase 1"));
  trials.push_back(trial("B", "Unknown sponsor", {"Not listed"}, "Phase 2"));
  trials.push_back(trial("C", "Mount Sinai", {"Alexander Kolevzon"}, "Phase 2"));
  Json no_stage = trial("D", "Neuren", {"Not listed"}, "");
  // Erasing the key tests a missing stage rather than an empty one. It is counted under "Unknown",
  // so the stage counts still add up to the total: 1 + 3 + 1 = 5.
  no_stage["profile"].erase("stage");
  trials.push_back(no_stage);
  trials.push_back(trial("E", "", {""}, "Phase 2"));

  TrialStats stats = build_stats_summary(trials);
  EXPECT_EQ(stats.total, 5);
  EXPECT_EQ(stats.org_count, 2) << "Mount Sinai and Neuren";
  EXPECT_EQ(stats.people_count, 2) << "Alexander Kolevzon and Jane Roe";
  // Phase 1 comes from A, Phase 2 from B, C and E, Unknown from D. Comparing a vector of pairs
  // checks the order too: Phase 1 stays first despite its lower count.
  EXPECT_EQ(stats.stage_counts,
            (std::vector<std::pair<std::string, int>>{{"Phase 1", 1}, {"Phase 2", 3}, {"Unknown", 1}}));

  TrialStats empty = build_stats_summary(Json::array());
  EXPECT_EQ(empty.total, 0);
  EXPECT_TRUE(empty.stage_counts.empty());
}

using Rendered = testing::DocxReadBack;

// Writes the report to a real file and reads it back, so the checks see the saved package. Give
// each call its own name: the tests open the returned path again for chart parts and the validity
// check, and a reused name would overwrite it.
Rendered render(testing::TestContext& tc, const Json& trials, bool use_ollama, const std::string& name) {
  const std::string path = testing::program_temp_folder() / name;
  TrialsReportRequest request;
  request.topic = "Phelan-McDermid Syndrome";
  request.period_label = "2026-03-24 to 2026-03-31 (last week)";
  request.use_ollama = use_ollama;
  request.model = OllamaSettings{tc.ctx->ollama_url(), "llama3", 90};
  generate_trials_report(*tc.ctx, request, trials, path);
  return testing::read_docx(path);
}

TEST(TrialsReport, EveryBlockInOrderAndAValidPackageThatRenders) {
  // Declared before the model and the context that use it: locals are destroyed in reverse order,
  // so the server outlives both.
  testing::LoopbackServer server;
  testing::FakeOllama model(server);
  model.answer_when("You are a research analyst.", "Small Phase 2 studies of\n hormones dominate.");
  testing::TestContext tc(server.base());

  // A summary of 1000 characters whose last space within the first 900 is at 895.
  const std::string long_summary = std::string(895, 'a') + " " + std::string(104, 'b');
  Json trials = Json::array();
  trials.push_back(trial("Oxytocin in Phelan-McDermid Syndrome", "Alexander Kolevzon", {"Alexander Kolevzon"},
                         "Phase 2 (Completed)"));
  trials.push_back(trial("IGF-1 in 22q13 Deletion Syndrome", "Icahn School of Medicine at Mount Sinai", {"Not listed"},
                         "Phase 1 (Completed)", 0));
  trials.push_back(trial("NNZ-2591 in children", "Neuren Pharmaceuticals Limited", {"Jane Roe", "John Doe"},
                         "Phase 2 (Completed)", nullptr));
  trials.push_back(trial("AMO-01 in adolescents", "Alexander Kolevzon", {"Alexander Kolevzon"}, "Phase 2 (Completed)"));
  trials[1]["abstract"] = long_summary;
  trials[2]["phase"] = "";
  trials[0]["nct_id"] = "NCT02710084";
  trials[0]["primary_completion"] = "2020-07-29";
  trials[0]["last_update_posted"] = "2024-05-02";
  trials[2]["primary_completion"] = nullptr;

  Rendered r = render(tc, trials, true, "trials_report_full.docx");
  EXPECT_EQ(r.with_style("Title"), (Strings{"ClinicalTrials.gov \u2014 Research Topic Report"}));
  EXPECT_TRUE(r.has("Topic of interest: Phelan-McDermid Syndrome"));
  EXPECT_TRUE(r.has("Reporting period: 2026-03-24 to 2026-03-31 (last week)"));
  EXPECT_TRUE(r.has("Generated: March 31, 2026 12:00 PM (time zone not recorded)"));
  EXPECT_TRUE(r.has("Trials found: 4 trials"));
  EXPECT_TRUE(r.has("Local model: 'llama3'"));
  EXPECT_NE(r.xml.find("Notes: Asset and Stage of Development below come directly"), std::string::npos);
  EXPECT_EQ(r.with_style("Heading1"),
            (Strings{"Trials at a Glance", "Executive Summary", "Summary (click a title to jump to its full entry)",
                     "Detailed Trial Listing", "1. Oxytocin in Phelan-McDermid Syndrome",
                     "2. IGF-1 in 22q13 Deletion Syndrome", "3. NNZ-2591 in children", "4. AMO-01 in adolescents"}));
  EXPECT_TRUE(r.has("Total trials: 4"));
  EXPECT_TRUE(r.has("Unique sponsors: 3"));
  // The same person leads two trials, the placeholder is skipped and the third trial adds two
  // names: 1 + 2 = 3.
  EXPECT_TRUE(r.has("Unique named officials/investigators: 3"));
  // Highest count first; then the overview, cleaned to one paragraph.
  EXPECT_EQ(r.with_style("ListBullet").at(0), "Phase 2 (Completed): 3");
  EXPECT_EQ(r.with_style("ListBullet").at(1), "Phase 1 (Completed): 1");
  // The stage list pictured: one chart, its bars in the list's order with the list's counts.
  auto chart = ooxml::read_package_part(r.path, "word/charts/chart1.xml");
  ASSERT_TRUE(chart);
  EXPECT_NE(chart->find("Trials by stage"), std::string::npos);
  const size_t phase2 = chart->find("<c:v>Phase 2 (Completed)</c:v>"),
               phase1 = chart->find("<c:v>Phase 1 (Completed)</c:v>");
  // npos is the largest size_t, so without these two asserts a missing Phase 1 label would still
  // pass the "less than" check.
  ASSERT_NE(phase2, std::string::npos);
  ASSERT_NE(phase1, std::string::npos);
  EXPECT_LT(phase2, phase1);
  EXPECT_NE(chart->find("<c:v>3</c:v>"), std::string::npos);
  EXPECT_FALSE(ooxml::read_package_part(r.path, "word/charts/chart2.xml"));
  EXPECT_TRUE(r.has("Small Phase 2 studies of hormones dominate."));
  EXPECT_TRUE(
      r.has("AI-generated by the local model 'llama3' from the title, asset and stage of each trial listed -- "
            "an inference to check against the registrations, not a registry fact."));
  EXPECT_TRUE(r.mentions("The Overview in the Executive Summary is AI-generated by the local model 'llama3'"));
  // The model is told which fields it has, so it claims nothing about sites.
  ASSERT_EQ(model.prompts().size(), 1u);
  EXPECT_NE(model.prompts()[0].find("bullet points.\nEach item gives only its title, asset and stage"),
            std::string::npos)
      << model.prompts()[0];
  // The overview table: every trial once, its header row repeated on each page, no row split.
  ASSERT_EQ(r.tables.size(), 1u);
  // One header row plus four trials. The row and column indexes below rest on this size, so a
  // mismatch stops the test before they are used.
  ASSERT_EQ(r.tables[0].size(), 5u);
  // U+00AD is a soft hyphen: it shows only where the word breaks at a line end, which lets a
  // narrow column split "Enrollment".
  EXPECT_EQ(r.tables[0][0], (Strings{"NCT number", "Title", "Phase", "Status", "Sponsor", "Start", "Primary completion",
                                     "Enroll\u00adment", "Last update posted"}));
  // Phase and status are the two sides of the dot in the record's phase, the "as of" date is
  // last_update_posted, and the start date is read from fiscal_year.
  EXPECT_EQ(r.tables[0][1],
            (Strings{"NCT02710084", "Oxytocin in Phelan-McDermid Syndrome", "Phase 2", "Completed, as of 2024-05-02",
                     "Alexander Kolevzon", "2016-04-29", "2020-07-29", "18", "2024-05-02"}));
  // Row 0 is the header, so row 2 is the second trial and column 7 its enrollment. A zero is shown
  // as a dash, as is the null completion date in row 3, column 6.
  EXPECT_EQ(r.tables[0][2][7], "\u2014") << "enrollment 0";
  EXPECT_EQ(r.tables[0][3][6], "\u2014") << "no primary completion";
  EXPECT_EQ(r.tables[0][2][3], "Completed") << "no last update: no date to give the status";
  EXPECT_NE(r.xml.find("<w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>"), std::string::npos);
  // An entry's heading moves with its back link and its first facts.
  const size_t heading = r.xml.find("1. Oxytocin in Phelan-McDermid Syndrome");
  const size_t back_link = r.xml.find("<w:p><w:pPr><w:keepNext/>", heading);
  ASSERT_NE(back_link, std::string::npos);
  EXPECT_LT(back_link, r.xml.find("Investigators/Officials", heading));
  EXPECT_EQ(r.with_style("Heading2").at(0), "Trials by Stage (from registry)");
  EXPECT_EQ(r.with_style("Heading2").at(1), "Overview");

  EXPECT_EQ(r.bookmarks, (std::vector<std::pair<std::string, long>>{
                             {"summary_top", 0}, {"item_1", 1}, {"item_2", 2}, {"item_3", 3}, {"item_4", 4}}));
  // Anchors in document order: the summary's four links down to the entries, then one link back to
  // summary_top from each entry. Every target has to be among the bookmarks above.
  EXPECT_EQ(r.anchors, (Strings{"item_1", "item_2", "item_3", "item_4", "summary_top", "summary_top", "summary_top",
                                "summary_top"}));
  // Cards: people and sponsor, the first sentence, the stage from the phase (the snapshot's without one).
  EXPECT_TRUE(r.has("Jane Roe, John Doe  \u2014  Neuren Pharmaceuticals Limited"));
  EXPECT_TRUE(r.has("This pilot study tests intranasal oxytocin in children."));
  EXPECT_TRUE(r.has("Clinical Trial   \u2022   Phase and status: Phase 2 \u00b7 Completed"));
  // The third trial has an empty phase, so its card falls back to profile.stage, which is written
  // with brackets rather than the dot.
  EXPECT_TRUE(r.has("Clinical Trial   \u2022   Phase and status: Phase 2 (Completed)"));

  EXPECT_TRUE(
      r.has("Sponsor: Alexander Kolevzon    Start Date: 2016-04-29    Phase: Phase 2 \u00b7 Completed    "
            "Enrollment: 18"));
  EXPECT_TRUE(
      r.has("Sponsor: Icahn School of Medicine at Mount Sinai    Start Date: 2016-04-29    Phase: Phase 2 "
            "\u00b7 Completed"))
      << "enrollment 0 is left out";
  EXPECT_TRUE(r.has("Sponsor: Neuren Pharmaceuticals Limited    Start Date: 2016-04-29")) << "no phase, no enrollment";
  EXPECT_TRUE(r.has("Investigators/Officials: Jane Roe, John Doe"));
  EXPECT_TRUE(r.has(std::string(895, 'a') + "\u2026"));
  EXPECT_TRUE(r.has("Mechanism of Action (MOA): Oxytocin receptor agonism"));
  EXPECT_TRUE(r.has("ClinicalTrials.gov link: https://clinicaltrials.gov/study/NCT02710084"));
  EXPECT_EQ(std::count(r.paragraphs.begin(), r.paragraphs.end(), "Other trials by this sponsor"), 4);
  EXPECT_EQ(std::count(r.paragraphs.begin(), r.paragraphs.end(), "Related trials (shared condition)"), 0);

  EXPECT_OOXML_VALID("--render " + r.path);
}

TEST(TrialsReport, WithoutTheModelOrWithoutTrialsTheOptionalBlocksAreLeftOut) {
  testing::TestContext tc;
  Json one = Json::array();
  one.push_back(trial("Oxytocin in Phelan-McDermid Syndrome", "Alexander Kolevzon", {"Not listed"}, "Phase 2"));
  // A summary of 1000 characters without a space is cut at 900 characters.
  one[0]["abstract"] = std::string(1000, 'x');
  Rendered r = render(tc, one, false, "trials_report_no_model.docx");
  EXPECT_FALSE(r.has("Overview"));
  EXPECT_TRUE(r.has(std::string(900, 'x') + "\u2026"));
  // Read before the second render, which shares tc and has the model switched on. The progress
  // line is expected with the model off as well, so it doesn't tell whether an overview was
  // written.
  EXPECT_TRUE(tc.printed().find("  generating executive overview with local model...") != std::string::npos);
  EXPECT_OOXML_VALID(r.path);

  // Nobody named in any trial: a count of zero says nothing and is left out.
  EXPECT_FALSE(r.mentions("Unique named officials/investigators"));
  EXPECT_TRUE(r.has("Unique sponsors: 1"));
  EXPECT_TRUE(r.has("Local model: not used (Ollama disabled)"));

  // An empty array has to give a valid document too: the table, stage list and summary go, while
  // the listing heading stays.
  Rendered empty = render(tc, Json::array(), true, "trials_report_empty.docx");
  EXPECT_TRUE(empty.has("Trials found: 0 trials"));
  EXPECT_TRUE(empty.tables.empty());
  EXPECT_FALSE(empty.has("Trials by Stage (from registry)"));
  EXPECT_FALSE(empty.has("Summary (click a title to jump to its full entry)"));
  EXPECT_TRUE(empty.has("Detailed Trial Listing"));
  EXPECT_OOXML_VALID(empty.path);
}

TEST(TrialsReportText, TrialsFoundSaysHowTheListComparesWithTheRegistrysCount) {
  using Count = clinicaltrials_agent::PhraseCount;
  // PhraseCount is filled by position: the phrase, the registry's total (nullopt if unknown), the
  // trials read, then a flag set where --limit stopped the reading and one set where the phrase
  // failed.
  const Count read_all{"PMS", 21, 21, false, false};
  const Count more{"PMS", 21, 20, true, false};
  const Count ended{"PMS", 21, 10, false, false};
  const Count no_total{"PMS", std::nullopt, 10, true, false};
  // A failed phrase adds nothing to the total, but it rules out the plain "21 trials": the text
  // names the registry's count even though both numbers are 21.
  const Count failed{"SHANK3", std::nullopt, 0, false, true};
  struct Case {
    const char* name;
    int listed;
    // The first flag after the counts goes with --limit, the second with a reporting window. An
    // empty RegistryCount gives just the number of trials. For two phrases the totals are added:
    // 21 + 4 = 25.
    RegistryCount counted;
    std::string text;
  } cases[] = {
      {"every page read", 21, {{read_all}, false, false, {}}, "21 trials"},
      {"one trial", 1, {{Count{"PMS", 1, 1, false, false}}, false, false, {}}, "1 trial"},
      {"no count asked (a report from records)", 3, {}, "3 trials"},
      {"--limit", 20, {{more}, true, false, {}}, "20 of 21"},
      {"--limit without the registry's count",
       10,
       {{no_total}, true, false, {}},
       "10 (--limit reached; the registry holds more)"},
      {"pages ended early", 10, {{ended}, false, false, {}}, "10 listed; the registry reported 21"},
      {"a phrase failed", 21, {{read_all, failed}, false, false, {}}, "21 listed; the registry reported 21"},
      {"two counted phrases",
       20,
       {{more, Count{"SHANK3", 4, 0, true, false}}, true, false, {}},
       "20 of 25 (the registry's counts for 2 search phrases added; a trial two phrases find counts twice)"},
      {"a window",
       3,
       {{ended}, false, true, {}},
       "3 first posted within the reporting period; the registry holds 21 for the search in all"},
      {"thousands grouped", 1000, {{Count{"GLP-1", 12345, 1000, true, false}}, true, false, {}}, "1,000 of 12,345"},
  };
  for (const auto& c : cases) EXPECT_EQ(trials_found_text(c.listed, c.counted), c.text) << c.name;
}

TEST(TrialsReportText, AbstractsAreCutAtASentenceEnd) {
  // 501 characters, so its full stop lies past half of the 900 limit. In the second case the "!"
  // at index 802 fits as well, and the cut goes to that later one; the text itself runs to 1004
  // characters.
  const std::string first = std::string(500, 'a') + ".";
  // In the third case the full stop at index 5 is far below 450, so the cut moves to the space at
  // index 607. After a sentence end the ellipsis follows a space; after a cut between words it
  // follows the last letter directly.
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"short enough", "One. Two.", "One. Two."},
      {"the last sentence within the limit", first + " " + std::string(300, 'b') + "! " + std::string(200, 'c'),
       first + " " + std::string(300, 'b') + "! \u2026"},
      {"a sentence end in the first half is too early: the last space",
       "Short. " + std::string(600, 'd') + " " + std::string(400, 'e'), "Short. " + std::string(600, 'd') + "\u2026"},
      {"no sentence end: the last space", std::string(895, 'a') + " " + std::string(104, 'b'),
       std::string(895, 'a') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_abstract(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace torvane
