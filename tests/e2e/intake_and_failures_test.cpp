// The intake preview and the runs that meet failures: every service down, an output path that
// cannot be written.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "loopback_server.h"
#include "ooxml_check.h"

namespace torvane::e2e {
namespace {

Json envelope_of(const RunResult& run) {
  const std::string prefix = "INTAKE_ANALYSIS_JSON:";
  if (run.lines.empty() || run.lines.back().rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "the last line is not the intake line\n" << run.output();
    return Json::object();
  }
  auto parsed = parse_json(run.lines.back().substr(prefix.size()));
  if (!parsed) ADD_FAILURE() << run.lines.back();
  return parsed ? *parsed : Json::object();
}

TEST(IntakePreview, ParsesFreeTextAndPreviewsTheKeywords) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  const std::string freetext =
      "GLP-1 receptor agonist peptide, once-weekly injection for adults with obesity and type 2 diabetes, now in "
      "Phase 1.";

  RunResult with_type =
      install.run({"--intake-only", "--freetext", freetext, "--entity-type", "peptide"}, server.base());
  ASSERT_EQ(with_type.status, 0) << with_type.output();
  Json envelope = envelope_of(with_type);
  const Json scripted = scripted_answer("ollama/generate_intake_parse_handwritten.json");
  EXPECT_EQ(envelope["parsed"]["molecule"], scripted["molecule"]);
  EXPECT_EQ(envelope["parsed"]["entity_type_guess"], "peptide");
  EXPECT_EQ(envelope["parsed"]["stage_guess"], "clinical");
  EXPECT_EQ(envelope["parsed"]["context_summary"], scripted["context_summary"]);
  EXPECT_EQ(envelope["keywords_preview"], (Json{"GLP-1 receptor agonist", "GLP-1 analog", "incretin mimetic",
                                                "semaglutide", "liraglutide", "dulaglutide", "tirzepatide"}));
  EXPECT_EQ(std::string(envelope["keywords_note"])
                .rfind("'GLP-1 receptor agonist' was recognized as a mechanism/class description", 0),
            0u)
      << envelope["keywords_note"];

  // Without an entity type there is no keyword preview.
  RunResult without_type = install.run({"--intake-only", "--freetext", freetext}, server.base());
  ASSERT_EQ(without_type.status, 0) << without_type.output();
  Json bare = envelope_of(without_type);
  EXPECT_TRUE(bare["keywords_preview"].is_null());
  EXPECT_TRUE(bare["keywords_note"].is_null());

  // A preview renders nothing and remembers nothing.
  EXPECT_FALSE(with_type.has("Report saved to: ") || without_type.has("Report saved to: "));
  EXPECT_FALSE(fs::exists(install.state_dir()));
  EXPECT_TRUE(fs::is_empty(install.reports_dir()));
}

TEST(ReportRun, EveryServiceDownStillWritesACompleteReport) {
  Install install;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  RunResult run = install.run({"--entity-type", "peptide", "--molecule", "GLP-1 receptor agonist", "--stage",
                               "clinical", "--context", "", "--no-ollama"},
                              nowhere);
  ASSERT_EQ(run.status, 0) << run.output();
  // Each source says in one bracketed line what failed, and the run goes on.
  for (const std::string prefix :
       {"  [openFDA drug/drugsfda request failed: ", "  [MyChem.info orphan-drug lookup failed",
        "  [NADAC dataset lookup failed: ", "  [MeSH lookup skipped: ", "  [Google News fetch skipped: "})
    EXPECT_TRUE(run.has(prefix)) << prefix << "\n" << run.output();

  const std::string saved = run.after("Report saved to: ");
  ASSERT_TRUE(fs::is_regular_file(saved)) << run.output();
  ASSERT_FALSE(run.lines.empty());
  auto summary = parse_json(run.lines.back().substr(std::string("REGULATORY_SUMMARY_JSON:").size()));
  ASSERT_TRUE(summary) << run.lines.back();
  // A count whose lookup did not answer is not known, and its source is named.
  EXPECT_EQ((*summary)["counts"], (Json{{"approvals_found", nullptr},
                                        {"faers_total_reports", nullptr},
                                        {"recalls_found", nullptr},
                                        {"labels_found", nullptr},
                                        {"orphan_designations_found", nullptr},
                                        {"nadac_records_found", nullptr},
                                        {"special_modality_flags_raised", 0},
                                        {"related_trials_found", nullptr}}));
  std::vector<std::string> failed;
  for (const auto& source : (*summary)["failed_sources"]) failed.push_back(source["source"].get<std::string>());
  EXPECT_EQ(failed, (std::vector<std::string>{"openFDA", "MyChem.info", "Medicaid NADAC", "ClinicalTrials.gov"}));
  EXPECT_EQ((*summary)["synthesis_available"], false);
  EXPECT_TRUE((*summary)["synthesis_text"].is_null());
  EXPECT_OOXML_VALID("--render '" + saved + "'");
}

TEST(ReportRun, UnwritableOutputEndsTheRunBeforeAnyRequestWithoutSavingState) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  // An earlier run's state; a failed run must leave it as it was.
  fs::create_directories(install.state_dir());
  const fs::path state = install.state_dir() / "peptide_glp_1_receptor_agonist.json";
  const std::string earlier = "{\n  \"last_run_to_date\": \"2020-01-01\"\n}";
  std::ofstream(state) << earlier;
  // A regular file where the output folder should be: not writable for anyone, root included.
  std::ofstream(install.root() / "not_a_folder") << "x";
  const std::string out = (install.root() / "not_a_folder" / "report.docx").string();

  RunResult run = install.run({"--entity-type", "peptide", "--molecule", "GLP-1 receptor agonist", "--stage",
                               "clinical", "--context", "", "--no-ollama", "--no-related-trials", "--out", out},
                              server.base());
  // Found out before anything is asked, so no service's daily allowance is spent on a lost run.
  EXPECT_EQ(run.status, 1) << run.output();
  EXPECT_TRUE(run.has("Cannot write the report to " + out + ": ")) << run.output();
  EXPECT_FALSE(run.has("Building Academic/TTO Asset Pre-Screen report..."));
  EXPECT_FALSE(run.has("Report saved to:"));
  EXPECT_FALSE(run.has("REGULATORY_SUMMARY_JSON:"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_text(state), earlier);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace torvane::e2e
