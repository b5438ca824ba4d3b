// The run flow driven in-process, with a test renderer in place of the document writers and
// every service address on a closed loopback port (or a loopback server where a test needs answers).
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/run.h"
#include "core/run_state.h"
#include "fakes.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestContext;

std::string closed_base() { return "http://127.0.0.1:" + std::to_string(testing::closed_port()); }

struct RenderCall {
  std::string path;
  Profile profile;
  bool state_existed = false;  // whether a state file was already there when rendering
};

// Without a base of its own, every service is a loopback server that knows no path: openFDA's 404
// is an answer of no matches, so the windowed lookups answer and the run state moves.
struct RunFixture {
  explicit RunFixture(const std::optional<std::string>& base = std::nullopt) : tc(base.value_or(quiet.base())) {
    deps.state_dir = tmp / ".agent_state";
    deps.reports_dir = tmp / "reports";
    fs::create_directory(deps.reports_dir);
    deps.report_types.clear();
    for (const auto& type : REPORT_TYPES()) {
      ReportType copy = type;
      copy.render = [this](Context&, const Profile& profile, const std::string& path) {
        if (fail_render) throw std::runtime_error("disk full");
        calls.push_back({path, profile, fs::exists(deps.state_dir) && !fs::is_empty(deps.state_dir)});
        std::ofstream(path) << "test document";
      };
      deps.report_types.push_back(copy);
    }
  }

  int run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    err.str("");
    return run_torvane(args, *tc.ctx, in, err, deps);
  }

  std::string state(const std::string& slug) const {
    return read_file(deps.state_dir + "/" + slug + ".json").value_or("<none>");
  }

  bool printed(const std::string& line) const {
    auto lines = tc.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  testing::LoopbackServer quiet;
  TempFolder tmp;
  TestContext tc;
  RunDeps deps;
  std::ostringstream err;
  std::vector<RenderCall> calls;
  bool fail_render = false;
};

const std::vector<std::string> GLP1 = {
    "--entity-type", "peptide",   "--molecule", "GLP-1",       "--stage",
    "clinical",      "--context", "",           "--no-ollama", "--no-related-trials"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(ReportRun, NamesTheReportSavesStateAfterItAndEndsWithTheSummary) {
  RunFixture f;
  ASSERT_EQ(f.run(GLP1), 0) << f.err.str();
  const std::string path = f.deps.reports_dir + "/Torvane_Report_glp_1_2026-03-31.docx";
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0].path, path);
  EXPECT_FALSE(f.calls[0].state_existed);
  EXPECT_EQ(read_file(path), "test document");
  EXPECT_EQ(f.state("peptide_glp_1"),
            "{\n  \"last_run_to_date\": \"2026-03-31\",\n  \"searched_terms\": [\n    \"GLP-1\"\n  ]\n}");
  EXPECT_EQ(f.calls[0].profile.intake.context, "");

  // Without a model and with a silent renderer, the run's own lines open and close the output
  // exactly; only the profile builder's progress lies between them.
  auto lines = f.tc.lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 2),
      (std::vector<std::string>{"First run for this topic -- doing a full search (no date-window filter).",
                                "Reporting window (adverse events/recalls only): All available (no date filter)"}));
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end() - 1),
            (std::vector<std::string>{"", "Building Academic/TTO Asset Pre-Screen report...", "",
                                      "Report saved to: " + path}));
  EXPECT_EQ(lines.back().rfind("REGULATORY_SUMMARY_JSON:{\"entity_type\": \"Peptide\", ", 0), 0u) << lines.back();
  EXPECT_EQ(f.err.str(), "");
}

TEST(ReportRun, SearchTermsGivenAreTheRunsTermsAndAreKeptInItsProfile) {
  RunFixture f;
  ASSERT_EQ(f.run(with(GLP1, {"--search-term", "Ozempic", "--search-term=  ", "--search-term=semaglutide"})), 0)
      << f.err.str();
  ASSERT_EQ(f.calls.size(), 1u);
  const std::vector<std::string> chosen = {"Ozempic", "semaglutide"};
  EXPECT_EQ(f.calls[0].profile.intake.search_terms, chosen);
  ASSERT_TRUE(f.calls[0].profile.openfda);
  EXPECT_EQ(f.calls[0].profile.openfda->search_terms, chosen);
  EXPECT_TRUE(f.printed("Querying openFDA for: ['Ozempic', 'semaglutide']"));

  // Only blanks leave the run to build its terms, as without the option.
  RunFixture blank;
  ASSERT_EQ(blank.run(with(GLP1, {"--search-term="})), 0) << blank.err.str();
  EXPECT_TRUE(blank.calls.at(0).profile.intake.search_terms.empty());
  ASSERT_TRUE(blank.calls.at(0).profile.openfda);
  EXPECT_EQ(blank.calls.at(0).profile.openfda->search_terms, std::vector<std::string>{"GLP-1"});
}

TEST(ReportRun, AServiceThatDidNotAnswerIsNotAskedAgainInTheRun) {
  RunFixture f(closed_base());  // every service refuses the connection
  ASSERT_EQ(f.run(GLP1), 0) << f.err.str();
  std::vector<std::string> openfda;
  for (const auto& line : f.tc.lines())
    if (line.rfind("  [openFDA ", 0) == 0) openfda.push_back(line);
  ASSERT_GE(openfda.size(), 2u);
  EXPECT_NE(openfda[0].find("request failed: could not connect"), std::string::npos) << openfda[0];
  for (size_t i = 1; i < openfda.size(); ++i)
    EXPECT_NE(openfda[i].find("request failed: skipped: openFDA did not answer earlier in this run]"),
              std::string::npos)
        << openfda[i];
  // Skipped calls are failed calls: every one is listed.
  ASSERT_EQ(f.calls.size(), 1u);
  ASSERT_TRUE(f.calls[0].profile.openfda && f.calls[0].profile.openfda->failed_queries);
  EXPECT_EQ(f.calls[0].profile.openfda->failed_queries->size(), openfda.size());
  // Each other service still gets its own first try.
  const std::string printed = f.tc.printed();
  EXPECT_NE(
      printed.find("[MyChem.info orphan-drug lookup failed, degrading to manual-check pointer: could not connect"),
      std::string::npos);
  EXPECT_NE(printed.find("[Google News fetch skipped: could not connect"), std::string::npos);
}

TEST(ReportRun, AttachmentsAreMergedIntoTheContextAndTheirNotesPrinted) {
  RunFixture f;
  const std::string notes = f.tmp / "notes.txt";
  std::ofstream(notes) << "Indication: adolescent obesity.\n";
  const std::string missing = f.tmp / "missing.txt";
  std::vector<std::string> args = {
      "--entity-type",  "peptide",   "--molecule",      "GLP-1",       "--stage",
      "clinical",       "--context", " typed context ", "--no-ollama", "--no-related-trials",
      "--context-file", missing,     "--context-file",  notes};
  ASSERT_EQ(f.run(args), 0) << f.err.str();
  EXPECT_EQ(f.calls.at(0).profile.intake.context,
            "typed context\n\n[From attached document \"notes.txt\"]:\nIndication: adolescent obesity.");

  // The merger's own detail line, then every note as "[Attachment] ", all before the window is resolved.
  auto lines = f.tc.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{
                "  [Attachment] Read 'notes.txt' (31 chars extracted, used as-is)",
                "[Attachment] Attached file not found at '" + missing + "' -- ignored; proceeding without it.",
                "[Attachment] Additional context was supplemented from attached file 'notes.txt' (used as-is).",
                "First run for this topic -- doing a full search (no date-window filter).",
            }));
}

TEST(ReportRun, EveryReportTypeHasItsPrefixAndLabel) {
  struct Case {
    const char* key;
    const char* file;
    const char* building;
  } cases[] = {
      {"pre_screen", "Torvane_Report_glp_1_2026-03-31.docx", "Building Academic/TTO Asset Pre-Screen report..."},
      {"asset_valuation_fto", "AssetValuationFTO_Report_glp_1_2026-03-31.docx",
       "Building Asset Valuation & FTO report..."},
      {"competitive_intel", "CompetitiveIntelligence_Report_glp_1_2026-03-31.docx",
       "Building Competitive Intelligence & Pipeline Disruption report..."},
      {"derisking", "DeRisking_DueDiligence_Report_glp_1_2026-03-31.docx",
       "Building De-Risking & IND-Enabling Due Diligence report..."},
  };
  for (const auto& c : cases) {
    RunFixture f;
    ASSERT_EQ(f.run(with(GLP1, {"--report-type", c.key})), 0) << c.key << f.err.str();
    EXPECT_EQ(f.calls.at(0).path, f.deps.reports_dir + "/" + c.file);
    EXPECT_TRUE(f.printed(c.building)) << c.key;
  }
}

TEST(ReportRun, OutIsUsedUnchanged) {
  RunFixture f;
  const fs::path before = fs::current_path();
  fs::current_path(f.tmp.path());
  int status = f.run(with(GLP1, {"--out", "relative.docx"}));
  fs::current_path(before);
  ASSERT_EQ(status, 0) << f.err.str();
  EXPECT_EQ(f.calls.at(0).path, "relative.docx");
  EXPECT_TRUE(fs::exists(f.tmp / "relative.docx"));
  EXPECT_TRUE(f.printed("Report saved to: relative.docx"));
}

TEST(ReportRun, SecondRunOfATopicIsIncremental) {
  RunFixture f;
  ASSERT_EQ(f.run(GLP1), 0);
  // Another spelling of the same topic shares the state file.
  ASSERT_EQ(f.run({"--entity-type", "peptide", "--molecule", "glp 1", "--stage", "preclinical", "--context", "x",
                   "--no-ollama", "--species", "animal"}),
            0);
  EXPECT_TRUE(f.printed("Incremental run: showing results since your last run (2026-03-31)."));
  EXPECT_TRUE(
      f.printed("Reporting window (adverse events/recalls only): 2026-03-31 to 2026-03-31 (new since last run)"));
  EXPECT_TRUE(f.calls.at(1).state_existed);
}

TEST(ReportRun, TheRunStateMovesOnlyWhenTheWindowedLookupsAnswered) {
  RunFixture down(closed_base());
  ASSERT_TRUE(save_state(down.deps.state_dir, "peptide_GLP-1", "2026-01-01", std::vector<std::string>{"GLP-1"}).ok());
  const std::string before = down.state("peptide_glp_1");
  ASSERT_EQ(down.run(GLP1), 0) << down.err.str();
  EXPECT_EQ(down.calls.size(), 1u);
  EXPECT_EQ(down.state("peptide_glp_1"), before);
  EXPECT_TRUE(down.printed(
      "  [Run state not updated: the adverse-event or recall lookups did not answer, so the next run searches this "
      "run's window again]"));

  // The next run with the services back searches from where the last good run ended.
  RunFixture up;
  up.deps.state_dir = down.deps.state_dir;
  ASSERT_EQ(up.run(GLP1), 0) << up.err.str();
  EXPECT_TRUE(
      up.printed("Reporting window (adverse events/recalls only): 2026-01-01 to 2026-03-31 (new since last run)"));
  EXPECT_EQ(up.state("peptide_glp_1"),
            "{\n  \"last_run_to_date\": \"2026-03-31\",\n  \"searched_terms\": [\n    \"GLP-1\"\n  ]\n}");
}

TEST(ReportRun, ATermTheLastRunDidNotSearchGetsTheWholeSpan) {
  struct Case {
    const char* name;
    std::vector<std::string> terms;
    bool whole_span;
  } cases[] = {
      {"the same terms in other letter case", {"glp-1"}, false},
      {"a term added", {"GLP-1", "semaglutide"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    ASSERT_TRUE(save_state(f.deps.state_dir, "peptide_GLP-1", "2026-01-01", std::vector<std::string>{"GLP-1"}).ok());
    std::vector<std::string> args = GLP1;
    for (const auto& term : c.terms) args = with(args, {"--search-term", term});
    ASSERT_EQ(f.run(args), 0) << f.err.str();
    const auto& window = f.calls.at(0).profile.reporting_window;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, c.whole_span ? std::nullopt : std::optional<std::string>("2026-01-01"));
    EXPECT_EQ(f.printed("Search terms your last run did not search: ['semaglutide'] -- doing a full search (no "
                        "date-window filter)."),
              c.whole_span);
    // The window the desktop program reads last is the one searched.
    std::string last_window;
    for (const auto& line : f.tc.lines())
      if (line.rfind("Reporting window", 0) == 0) last_window = line;
    EXPECT_EQ(last_window, c.whole_span
                               ? "Reporting window (adverse events/recalls only): All available (no date filter)"
                               : "Reporting window (adverse events/recalls only): 2026-01-01 to 2026-03-31 "
                                 "(new since last run)");
    EXPECT_EQ(load_state(f.deps.state_dir, "peptide_GLP-1")["searched_terms"], Json(c.terms));
  }
}

TEST(ReportRun, WindowEndIsSaved) {
  RunFixture f;
  ASSERT_EQ(f.run(with(GLP1, {"--period", "month", "--full", "--years-back", "10"})), 0);
  EXPECT_TRUE(f.printed("Reporting window (adverse events/recalls only): All available (no date filter)"));
  ASSERT_EQ(f.run(with(GLP1, {"--period", "month"})), 0);
  EXPECT_TRUE(f.printed("Reporting window (adverse events/recalls only): 2026-03-01 to 2026-03-31 (last month)"));
  EXPECT_EQ(load_state(f.deps.state_dir, "peptide_GLP-1")["last_run_to_date"], "2026-03-31");
}

TEST(ReportRun, UnwritableStateEndsTheRunAfterTheReportAndKeepsTheOldState) {
  RunFixture f;
  ASSERT_TRUE(save_state(f.deps.state_dir, "peptide_GLP-1", "2026-01-01").ok());
  const std::string old_state = f.state("peptide_glp_1");
  // Both a read-only folder and a directory in the temporary file's place, so the save fails
  // whether or not the tests run with root's rights.
  fs::create_directory(f.deps.state_dir + "/peptide_glp_1.json.tmp-" + std::to_string(::getpid()));
  fs::permissions(f.deps.state_dir, fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(f.run(GLP1), 1);
  fs::permissions(f.deps.state_dir, fs::perms::owner_all);
  EXPECT_EQ(f.calls.size(), 1u);
  EXPECT_TRUE(fs::exists(f.calls.at(0).path));
  EXPECT_EQ(f.state("peptide_glp_1"), old_state);
  EXPECT_NE(f.err.str().find("could not save the run state"), std::string::npos) << f.err.str();
  for (const auto& line : f.tc.lines()) {
    EXPECT_NE(line.rfind("Report saved to:", 0), 0u);
    EXPECT_NE(line.rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);
  }
}

TEST(ReportRun, FailedRenderLeavesNoStateAndNoProtocolLines) {
  RunFixture f;
  f.fail_render = true;
  EXPECT_EQ(f.run(GLP1), 1);
  EXPECT_EQ(f.err.str(), "torvane: error: disk full\n");
  EXPECT_EQ(f.state("peptide_glp_1"), "<none>");
  EXPECT_FALSE(f.printed("Report saved to: " + f.deps.reports_dir + "/Torvane_Report_glp_1_2026-03-31.docx"));
  EXPECT_NE(f.tc.lines().back().rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);
}

TEST(ReportRun, SummaryLineIsAsciiJson) {
  RunFixture f;
  ASSERT_EQ(f.run({"--entity-type", "small_molecule", "--molecule", "\u03b1-amanitin \u2014 \U0001F9EA", "--stage",
                   "preclinical", "--context", "", "--no-ollama"}),
            0)
      << f.err.str();
  const std::string line = f.tc.lines().back();
  const std::string prefix = "REGULATORY_SUMMARY_JSON:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u);
  for (unsigned char c : line) EXPECT_LT(c, 0x80) << line;
  auto summary = parse_json(line.substr(prefix.size()));
  ASSERT_TRUE(summary && summary->is_object()) << line;
  ASSERT_TRUE(summary->contains("molecule")) << line;
  EXPECT_EQ((*summary)["molecule"], "\u03b1-amanitin \u2014 \U0001F9EA");
}

TEST(ReportRun, PromptsForWhatTheCommandLineLeftOut) {
  RunFixture f;
  // Entity type (one wrong answer first), molecule, stage, then two lines of context.
  ASSERT_EQ(f.run({"--no-ollama", "--molecule", "   "},
                  "antibody\nNatural Product\n  Curcumin \nClinical\nturmeric\n  root\n\n"),
            0)
      << f.err.str();
  ASSERT_EQ(f.calls.size(), 1u);
  const Intake& intake = f.calls[0].profile.intake;
  EXPECT_EQ(intake.entity_type, "natural_product");
  EXPECT_EQ(intake.molecule, "Curcumin");
  EXPECT_EQ(intake.stage, "clinical");
  EXPECT_EQ(intake.context, "turmeric\n  root");
  EXPECT_EQ(f.calls[0].path, f.deps.reports_dir + "/Torvane_Report_curcumin_2026-03-31.docx");
  EXPECT_NE(f.tc.printed().find("  Please enter one of: small_molecule, peptide, natural_product, "
                                "biologic_gene_cell_therapy\n"),
            std::string::npos);
}

TEST(ReportRun, EndOfInputAndEmptyMolecule) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool diagnostic;  // on standard error
    bool no_molecule_line;
  } cases[] = {
      {"no terminal at the entity prompt", {"--no-ollama"}, "", true, false},
      {"no terminal at the molecule prompt", {"--entity-type", "peptide", "--molecule", ""}, "", true, false},
      {"empty molecule answer", {"--entity-type", "peptide"}, " \n", false, true},
      {"no terminal at the stage prompt", {"--entity-type", "peptide", "--molecule", "x"}, "", true, false},
  };
  for (const auto& c : cases) {
    RunFixture f;
    EXPECT_EQ(f.run(c.args, c.input), 1) << c.name;
    EXPECT_EQ(!f.err.str().empty(), c.diagnostic) << c.name << ": " << f.err.str();
    // After a prompt the line follows the prompt's text (the user's Enter ends that line on a terminal).
    EXPECT_EQ(f.tc.printed().find("No molecule/target entered, exiting.\n") != std::string::npos, c.no_molecule_line)
        << c.name;
    EXPECT_TRUE(f.calls.empty()) << c.name;
    EXPECT_FALSE(fs::exists(f.deps.state_dir)) << c.name;
  }
}

// A plan or deck that cannot be saved costs only itself: the run says so, still prints the summary
// of the report it saved, and ends with status 1.
TEST(ReportRun, ADocumentThatCannotBeSavedIsReportedAndTheSummaryStillPrinted) {
  struct Case {
    const char* name;
    bool plan_fails, deck_fails;
  };
  for (const Case& c : {Case{"plan", true, false}, Case{"deck", false, true}, Case{"both", true, true}}) {
    RunFixture f;
    f.deps.plan.generate_plan = [](Context&, const Profile&, const std::optional<std::string>&, bool) {
      return Json{{"available", false}};
    };
    f.deps.plan.write_plan_docx = [&](Context&, const Profile&, const std::optional<std::string>&, const Json&,
                                      const std::string&) {
      if (c.plan_fails) throw std::runtime_error("cannot write plan.tmp:\nNo space left on device");
    };
    f.deps.plan.write_deck_pptx = [&](Context&, const Profile&, const std::optional<std::string>&, const Json&,
                                      const std::string&) {
      if (c.deck_fails) throw std::runtime_error("cannot replace deck: Is a directory");
      return true;
    };
    ASSERT_EQ(f.run(with(GLP1, {"--generate-plan"})), 1) << c.name;
    const std::string plan = f.deps.reports_dir + "/ProductDevelopmentPlan_glp_1_2026-03-31.docx";
    const std::string deck = f.deps.reports_dir + "/InvestorDeck_DRAFT_glp_1_2026-03-31.pptx";
    auto lines = f.tc.lines();
    auto saved = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.starts_with("Report saved to: "); });
    ASSERT_NE(saved, lines.end()) << c.name;
    std::vector<std::string> tail(saved + 1, lines.end() - 1);
    std::vector<std::string> expected = {"", "Building Product Development Plan..."};
    expected.push_back(c.plan_fails ? "  [Could not save the Product Development Plan (" + plan +
                                          "): cannot write plan.tmp: No space left on device]"
                                    : "Product Development Plan saved to: " + plan);
    expected.push_back("Building draft Investor Deck...");
    expected.push_back(c.deck_fails ? "  [Could not save the draft Investor Deck (" + deck +
                                          "): cannot replace deck: Is a directory]"
                                    : "Investor Deck draft saved to: " + deck);
    EXPECT_EQ(tail, expected) << c.name;
    EXPECT_EQ(lines.back().rfind("REGULATORY_SUMMARY_JSON:", 0), 0u) << c.name;
    EXPECT_EQ(f.calls.size(), 1u) << c.name;
    EXPECT_NE(f.state("peptide_glp_1"), "<none>") << c.name;
    EXPECT_EQ(f.err.str(), "") << c.name;
  }
}

// The plan and deck go where the report goes: the reports folder, or --out's folder when given.
TEST(ReportRun, GeneratePlanWritesPlanAndDeckBesideTheReport) {
  struct Case {
    const char* name;
    bool with_out, deck_written;
  };
  for (const Case& c :
       {Case{"reports folder", false, true}, Case{"beside --out", true, true}, Case{"no deck", false, false}}) {
    RunFixture f;
    std::vector<std::string> written;
    f.deps.plan.generate_plan = [](Context&, const Profile&, const std::optional<std::string>& moa, bool use_ollama) {
      return Json{{"available", use_ollama}, {"moa", moa ? Json(*moa) : Json(nullptr)}};
    };
    f.deps.plan.write_plan_docx = [&](Context&, const Profile&, const std::optional<std::string>& moa, const Json& plan,
                                      const std::string& path) {
      EXPECT_FALSE(moa);
      EXPECT_EQ(plan["available"], false);
      written.push_back(path);
    };
    f.deps.plan.write_deck_pptx = [&](Context&, const Profile&, const std::optional<std::string>&, const Json&,
                                      const std::string& path) {
      written.push_back(path);
      return c.deck_written;
    };
    const std::string folder = c.with_out ? f.tmp / "elsewhere" : f.deps.reports_dir;
    const std::string report =
        c.with_out ? folder + "/given name.docx" : folder + "/Torvane_Report_glp_1_2026-03-31.docx";
    ASSERT_EQ(f.run(c.with_out ? with(GLP1, {"--generate-plan", "--out", report}) : with(GLP1, {"--generate-plan"})), 0)
        << c.name << f.err.str();
    const std::string plan = folder + "/ProductDevelopmentPlan_glp_1_2026-03-31.docx";
    const std::string deck = folder + "/InvestorDeck_DRAFT_glp_1_2026-03-31.pptx";
    EXPECT_EQ(written, (std::vector<std::string>{plan, deck})) << c.name;
    auto lines = f.tc.lines();
    auto saved = std::find(lines.begin(), lines.end(), "Report saved to: " + report);
    ASSERT_NE(saved, lines.end()) << c.name;
    std::vector<std::string> tail(saved + 1, lines.end() - 1);
    std::vector<std::string> expected = {"", "Building Product Development Plan...",
                                         "Product Development Plan saved to: " + plan,
                                         "Building draft Investor Deck..."};
    if (c.deck_written) expected.push_back("Investor Deck draft saved to: " + deck);
    EXPECT_EQ(tail, expected) << c.name;
  }
}

// A generated name already taken gets " (2)", " (3)": a second run of the day keeps the first
// report, plan and deck. A path given with --out is written as given.
TEST(ReportRun, ASecondRunOfTheDayKeepsTheFirstDocuments) {
  RunFixture f;
  f.deps.plan.generate_plan = [](Context&, const Profile&, const std::optional<std::string>&, bool) {
    return Json::object();
  };
  f.deps.plan.write_plan_docx = [](Context&, const Profile&, const std::optional<std::string>&, const Json&,
                                   const std::string& path) { std::ofstream(path) << "plan"; };
  f.deps.plan.write_deck_pptx = [](Context&, const Profile&, const std::optional<std::string>&, const Json&,
                                   const std::string& path) {
    std::ofstream(path) << "deck";
    return true;
  };
  for (int run = 0; run < 3; ++run) ASSERT_EQ(f.run(with(GLP1, {"--generate-plan"})), 0) << f.err.str();
  const std::string& dir = f.deps.reports_dir;
  for (const char* name : {"Torvane_Report_glp_1_2026-03-31", "ProductDevelopmentPlan_glp_1_2026-03-31"})
    for (const char* suffix : {"", " (2)", " (3)"}) {
      const std::string path = dir + "/" + name + suffix + ".docx";
      EXPECT_TRUE(fs::exists(path)) << path;
    }
  for (const char* suffix : {"", " (2)", " (3)"}) {
    const std::string deck = dir + "/InvestorDeck_DRAFT_glp_1_2026-03-31" + suffix + ".pptx";
    EXPECT_TRUE(fs::exists(deck)) << deck;
  }
  // The printed paths are the ones written, the last run's being the third of each.
  EXPECT_TRUE(f.printed("Report saved to: " + dir + "/Torvane_Report_glp_1_2026-03-31 (3).docx"));
  EXPECT_TRUE(
      f.printed("Product Development Plan saved to: " + dir + "/ProductDevelopmentPlan_glp_1_2026-03-31 (3).docx"));
  EXPECT_TRUE(f.printed("Investor Deck draft saved to: " + dir + "/InvestorDeck_DRAFT_glp_1_2026-03-31 (3).pptx"));

  const std::string given = f.tmp / "mine.docx";
  ASSERT_EQ(f.run(with(GLP1, {"--out", given})), 0);
  ASSERT_EQ(f.run(with(GLP1, {"--out", given})), 0);
  EXPECT_FALSE(fs::exists(f.tmp / "mine (2).docx"));
  EXPECT_EQ(f.calls.back().path, given);
}

// --out into a folder that does not exist yet creates it; a place that cannot be written ends
// the run before any question to any service.
TEST(ReportRun, OutIsCheckedAndItsFolderCreatedBeforeAnyOutsideCall) {
  testing::LoopbackServer server;
  RunFixture f(server.base());
  std::ofstream(f.tmp / "a file") << "x";
  fs::create_directory(f.tmp / "a folder.docx");
  struct Case {
    std::string name, out, reason;
  } cases[] = {
      {"a regular file on the way", f.tmp / "a file/sub/report.docx",
       "cannot create the folder " + f.tmp / "a file/sub"},
      {"a folder in the place", f.tmp / "a folder.docx", "it is a folder"},
  };
  // Without --no-ollama the model check would be the first outside call.
  const std::vector<std::string> intake = {"--entity-type", "peptide",  "--molecule", "GLP-1",
                                           "--stage",       "clinical", "--context",  ""};
  for (const auto& c : cases) {
    f.tc.stream.str("");
    EXPECT_EQ(f.run(with(intake, {"--out", c.out})), 1) << c.name;
    auto lines = f.tc.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name << f.tc.printed();
    EXPECT_EQ(lines[0].rfind("Cannot write the report to " + c.out + ": " + c.reason, 0), 0u) << lines[0];
    EXPECT_TRUE(server.requests().empty()) << c.name;
    EXPECT_TRUE(f.calls.empty()) << c.name;
    EXPECT_FALSE(fs::exists(f.deps.state_dir)) << c.name;
  }

  const std::string nested = f.tmp / "new/deeper/report.docx";
  ASSERT_EQ(f.run(with(GLP1, {"--out", nested})), 0) << f.err.str();
  EXPECT_EQ(read_file(nested), "test document");
  EXPECT_EQ(std::distance(fs::directory_iterator(f.tmp / "new/deeper"), fs::directory_iterator()), 1);
}

TEST(ReportRun, FallbackModelIsAnnouncedAndUsed) {
  testing::LoopbackServer server;
  server.on("/api/tags", testing::CannedResponse{200, testing::fixture("ollama/api_tags_37_models.json")});
  RunFixture f(server.base());
  ASSERT_EQ(f.run({"--entity-type", "peptide", "--molecule", "GLP-1", "--stage", "clinical", "--context", "",
                   "--no-related-trials"}),
            0)
      << f.err.str();
  EXPECT_TRUE(
      f.printed("[Ollama check] Using 'llama3.1:8b-instruct-q4_1' for this run (requested model was 'llama3')."));
  EXPECT_EQ(f.tc.ctx->ollama_model, "llama3.1:8b-instruct-q4_1");
}

TEST(IntakePreview, PrintsTheEnvelopeAndWritesNoState) {
  testing::LoopbackServer server;
  server.on("/api/tags", testing::CannedResponse{200, testing::fixture("ollama/api_tags_37_models.json")});
  RunFixture f(server.base());
  // Prompted options are ignored: no prompt is shown even though nothing else is given.
  ASSERT_EQ(f.run({"--intake-only", "--freetext", "GLP-1 agonist peptide \u2014 preclinical"}), 0) << f.err.str();
  EXPECT_EQ(f.tc.ctx->ollama_model, "llama3.1:8b-instruct-q4_1");
  const std::string printed = f.tc.printed();
  EXPECT_EQ(printed.find("Using '"), std::string::npos);
  EXPECT_EQ(printed.find("Entity type ["), std::string::npos);
  const std::string line = f.tc.lines().back();
  const std::string prefix = "INTAKE_ANALYSIS_JSON:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u);
  for (unsigned char c : line) EXPECT_LT(c, 0x80);
  auto envelope = parse_json(line.substr(prefix.size()));
  ASSERT_TRUE(envelope);
  std::vector<std::string> keys;
  for (auto it = envelope->begin(); it != envelope->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"parsed", "keywords_preview", "keywords_note"}));
  EXPECT_TRUE((*envelope)["keywords_preview"].is_null());
  EXPECT_TRUE((*envelope)["keywords_note"].is_null());
  EXPECT_TRUE(f.calls.empty());
  EXPECT_FALSE(fs::exists(f.deps.state_dir));
}

TEST(Torvane, UsageErrorStopsBeforeAnything) {
  RunFixture f;
  EXPECT_EQ(f.run({"--entity-type", "Peptide", "--molecule", "x"}), 2);
  EXPECT_EQ(f.tc.printed(), "");
  EXPECT_NE(f.err.str().find("invalid choice: 'Peptide'"), std::string::npos);
}

}  // namespace
}  // namespace torvane
