// The torvane-trials run: prompts, the reporting window over paged registry answers, the search
// that failed as a whole, the model the run uses, and the run state it keeps apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/run_state.h"
#include "docx_read_back.h"
#include "fake_ollama.h"
#include "ooxml_check.h"
#include "platform/files.h"
#include "temp_folder.h"
#include "trials_support.h"
#include "trials_tool/run.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::FakeOllama;
using testing::fixture;
using testing::LoopbackServer;
using testing::ok;
using testing::RecordedRequest;
using Strings = std::vector<std::string>;

const char* const TOPIC = "Phelan-McDermid Syndrome";
const char* const PAGE1 = "ctgov/studies_search_cond_phelan_mcdermid_page1_first_post_dates_added.json";
const char* const PAGE2 = "ctgov/studies_search_cond_phelan_mcdermid_page2_first_post_dates_added.json";
const char* const SNAPSHOT =
    R"({"asset": "oxytocin", "moa": "Oxytocin receptor agonism", "stage": "Phase 2",
        "therapeutic_potential": "Could ease social deficits."})";
const char* const OVERVIEW = "Most trials test repurposed\nhormones in small Phase 2 studies.";

std::string token_of(const char* page) {
  return *testing::fixture_json(page)["nextPageToken"].get_ptr<const std::string*>();
}

// The registry as the two captured pages show it: a topic search pages by token (a third page
// has no studies), a condition search finds the first page, a sponsor search finds nothing.
CannedResponse registry(const RecordedRequest& request) {
  if (!request.param("query.term").empty()) {
    const std::string token = request.param("pageToken");
    if (token.empty()) return ok(fixture(PAGE1));
    if (token == token_of(PAGE1)) return ok(fixture(PAGE2));
    return ok(fixture(testing::NO_STUDIES));
  }
  if (request.param("query.cond") == TOPIC) return ok(fixture(testing::PHELAN));
  return ok(fixture(testing::NO_STUDIES));
}

struct ToolFixture {
  explicit ToolFixture(Strings installed = {"llama3:latest"}) : model(server, std::move(installed)), tc(server.base()) {
    server.on(testing::STUDIES_PATH, registry);
    server.on(testing::MESH_PATH, ok("[]"));
    model.answer_when("biomedical research analyst", SNAPSHOT).answer_when("You are a research analyst.", OVERVIEW);
    folders.state_dir = tmp / ".agent_state/trials";
    folders.reports_dir = tmp.path();
  }

  int run(const Strings& args, const std::string& input = "") {
    tc.stream.str("");
    std::istringstream in(input);
    return trials_tool::run_trials_tool(args, *tc.ctx, in, err, folders);
  }
  bool printed(const std::string& line) const {
    auto lines = tc.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string saved_date() const { return string_member(load_state(folders.state_dir, TOPIC), "last_run_to_date"); }
  std::string report(const std::string& date) const {
    return tmp / ("ClinicalTrials_Report_phelan_mcdermid_syndrome_" + date + ".docx");
  }
  std::vector<RecordedRequest> topic_searches() const {
    std::vector<RecordedRequest> found;
    for (const auto& request : server.requests_to(testing::STUDIES_PATH))
      if (!request.param("query.term").empty()) found.push_back(request);
    return found;
  }
  Strings processed() const {
    Strings titles;
    for (const auto& line : tc.lines())
      if (line.rfind("  processed: ", 0) == 0) titles.push_back(line.substr(13));
    return titles;
  }

  LoopbackServer server;
  FakeOllama model;
  testing::TempFolder tmp;
  testing::TestContext tc;
  trials_tool::ToolFolders folders;
  std::ostringstream err;
};

const Strings TOPIC_ARGS = {"--topic", TOPIC, "--context", ""};

TEST(TopicReport, FirstRunReadsEveryPageThenTheSecondPagesThroughWhatWasPostedSince) {
  ToolFixture f;
  f.tc.clock = testing::FixedClock(2025, 6, 1);
  ASSERT_EQ(f.run(TOPIC_ARGS), 0) << f.err.str() << f.tc.printed();
  EXPECT_TRUE(f.printed("First run for this topic -- doing a full search (no date-window filter)."));
  EXPECT_TRUE(f.printed("Searching ClinicalTrials.gov for: ['Phelan-McDermid Syndrome']"));
  auto searches = f.topic_searches();
  ASSERT_EQ(searches.size(), 3u) << "two pages joined by their token, then a page without studies";
  EXPECT_EQ(searches[0].params,
            (std::vector<std::pair<std::string, std::string>>{
                {"query.term", "\"Phelan-McDermid Syndrome\""}, {"countTotal", "true"}, {"pageSize", "20"}}));
  EXPECT_EQ(searches[1].params,
            (std::vector<std::pair<std::string, std::string>>{
                {"query.term", "\"Phelan-McDermid Syndrome\""}, {"pageSize", "15"}, {"pageToken", token_of(PAGE1)}}));
  EXPECT_TRUE(f.printed("Found 10 trials. Enriching with sponsor-history/related-trial/translational data..."));
  EXPECT_TRUE(f.printed("  Trials found: 10 listed; the registry reported 21"));
  EXPECT_EQ(f.processed().size(), 10u);
  EXPECT_TRUE(f.printed("  generating executive overview with local model..."));
  const std::string first_report = f.report("2025-06-01");
  EXPECT_EQ(f.tc.lines().back(), "Report saved to: " + first_report);
  EXPECT_TRUE(fs::exists(first_report));
  EXPECT_EQ(f.saved_date(), "2025-06-01");
  // Ten snapshots and one overview, all of the run's model.
  auto bodies = f.model.bodies();
  ASSERT_EQ(bodies.size(), 11u);
  for (const auto& body : bodies) EXPECT_EQ(body["model"], "llama3");

  f.server.clear_requests();
  f.tc.clock = testing::FixedClock(2026, 3, 31);
  ASSERT_EQ(f.run(TOPIC_ARGS), 0) << f.err.str() << f.tc.printed();
  EXPECT_TRUE(f.printed("Incremental run: showing results since your last run (2025-06-01)."));
  searches = f.topic_searches();
  ASSERT_EQ(searches.size(), 3u) << "two pages joined by their token, then a page without studies";
  EXPECT_EQ(searches[0].params,
            (std::vector<std::pair<std::string, std::string>>{
                {"query.term", "\"Phelan-McDermid Syndrome\""}, {"countTotal", "true"}, {"pageSize", "50"}}));
  EXPECT_EQ(searches[1].param("pageToken"), token_of(PAGE1));
  EXPECT_EQ(searches[2].param("pageToken"), token_of(PAGE2));
  // Only the trials first posted on or after 2025-06-01, in the order the pages list them (titles
  // printed to 70 characters).
  EXPECT_EQ(f.processed(), (Strings{"Multicenter Study of Patients With SHANK3 Mutations: Identification of",
                                    "RB001 Gene Therapy Study in Children With SHANK3-related Phelan-McDerm",
                                    "A Study of NNZ-2591 in Pediatric Participants With Phelan-McDermid Syn"}));
  EXPECT_TRUE(fs::exists(f.report("2026-03-31")));
  EXPECT_EQ(f.saved_date(), "2026-03-31");
}

TEST(TopicReport, PeriodWeekKeepsTrialsFirstPostedThatWeekAndStopsWhenEnoughAreFound) {
  ToolFixture f;
  f.tc.clock = testing::FixedClock(2025, 12, 15);
  Strings args = TOPIC_ARGS;
  args.insert(args.end(), {"--period", "week"});
  ASSERT_EQ(f.run(args), 0) << f.err.str();
  EXPECT_EQ(f.processed(), (Strings{"A Study of NNZ-2591 in Pediatric Participants With Phelan-McDermid Syn"}));
  EXPECT_EQ(f.topic_searches().size(), 3u);
  EXPECT_EQ(f.saved_date(), "2025-12-15");

  // With room for one trial, the first one found ends the paging.
  f.server.clear_requests();
  f.tc.clock = testing::FixedClock(2025, 8, 15);
  args = TOPIC_ARGS;
  args.insert(args.end(), {"--period", "month", "--limit", "1"});
  ASSERT_EQ(f.run(args), 0) << f.err.str();
  EXPECT_EQ(f.processed().size(), 1u);
  EXPECT_EQ(f.topic_searches().size(), 1u);
}

// Pages as the registry sends them: the count on the first page only, each page's token leading
// to the next, the last page without one.
TEST(TopicReport, ListsEveryTrialOfEveryPageAndSaysHowThatComparesWithTheRegistrysCount) {
  const char* const PAGE1_OF_14 =
      "ctgov/studies_search_cond_phelan_mcdermid_fields_pagesize5_page1_totalcount14_edited.json";
  const char* const REAL_PAGE2 = "ctgov/studies_search_cond_phelan_mcdermid_fields_pagesize5_page2_pagetoken.json";
  struct Case {
    const char* name;
    const char* first_page;
    const char* third_page;
    Strings extra_args;
    size_t listed;
    size_t requests;
    std::string found;
  } cases[] = {
      {"three pages read to the end", PAGE1_OF_14, testing::ELIVALDOGENE, {}, 14, 3, "14 trials"},
      {"--limit stops the paging", testing::PHELAN, testing::ELIVALDOGENE, {"--limit", "7"}, 7, 2, "7 of 21"},
      {"the pages end before the registry's count",
       testing::PHELAN,
       testing::NO_STUDIES,
       {},
       10,
       3,
       "10 listed; the registry reported 21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f({"llama3:latest", "qwen3:4b"});
    const std::string first = fixture(c.first_page), second = fixture(REAL_PAGE2), third = fixture(c.third_page);
    const std::string token1 = testing::fixture_json(c.first_page)["nextPageToken"];
    const std::string token2 = testing::fixture_json(REAL_PAGE2)["nextPageToken"];
    f.server.on(testing::STUDIES_PATH, [&](const RecordedRequest& request) {
      if (request.param("query.term").empty()) return ok(fixture(testing::NO_STUDIES));
      const std::string token = request.param("pageToken");
      return ok(token.empty() ? first : token == token1 ? second : token == token2 ? third : "{}");
    });
    // The model the run was told to use (SOLVANE_OLLAMA_MODEL) is installed.
    f.tc.ctx->ollama_model = "qwen3:4b";
    Strings args = TOPIC_ARGS;
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    args.insert(args.end(), {"--out", f.tmp / "report.docx"});
    ASSERT_EQ(f.run(args), 0) << f.err.str() << f.tc.printed();
    EXPECT_EQ(f.topic_searches().size(), c.requests);

    testing::DocxReadBack r = testing::read_docx(f.tmp / "report.docx");
    EXPECT_TRUE(r.has("Trials found: " + c.found)) << r.xml.substr(0, 3000);
    EXPECT_TRUE(r.has("Total trials: " + std::to_string(c.listed)));
    // The overview table: a header row and one row per trial, each trial once.
    ASSERT_FALSE(r.tables.empty());
    const auto& table = r.tables.front();
    ASSERT_EQ(table.size(), c.listed + 1);
    EXPECT_EQ(table[0].front(), "NCT number");
    std::set<std::string> ids;
    for (size_t row = 1; row < table.size(); ++row) ids.insert(table[row].front());
    EXPECT_EQ(ids.size(), c.listed);
    // The Overview is labelled as the named model's writing, where it stands and in the notes.
    EXPECT_TRUE(r.mentions("AI-generated by the local model 'qwen3:4b'"));
    EXPECT_TRUE(r.mentions("The Overview in the Executive Summary is AI-generated by the local model 'qwen3:4b'"));
    EXPECT_TRUE(r.has("Local model: 'qwen3:4b'"));
    for (const auto& body : f.model.bodies()) EXPECT_EQ(body["model"], "qwen3:4b");
    EXPECT_OOXML_VALID(r.path);
  }
}

TEST(TopicReport, OnlyTheFirstTrialsAreEnrichedAndTheReportSaysSo) {
  ToolFixture f;
  // One page of 25 studies: the captured first study under 25 identifiers.
  Json page = testing::fixture_json(testing::PHELAN);
  Json study = page["studies"][0];
  page["studies"] = Json::array();
  for (int i = 0; i < 25; ++i) {
    study["protocolSection"]["identificationModule"]["nctId"] = "NCT900000" + std::to_string(10 + i);
    page["studies"].push_back(study);
  }
  page["totalCount"] = 25;
  page.erase("nextPageToken");
  f.server.on(testing::STUDIES_PATH, [&](const RecordedRequest& request) {
    return ok(request.param("query.term").empty() ? fixture(testing::NO_STUDIES) : page.dump());
  });
  Strings args = TOPIC_ARGS;
  args.insert(args.end(), {"--limit", "30", "--out", f.tmp / "report.docx"});
  ASSERT_EQ(f.run(args), 0) << f.err.str();
  EXPECT_TRUE(f.printed("  Trials found: 25 trials"));
  EXPECT_EQ(f.processed().size(), 20u);
  EXPECT_TRUE(f.printed("  the first 20 of 25 trials enriched; the others keep their registry facts only"));
  EXPECT_EQ(f.model.bodies().size(), 21u) << "twenty snapshots and the overview";
  EXPECT_EQ(f.server.requests_to(testing::STUDIES_PATH).size(), 1u + 2 * 20) << "the page, then two per enriched trial";

  testing::DocxReadBack r = testing::read_docx(f.tmp / "report.docx");
  EXPECT_TRUE(
      r.has("Enriched: the first 20 of 25 trials (sponsor's other trials, related trials, snapshot); the "
            "others show their registry facts only"));
  EXPECT_EQ(r.tables.at(0).size(), 26u);
  EXPECT_TRUE(
      r.has("Mechanism of Action (MOA): Not available (not enriched -- only the first 20 trials of a report "
            "are looked up and read by the model)"));
}

TEST(TopicReport, EveryPhraseFailingIsAFailedSearchThatLeavesNoStateAndNoReport) {
  ToolFixture f;
  // MeSH adds a second phrase; the registry refuses both, each with its own body.
  f.server.on(testing::MESH_PATH, ok(R"([{"label":"Chromosome 22q13 Deletion"}])"));
  f.server.on(testing::STUDIES_PATH, [](const RecordedRequest& request) {
    return CannedResponse{503,
                          request.param("query.term").find("22q13") != std::string::npos ? "second\nline" : "first"};
  });
  EXPECT_EQ(f.run(TOPIC_ARGS), 1);
  auto lines = f.tc.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("ClinicalTrials.gov search failed: HTTP 503", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("-- response: second line"), std::string::npos) << "the last error, on one line";
  EXPECT_FALSE(fs::exists(f.folders.state_dir));
  EXPECT_TRUE(fs::is_empty(f.tmp.path()));

  // A registry that cannot be reached at all fails the same way, and is asked only once.
  ToolFixture refused;
  refused.server.on(testing::MESH_PATH, ok(R"([{"label":"Chromosome 22q13 Deletion"}])"));
  refused.tc.ctx->bases.ctgov = testing::refusing_base();
  EXPECT_EQ(refused.run(TOPIC_ARGS), 1);
  const auto refused_lines = refused.tc.lines();
  EXPECT_EQ(refused_lines.back().rfind("ClinicalTrials.gov search failed: skipped: ", 0), 0u) << refused_lines.back();
  EXPECT_NE(refused_lines.back().find(" did not answer earlier in this run"), std::string::npos)
      << refused_lines.back();
  EXPECT_FALSE(fs::exists(refused.folders.state_dir));
}

TEST(TopicReport, NothingFoundIsRememberedAndEndsWithStatusZero) {
  ToolFixture f;
  f.server.on(testing::STUDIES_PATH, ok(fixture(testing::NO_STUDIES)));
  EXPECT_EQ(f.run(TOPIC_ARGS), 0);
  EXPECT_EQ(f.tc.lines().back(), "No matching trials found for this window.");
  EXPECT_EQ(f.saved_date(), "2026-03-31");
  EXPECT_TRUE(f.model.prompts().empty());
}

TEST(TopicReport, AsksForTopicAndContext) {
  ToolFixture f;
  f.model.answer_when("search phrases", "Phelan-McDermid Syndrome\nSHANK3 haploinsufficiency");
  ASSERT_EQ(f.run({}, "  Phelan-McDermid Syndrome  \nSHANK3 gene therapy\n  only children\n\nignored\n"), 0)
      << f.err.str();
  EXPECT_NE(f.tc.printed().find("Enter your topic of interest: "), std::string::npos);
  EXPECT_TRUE(f.printed(
      "Optional: paste extra context about what you're looking for. Press Enter on a blank line when done, or just "
      "press Enter now to skip:"));
  auto prompts = f.model.prompts();
  ASSERT_FALSE(prompts.empty());
  EXPECT_NE(prompts[0].find("\"\"\"SHANK3 gene therapy\n  only children\"\"\""), std::string::npos) << prompts[0];
  EXPECT_TRUE(f.printed("Searching ClinicalTrials.gov for: ['Phelan-McDermid Syndrome', 'SHANK3 haploinsufficiency']"));

  for (const char* input : {"\n", "   \n", ""}) {
    ToolFixture empty;
    EXPECT_EQ(empty.run({"--context", ""}, input), 1);
    EXPECT_EQ(empty.tc.lines().back(), "Enter your topic of interest: No topic entered, exiting.");
    EXPECT_FALSE(fs::exists(empty.folders.state_dir));
    EXPECT_TRUE(empty.server.requests().empty());
  }
}

TEST(TopicReport, FallbackModelAnswersPhrasesSnapshotsAndOverview) {
  ToolFixture f({"mistral:7b", "llama3.2:3b"});
  f.model.answer_when("search phrases", "SHANK3 haploinsufficiency");
  ASSERT_EQ(f.run({"--topic", TOPIC, "--context", "SHANK3", "--limit", "2"}), 0) << f.err.str();
  EXPECT_TRUE(f.printed("[Ollama check] Using 'llama3.2:3b' for this run (requested model was 'llama3')."));
  auto bodies = f.model.bodies();
  ASSERT_EQ(bodies.size(), 4u) << "phrases, two snapshots, overview";
  for (const auto& body : bodies) EXPECT_EQ(body["model"], "llama3.2:3b");
}

TEST(TopicReport, WithoutTheModelNoRequestIsMadeAndTheReportIsStillWritten) {
  ToolFixture f;
  Strings args = TOPIC_ARGS;
  args.push_back("--no-ollama");
  ASSERT_EQ(f.run(args), 0) << f.err.str();
  EXPECT_TRUE(f.server.requests_to("/api/tags").empty());
  EXPECT_TRUE(f.model.prompts().empty());
  EXPECT_TRUE(fs::exists(f.report("2026-03-31")));
}

TEST(TopicReport, OutIsTheWholePathAndAFailedWriteKeepsTheOldState) {
  ToolFixture f;
  Strings args = TOPIC_ARGS;
  args.insert(args.end(), {"--out", f.tmp / "mine.docx", "--no-ollama"});
  ASSERT_EQ(f.run(args), 0) << f.err.str();
  EXPECT_EQ(f.tc.lines().back(), "Report saved to: " + f.tmp / "mine.docx");
  EXPECT_TRUE(fs::exists(f.tmp / "mine.docx"));

  ASSERT_TRUE(save_state(f.folders.state_dir, TOPIC, "2020-01-01").ok());
  args = TOPIC_ARGS;
  args.insert(args.end(), {"--out", f.tmp / "no/such/folder/x.docx", "--no-ollama", "--full"});
  EXPECT_EQ(f.run(args), 1);
  EXPECT_NE(f.err.str().find("torvane-trials: error: "), std::string::npos);
  EXPECT_EQ(f.saved_date(), "2020-01-01");
  EXPECT_EQ(f.tc.printed().find("Report saved to:"), std::string::npos);
}

TEST(TopicReport, StateLivesApartFromTheAgentsInTheDevelopmentLayout) {
  testing::TempFolder program;
  std::ofstream(program / "CMakeCache.txt") << "";
  trials_tool::ToolFolders folders = trials_tool::tool_folders(program.path());
  EXPECT_EQ(folders.state_dir, program / ".agent_state/trials");
  EXPECT_EQ(folders.reports_dir, program.path());
}

}  // namespace
}  // namespace torvane
