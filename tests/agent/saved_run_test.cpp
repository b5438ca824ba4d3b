// Rendering from a saved run: the real renderers, a loopback server standing for every service, and
// a fixed clock, so a document rendered later is compared byte for byte with the run's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "agent/run.h"
#include "agent/saved_run.h"
#include "documents/renderers.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/files.h"
#include "platform/ooxml/docx.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The registered sign in the molecule is the non-ASCII input; in file names "semaglutide
// (Ozempic®)" comes out as semaglutide_ozempic. --moa is kept in the saved run, and the plan test
// expects it back from there when no other is given.
const std::vector<std::string> SEMAGLUTIDE = {"--entity-type", "peptide",  "--molecule", "semaglutide (Ozempic\u00ae)",
                                              "--stage",       "clinical", "--context",  "Once-weekly GLP-1 analogue",
                                              "--no-ollama",   "--full",   "--moa",      "GLP-1 receptor agonist"};

// Takes args by value, so appending leaves the shared SEMAGLUTIDE list unchanged. The extra
// arguments go last, after those already there.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One world per test: run() drives the whole program against the loopback server, and after(),
// reports() and the server's request log show what came of it. Output streams are cleared before
// each run, while the server's log and the folders keep growing, so tests note a count or listing
// first and compare with it later.
struct Fixture {
  Fixture() : tc(server.base()) {
    // A few real answers, so the saved profile holds numbers, dates and non-ASCII text.
    server.on(
        "/drug/drugsfda.json",
        testing::CannedResponse{200, testing::fixture("openfda/drugsfda_search_generic_semaglutide_limit2.json")});
    server.on("/drug/label.json",
              testing::CannedResponse{200, testing::fixture("openfda/drug_label_boxed_warning_handwritten.json")});
    server.on("/drug/enforcement.json",
              testing::CannedResponse{200, testing::fixture("openfda/drug_enforcement_search_handwritten.json")});
    deps.state_dir = tmp / ".agent_state";
    deps.reports_dir = tmp / "reports";
    // reports() iterates this folder and would throw if it were absent, so it is made here. The
    // state folder is left for the run to create.
    fs::create_directory(deps.reports_dir);
  }

  // Clears both output streams first, so anything needed from an earlier run must be copied out
  // with after() before the next call. Returns the program's exit code.
  int run(const std::vector<std::string>& args) {
    tc.stream.str("");
    err.str("");
    // An empty input stream: a read from it meets end of input at once, so a test cannot hang
    // waiting for an answer.
    std::istringstream in;
    return run_torvane(args, *tc.ctx, in, err, deps);
  }

  /// What follows `prefix` on the printed line starting with it ("" when none does).
  std::string after(const std::string& prefix) const {
    // The first matching line wins. rfind with position 0 can match only at the start of the line,
    // so a prefix further along does not count.
    for (const auto& line : tc.lines())
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "";
  }

  // Directory iteration has no fixed order, so the names are sorted to let a test compare them
  // with a literal list or with an earlier listing.
  std::vector<std::string> reports() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(deps.reports_dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before tc: members are built in declaration order, and tc's initialiser
  // asks the server for its base address.
  testing::LoopbackServer server;
  TempFolder tmp;
  testing::TestContext tc;
  // Passed to each run, so a test can redirect folders or replace a step here, as the plan test
  // does with plan.generate_plan.
  RunDeps deps;
  std::ostringstream err;
};

// Every part alike but the package properties, which record when the file itself was written.
void expect_same_package(const std::string& expected, const std::string& actual) {
  // The expected package supplies the list of parts to walk. An ASSERT here leaves only this
  // helper; the calling test carries on.
  const auto parts = ooxml::read_package_part_names(expected);
  // Without this, an expected file with no readable parts would give an empty loop and compare
  // nothing.
  ASSERT_FALSE(parts.empty()) << expected;
  // The loop below visits only the expected package's parts, so a part found only in the actual
  // package is caught here.
  EXPECT_EQ(ooxml::read_package_part_names(actual), parts);
  for (const auto& part : parts)
    if (part != "docProps/core.xml") {
      EXPECT_EQ(ooxml::read_package_part(actual, part), ooxml::read_package_part(expected, part)) << part;
    }
}

// Runs each report type normally, then renders each type again from one saved run, that of
// pre_screen. One run's saved data must therefore be enough for all the types, whichever type it
// was made for.
TEST(FromRun, EveryReportTypeIsTheDocumentTheRunWroteWithoutAnyRequest) {
  Fixture f;
  std::map<std::string, std::string> written;  // report type -> the normal run's report
  std::string summary;
  for (const auto& type : REPORT_TYPES()) {
    ASSERT_EQ(f.run(with(SEMAGLUTIDE, {"--report-type", type.key})), 0) << f.err.str() << f.tc.printed();
    written[type.key] = f.after("Report saved to: ");
    // Overwritten on each pass, so the last type's summary remains. The renderings below are all
    // compared with it, which requires the summary not to depend on the report type.
    summary = f.after("REGULATORY_SUMMARY_JSON:");
  }
  const std::string first = written["pre_screen"];
  EXPECT_EQ(first, f.deps.reports_dir + "/Torvane_Report_semaglutide_ozempic_2026-03-31.docx");
  // Each run kept its saved run in the state folder, named by topic and the report's path.
  size_t saved_runs = 0;
  // Each run wrote a different report path, so none replaced another's saved run. The equality
  // below also needs the number of report types to stay within SAVED_RUNS_PER_TOPIC, since older
  // runs of a topic are dropped past that.
  for (const auto& entry : fs::directory_iterator(saved_runs_dir(f.deps.state_dir))) {
    EXPECT_EQ(entry.path().filename().string().rfind("peptide_semaglutide_ozempic-", 0), 0u) << entry.path();
    ++saved_runs;
  }
  EXPECT_EQ(saved_runs, REPORT_TYPES().size());

  // The server's log is never cleared between runs, so an unchanged size at the end shows that no
  // rendering asked any service.
  const size_t requests = f.server.requests().size();
  std::string checked;
  for (const auto& type : REPORT_TYPES()) {
    ASSERT_EQ(f.run({"--from-run", first, "--report-type", type.key}), 0) << type.key << f.err.str();
    // The normal run already holds the plain name for this type, so the rendering gets " (2)". The
    // directory is cut from first up to and including its last slash.
    const std::string path = f.after("Report saved to: ");
    // Named as a normal run names it; the run's own report keeps its name.
    EXPECT_EQ(path, first.substr(0, first.rfind('/') + 1) + type.prefix + "_semaglutide_ozempic_2026-03-31 (2).docx");
    // Compared with the normal run's document of the same type, not with first, which is the
    // pre_screen one.
    expect_same_package(written[type.key], path);
    EXPECT_EQ(f.after("REGULATORY_SUMMARY_JSON:"), summary);
    EXPECT_EQ(f.tc.lines().back().rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);
    EXPECT_TRUE(f.after("Building ").starts_with(type.label));
    // The names contain spaces, as in "2026-03-31 (2).docx", so each path is quoted in the list
    // handed to the checker.
    checked += " '" + path + "'";
  }
  EXPECT_EQ(f.server.requests().size(), requests);
  EXPECT_EQ(f.err.str(), "");
  EXPECT_OOXML_VALID(checked);

  // A rendered report finds the saved run too, and so does the saved-run file itself.
  ASSERT_EQ(f.run({"--from-run",
                   f.deps.reports_dir + "/../reports/AssetValuationFTO_Report_semaglutide_ozempic_2026-03-31 (2).docx",
                   "--report-type", "derisking"}),
            0)
      << f.tc.printed();
  // The program prints the saved-run file it resolved the report to; this takes that path to pass
  // it to --from-run directly.
  const std::string saved_file = f.after("Rendering from the run of 2026-03-31 saved in ");
  // With no --report-type, the document expected back is the pre_screen one.
  ASSERT_EQ(f.run({"--from-run", saved_file}), 0) << f.tc.printed();
  expect_same_package(first, f.after("Report saved to: "));
  EXPECT_EQ(f.server.requests().size(), requests);
}

// --generate-plan alone writes the plan and deck only; the saved run's --moa is used unless
// another is given, and only the plan's own model step may ask anything.
TEST(FromRun, GeneratePlanAloneWritesOnlyThePlanAndTheDeck) {
  Fixture f;
  ASSERT_EQ(f.run(SEMAGLUTIDE), 0) << f.err.str();
  const std::string report = f.after("Report saved to: ");
  std::vector<std::optional<std::string>> moas;
  // Records the mechanism the program passes in, then hands over to the real step, so the plan and
  // deck are still written. It is installed after the first run, so moas holds only what the cases
  // below produce.
  f.deps.plan.generate_plan = [&](Context& ctx, const Profile& profile, const std::optional<std::string>& moa,
                                  bool use) {
    moas.push_back(moa);
    return PLAN_WRITERS().generate_plan(ctx, profile, moa, use);
  };
  // moa is the value expected to reach the plan step, and report says whether a report is written
  // as well. The three cases cover the saved mechanism, one given on the command line, and an
  // added --report-type, which brings a report back.
  struct Case {
    std::vector<std::string> more;
    std::optional<std::string> moa;
    bool report;
  } cases[] = {
      {{"--generate-plan", "--no-ollama"}, "GLP-1 receptor agonist", false},
      {{"--generate-plan", "--moa", "Dual GIP/GLP-1 agonist"}, "Dual GIP/GLP-1 agonist", false},
      {{"--generate-plan", "--no-ollama", "--report-type", "derisking"}, "GLP-1 receptor agonist", true},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, so the loop at the end looks only at requests this case added.
    const size_t requests = f.server.requests().size();
    ASSERT_EQ(f.run(with({"--from-run", report}, c.more)), 0) << f.tc.printed() << f.err.str();
    EXPECT_EQ(moas.back(), c.moa);
    EXPECT_EQ(f.after("Report saved to: ").empty(), !c.report) << f.tc.printed();
    const std::string plan = f.after("Product Development Plan saved to: ");
    const std::string deck = f.after("Investor Deck draft saved to: ");
    EXPECT_TRUE(fs::exists(plan)) << f.tc.printed();
    EXPECT_TRUE(fs::exists(deck)) << f.tc.printed();
    EXPECT_EQ(f.tc.lines().back().rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);
    // Allows requests to the local model, whose paths begin with /api/, and fails on any other,
    // such as a /drug/ search.
    for (size_t i = requests; i < f.server.requests().size(); ++i)
      EXPECT_EQ(f.server.requests()[i].path.rfind("/api/", 0), 0u) << f.server.requests()[i].path;
  }
  // The three cases leave three plans and three decks, but the pre_screen report stays single and
  // the one derisking report has no number. " (2)" sorts before the unnumbered name because a
  // space comes before a full stop.
  EXPECT_EQ(f.reports(), (std::vector<std::string>{"DeRisking_DueDiligence_Report_semaglutide_ozempic_2026-03-31.docx",
                                                   "InvestorDeck_DRAFT_semaglutide_ozempic_2026-03-31 (2).pptx",
                                                   "InvestorDeck_DRAFT_semaglutide_ozempic_2026-03-31 (3).pptx",
                                                   "InvestorDeck_DRAFT_semaglutide_ozempic_2026-03-31.pptx",
                                                   "ProductDevelopmentPlan_semaglutide_ozempic_2026-03-31 (2).docx",
                                                   "ProductDevelopmentPlan_semaglutide_ozempic_2026-03-31 (3).docx",
                                                   "ProductDevelopmentPlan_semaglutide_ozempic_2026-03-31.docx",
                                                   "Torvane_Report_semaglutide_ozempic_2026-03-31.docx"}));
}

// The workbook beside the run's report, and from the saved run alone with no request; the same
// saved run gives the same bytes.
TEST(FromRun, TheWorkbookIsWrittenBesideTheReportAndAgainFromTheSavedRun) {
  Fixture f;
  ASSERT_EQ(f.run(with(SEMAGLUTIDE, {"--workbook"})), 0) << f.err.str() << f.tc.printed();
  const std::string report = f.after("Report saved to: ");
  const std::string workbook = f.after("Evidence workbook saved to: ");
  // Dropping 5 characters removes ".docx", so the workbook shares the report's name and folder.
  EXPECT_EQ(workbook, report.substr(0, report.size() - 5) + ".xlsx");
  EXPECT_OOXML_VALID("'" + workbook + "'");

  const size_t requests = f.server.requests().size();
  ASSERT_EQ(f.run({"--from-run", report, "--workbook"}), 0) << f.tc.printed();
  EXPECT_EQ(f.after("Report saved to: "), "") << "the workbook alone was asked for";
  const std::string again = f.after("Evidence workbook saved to: ");
  EXPECT_EQ(again, report.substr(0, report.size() - 5) + " (2).xlsx");
  // Whole files are compared, unlike the documents, whose docProps/core.xml is left out. Nothing
  // in the workbook's bytes may therefore vary with when, or under what name, it was written.
  EXPECT_EQ(read_file(again), read_file(workbook));
  ASSERT_EQ(f.run({"--from-run", report, "--workbook"}), 0) << f.tc.printed();
  EXPECT_EQ(read_file(f.after("Evidence workbook saved to: ")), read_file(workbook));
  EXPECT_EQ(f.server.requests().size(), requests);
  EXPECT_EQ(f.tc.lines().back().rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);
}

TEST(FromRun, ABadSavedRunIsOneClearLineAndNothingElse) {
  Fixture f;
  ASSERT_EQ(f.run(SEMAGLUTIDE), 0) << f.err.str();
  const std::string report = f.after("Report saved to: ");
  // A good rendering is made only so the program prints where the saved run lies; that file is the
  // base for the damaged ones.
  ASSERT_EQ(f.run({"--from-run", report, "--report-type", "derisking"}), 0);
  const std::string good_file = f.after("Rendering from the run of 2026-03-31 saved in ");
  const std::string good_text = read_file(good_file).value();
  const Json good = parse_json(good_text).value();
  // Changes a fresh copy of the good record, so each case breaks one thing and the message can be
  // tied to it.
  auto variant = [&](const std::function<void(Json&)>& change) {
    Json copy = good;
    change(copy);
    return copy.dump();
  };
  // The cases run from unreadable text, through JSON of another kind and a wrong version, to
  // single members missing or malformed. Types are strict: version "1" as text counts as none.
  // Dates must exist too: 2026-02-29 has the right form but 2026 is not a leap year, so run_at is
  // refused.
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nullopt: no file at all
    std::string message;                 // the start of the one line printed
  } cases[] = {
      {"truncated", good_text.substr(0, good_text.size() / 2), "is damaged (not valid JSON: "},
      {"empty", "", "is damaged (not valid JSON: "},
      {"not JSON", "Torvane_Report.docx", "is damaged (not valid JSON: "},
      {"not a saved run", "{\"last_run_to_date\": \"2026-03-31\"}", "is not a saved run of torvane."},
      {"a list", "[1, 2]", "is not a saved run of torvane."},
      {"newer version", variant([](Json& j) { j["version"] = 2; }),
       "has format version 2; this torvane reads version 1 -- run the report again to save a new one."},
      {"version as text", variant([](Json& j) { j["version"] = "1"; }), "has format version (none); "},
      {"no version", variant([](Json& j) { j.erase("version"); }), "has format version (none); "},
      {"no profile", variant([](Json& j) { j.erase("profile"); }), "is damaged (profile is missing or malformed)."},
      {"profile a list", variant([](Json& j) { j["profile"] = Json::array(); }), "is damaged (profile is missing"},
      {"no intake", variant([](Json& j) { j["profile"].erase("intake"); }), "is damaged (profile.intake is missing"},
      {"molecule a number", variant([](Json& j) { j["profile"]["intake"]["molecule"] = 7; }),
       "is damaged (profile.intake is missing"},
      {"no moment", variant([](Json& j) { j.erase("run_at"); }), "is damaged (run_at is missing or malformed)."},
      {"month 13", variant([](Json& j) { j["run_at"] = "2026-13-01T10:00:00"; }), "is damaged (run_at is missing"},
      {"no such day", variant([](Json& j) { j["run_at"] = "2026-02-29T10:00:00"; }), "is damaged (run_at is missing"},
      {"moment with more", variant([](Json& j) { j["run_at"] = "2026-03-31T10:00:00Z"; }), "is damaged (run_at is"},
      {"moa a list", variant([](Json& j) { j["moa"] = Json::array(); }), "is damaged (moa is missing or malformed)."},
      {"no report", variant([](Json& j) { j.erase("report"); }), "is damaged (report is missing or malformed)."},
      {"missing file", std::nullopt, "Cannot read the saved run "},
  };
  // Taken after the good rendering and compared at the end, so a bad saved run that left even one
  // document behind would fail the test.
  const auto reports_before = f.reports();
  const size_t requests = f.server.requests().size();
  for (const auto& c : cases) {
    const std::string path = f.tmp / ("saved " + c.name + ".json");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the run reads it. With no content the path is left absent, which is the missing-file
    // case.
    if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
    // Tried both plain and with --generate-plan, so the plan path must refuse a bad saved run in
    // the same way.
    for (const auto& more : {std::vector<std::string>{}, std::vector<std::string>{"--generate-plan"}}) {
      EXPECT_EQ(f.run(with({"--from-run", path}, more)), 1) << c.name;
      const auto lines = f.tc.lines();
      // ASSERT rather than EXPECT, because lines[0] is read next and would not exist if nothing
      // was printed.
      ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << f.tc.printed();
      EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
      // Searched for anywhere in the line, as is the path.
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.name << ": " << lines[0];
      EXPECT_EQ(f.err.str(), "") << c.name;
    }
  }
  // A report whose saved run was never written (or removed) is named as such.
  const std::string stray = f.deps.reports_dir + "/Torvane_Report_older_2025-01-01.docx";
  std::ofstream(stray) << "x";
  EXPECT_EQ(f.run({"--from-run", stray}), 1);
  EXPECT_EQ(f.tc.lines(), (std::vector<std::string>{"No saved run was found for the report " + stray +
                                                    " (reports written before runs were saved, or by a run whose saved "
                                                    "run was removed, need a new run)."}));
  // Removed so that the listing below can equal the one taken before the cases.
  fs::remove(stray);
  EXPECT_EQ(f.reports(), reports_before);
  EXPECT_EQ(f.server.requests().size(), requests);
}

// A saved run is outside text once written: one edited down to its intake still gives every
// document, with the usual "nothing found" wording, rather than a crash.
TEST(FromRun, ASavedRunHoldingOnlyTheIntakeStillGivesEveryDocument) {
  Fixture f;
  SavedRun run;
  run.run_at = f.tc.clock.local_now();
  run.report_type = "pre_screen";
  run.report_path = f.tmp / "hand.docx";
  // The real writer supplies the version, run_at and the other outer members; only the profile is
  // then replaced, so the record still passes the checks on its shape.
  Json record = saved_run_record(run);
  record["profile"] = Json{{"intake", {{"entity_type", "peptide"}, {"molecule", "GLP-1"}, {"stage", "clinical"}}}};
  const std::string file = f.tmp / "hand.json";
  ASSERT_TRUE(write_file_atomically(file, record.dump()).ok());
  std::string written;
  for (const auto& type : REPORT_TYPES()) {
    ASSERT_EQ(f.run({"--from-run", file, "--report-type", type.key, "--generate-plan", "--no-ollama"}), 0)
        << type.key << f.tc.printed() << f.err.str();
    written += " '" + f.after("Report saved to: ") + "'";
  }
  // after() sees only the latest run, so the plan and deck checked are those written with the last
  // report type.
  written +=
      " '" + f.after("Product Development Plan saved to: ") + "' '" + f.after("Investor Deck draft saved to: ") + "'";
  EXPECT_OOXML_VALID(written);
}

// Saved runs written before the profile was read as records: read and written again they are the
// same bytes, and a report rendered from one is the document the stored profile itself gives.
TEST(FromRun, OlderSavedRunsKeepTheirBytesAndRenderAsTheirStoredProfile) {
  Fixture f;
  for (const char* name : {"human_demo.json", "animal_demo.json", "human_user_terms_demo.json"}) {
    SCOPED_TRACE(name);
    const std::string text = testing::fixture(std::string("saved_runs/") + name);
    const std::string file = f.tmp / name;
    // Binary mode keeps line endings as they are, so the file holds exactly the text compared
    // below.
    std::ofstream(file, std::ios::binary) << text;
    const LoadedRun loaded = load_saved_run(f.deps.state_dir, file);
    ASSERT_TRUE(loaded.run) << loaded.error;
    // Byte equality covers member order, spacing and the form of numbers, so a change to how
    // records are written shows here even if the data is the same.
    EXPECT_EQ(dump_pretty_json(saved_run_record(*loaded.run), 1), text);

    const std::string from_run = f.tmp / (std::string("from-run-") + name + ".docx");
    ASSERT_EQ(f.run({"--from-run", file, "--out", from_run}), 0) << f.tc.printed() << f.err.str();
    // Stopped at the saved run's own moment, so the directly made document bears the same date as
    // the one rendered from the run. Declared before the context, it also outlives it.
    StoppedClock clock(loaded.run->run_at);
    Context direct_ctx = f.tc.ctx->with_clock(clock);
    const std::string direct = f.tmp / (std::string("direct-") + name + ".docx");
    // Goes around the saved-run loading: the profile is taken straight from the stored JSON and
    // given to the renderer.
    generate_report(direct_ctx, read_profile(parse_json(text).value()["profile"]), direct);
    expect_same_package(direct, from_run);
  }
}

TEST(SavedRuns, FoundFromAnySpellingOfTheReportPathAndKeptToTheNewestPerTopic) {
  TempFolder tmp;
  const std::string state = tmp / "state";
  fs::create_directories(tmp / "reports");
  // Saves a run for the given topic and report path. The date set is the same each time, so it
  // cannot tell which of a topic's runs is oldest.
  auto saved = [&](const std::string& molecule, const std::string& report) {
    SavedRun run;
    run.profile.intake.entity_type = "peptide";
    run.profile.intake.molecule = molecule;
    run.profile.intake.stage = "clinical";
    run.report_type = "pre_screen";
    // tm_year counts from 1900, so 126 means 2026.
    run.run_at.tm_year = 126;
    run.run_at.tm_mday = 1;
    run.report_path = report;
    return save_run(state, "peptide_" + molecule, run);
  };
  // Counts saved-run files whose name starts with prefix. The topic is written in file-name form,
  // so "GLP-1" appears as glp_1, with a hyphen closing the topic part.
  auto count = [&](const std::string& prefix) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(saved_runs_dir(state)))
      n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
  };

  const std::string first = tmp / "reports/first.docx";
  std::ofstream(first) << "x";
  ASSERT_TRUE(saved("GLP-1", first).ok());
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back right after the load and
  // before the ASSERT, which could leave the test early.
  fs::current_path(tmp.path());
  LoadedRun relative = load_saved_run(state, "./reports/../reports/first.docx");
  fs::current_path(before);
  ASSERT_TRUE(relative.run) << relative.error;
  // The relative spelling passed through ".." and back, yet the run found carries the path it was
  // saved with.
  EXPECT_EQ(relative.run->report_path, first);
  EXPECT_EQ(relative.run->profile.intake.molecule, "GLP-1");

  // The same report written again for another topic: only the newer saved run describes it.
  ASSERT_TRUE(saved("exenatide", first).ok());
  // The match goes by report path across topics: saving exenatide for the same file removed the
  // GLP-1 run.
  EXPECT_EQ(count("peptide_glp_1-"), 0u);
  EXPECT_EQ(load_saved_run(state, first).run->profile.intake.molecule, "exenatide");

  // Past the limit the oldest of the topic go; other topics keep theirs.
  std::vector<std::string> glp1;
  // Three more saves than the limit. Each new file is dated an hour back plus i seconds, so r0 is
  // older than r1, and the next save, stamped with the present time, is newer than both.
  for (size_t i = 0; i < SAVED_RUNS_PER_TOPIC + 3; ++i) {
    glp1.push_back(tmp / ("reports/r" + std::to_string(i) + ".docx"));
    ASSERT_TRUE(saved("GLP-1", glp1.back()).ok());
    // File times one second apart and behind the next save's, whatever the file system's resolution.
    for (const auto& entry : fs::directory_iterator(saved_runs_dir(state)))
      if (load_saved_run(state, entry.path().string()).run->report_path == glp1.back())
        fs::last_write_time(entry.path(),
                            fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(i));
  }
  EXPECT_EQ(count("peptide_glp_1-"), SAVED_RUNS_PER_TOPIC);
  EXPECT_EQ(count("peptide_exenatide-"), 1u);
  // The three surplus runs, r0 to r2, are the ones dropped; r3 onwards still load.
  for (size_t i = 0; i < glp1.size(); ++i) EXPECT_EQ(load_saved_run(state, glp1[i]).run.has_value(), i >= 3) << i;
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// Writes a record with model_use and reads it back, then reads the same record with that member
// absent or misshapen.
TEST(SavedRunRecord, KeepsWhatTheModelCostAndReadsOlderRunsWithout) {
  SavedRun run;
  run.profile.intake.entity_type = "peptide";
  run.profile.intake.molecule = "x";
  run.profile.intake.stage = "clinical";
  run.run_at = testing::FixedClock().local_now();
  run.report_type = "pre_screen";
  run.report_path = "/r.docx";
  run.model_use = Json{{"model", "llama3"},
                       {"requests", 12},
                       {"prompt_tokens", 9000},
                       {"generated_tokens", 1300},
                       {"model_seconds", 512.5}};
  const Json record = saved_run_record(run);
  // The record stays at version 1 with model_use in it. Readers refuse other versions, so raising
  // the number would shut out runs already saved.
  EXPECT_EQ(record["version"], 1);
  std::string error;
  auto read = saved_run_from_record(record, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->model_use, run.model_use);

  // A run saved before the member existed, and one whose member is of another shape: both load.
  for (const Json& model_use : {Json(), Json("12 requests")}) {
    // A null Json stands for the absent member and is erased below rather than stored; the string
    // stands for a member of the wrong shape.
    Json older = record;
    if (model_use.is_null())
      older.erase("model_use");
    else
      older["model_use"] = model_use;
    auto loaded = saved_run_from_record(older, &error);
    ASSERT_TRUE(loaded) << error;
    // A misshapen model_use is dropped and the run still loads, unlike a misshapen moa or report,
    // which makes the whole saved run count as damaged.
    EXPECT_FALSE(loaded->model_use.has_value());
  }
}

}  // namespace
}  // namespace torvane
