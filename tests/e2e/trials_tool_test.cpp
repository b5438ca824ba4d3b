// Runs of the real torvane-trials, installed, against the replay server serving the registry
// scenario of the demo.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "ooxml_check.h"
#include "platform/extract/docx_text.h"

namespace torvane::e2e {
namespace {

// Both runs of the first test pass these same arguments, so the second one finds the state saved
// under the same topic slug.
const std::vector<std::string> TOPIC = {"--topic", "Phelan-McDermid Syndrome", "--context", ""};

// The two runs share one Install and one server, and their order matters: the date saved by the
// first run is what makes the second one incremental.
TEST(TrialsTool, FirstRunWritesTheTopicReportThenTheSecondPagesAndFindsNothingNew) {
  TempFolder logs;
  ReplayServer server(TRIALS_SCENARIO_DIR, logs / "requests.log");
  ASSERT_GT(server.port(), 0);
  Install install(TRIALS_PROGRAM);

  RunResult first = install.run(TOPIC, server.base());
  ASSERT_EQ(first.status, 0) << first.output();
  EXPECT_TRUE(first.has("First run for this topic -- doing a full search (no date-window filter).")) << first.output();
  EXPECT_TRUE(
      first.has("[Ollama check] Using 'llama3.1:8b-instruct-q4_1' for this run (requested model was 'llama3')."));
  EXPECT_TRUE(first.has("Searching ClinicalTrials.gov for: ['Phelan-McDermid Syndrome']"));
  EXPECT_TRUE(first.has("Found 5 trials. Enriching with sponsor-history/related-trial/translational data..."));
  const fs::path report =
      install.reports_dir() / ("ClinicalTrials_Report_phelan_mcdermid_syndrome_" + today() + ".docx");
  EXPECT_EQ(first.lines.back(), "Report saved to: " + report.string());
  ASSERT_TRUE(fs::exists(report));
  // The tool's run state sits apart from the agent's.
  const fs::path state = install.state_dir() / "trials" / "phelan_mcdermid_syndrome.json";
  // The state is compared byte for byte: two-space indent, today's date as the only member and no
  // newline at the end.
  EXPECT_EQ(read_text(state), "{\n  \"last_run_to_date\": \"" + today() + "\"\n}");
  EXPECT_FALSE(fs::exists(install.state_dir() / "phelan_mcdermid_syndrome.json"));
  // Snapshots and overview went to the model the check fell back to.
  int generations = 0;
  for (const auto& request : server.requests()) {
    if (request["path"] != "/api/generate") continue;
    ++generations;
    EXPECT_EQ(string_member(*parse_json(request["body"].get<std::string>()), "model"), "llama3.1:8b-instruct-q4_1");
  }
  // Five trials with a snapshot each and one overview make six. The count has to be taken here,
  // before the second run can add requests of its own.
  EXPECT_EQ(generations, 6);

  DocxParagraphs body = read_docx_body_paragraphs(report.string());
  ASSERT_TRUE(body.error.empty()) << body.error;
  std::string text;
  for (const auto& paragraph : body.paragraphs) text += paragraph + "\n";
  for (const char* piece : {"ClinicalTrials.gov \u2014 Research Topic Report", "Trials found: 5",
                            "Registered work on Phelan-McDermid syndrome is small and early",
                            "Other trials by this sponsor", "Related trials (shared condition)"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;

  // The second run starts from today: it pages through the topic's answers and finds nothing new.
  RunResult second = install.run(TOPIC, server.base());
  ASSERT_EQ(second.status, 0) << second.output();
  EXPECT_TRUE(second.has("Incremental run: showing results since your last run (" + today() + ")."));
  EXPECT_EQ(second.lines.back(), "No matching trials found for this window.");
  int paged = 0;
  // The request list is not reset between the runs, so the two page-token queries are the total
  // for both.
  for (const auto& request : server.requests())
    if (request["query"].get<std::string>().find("pageToken=") != std::string::npos) ++paged;
  EXPECT_EQ(paged, 2);

  // The second run ended without a report line, so the document checked here is the first run's.
  EXPECT_OOXML_VALID("--render '" + report.string() + "'");
}

// A failed search must leave nothing behind that a later run could take for a finished one.
TEST(TrialsTool, ARegistryThatAnswersNoPhraseEndsWithStatusOneAndNoState) {
  TempFolder logs;
  ReplayServer server(TRIALS_SCENARIO_DIR, logs / "requests.log");
  Install install(TRIALS_PROGRAM);
  RunResult run = install.run({"--topic", "registry outage", "--context", "", "--no-ollama"}, server.base());
  EXPECT_EQ(run.status, 1) << run.output();
  // rfind with position 0 is a starts-with test, so whatever follows the status code is left open.
  EXPECT_EQ(run.lines.back().rfind("ClinicalTrials.gov search failed: HTTP 503", 0), 0u) << run.output();
  // A saved date would turn the next run into an incremental one, and the trials the failed search
  // never returned would fall outside its window.
  EXPECT_FALSE(fs::exists(install.state_dir() / "trials"));
  // The existence test has to come first, since is_empty throws on a path that is not there.
  EXPECT_TRUE(!fs::exists(install.reports_dir()) || fs::is_empty(install.reports_dir()));

  // A bad option value ends with status 2 and the usage text on stderr, which keeps it apart from
  // the status 1 of a failed search.
  RunResult usage = install.run({"--period", "fortnight"}, server.base());
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("Usage: torvane-trials [OPTIONS]"), std::string::npos) << usage.output();
}

}  // namespace
}  // namespace torvane::e2e
