// Report runs of the real torvane against the replay server serving the demo scenario.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.h"
#include "ooxml_check.h"
#include "platform/extract/docx_text.h"

namespace torvane::e2e {
namespace {

// Runs the torvane program end to end against recorded answers and checks what it leaves behind:
// printed lines, saved reports, run state and the requests it sent. Each test builds its own
// Install and ReplayServer and stops at once if the server has no port. The helpers then read one
// RunResult: its lines for order and failures, its last line for the summary record, and the path
// after "Report saved to: " for the document checks. Expected counts are largely computed from the
// same scenario files the server replays. Runs within one Install share saved state, which the
// incremental test depends on.
const std::vector<std::string> HUMAN_INTAKE = {
    "--entity-type",
    "peptide",
    "--molecule",
    "GLP-1 receptor agonist",
    "--stage",
    "clinical",
    "--context",
    "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes."};
// The entity type has to stay small_molecule: the animal test expects the model to suggest
// natural_product and the summary to report the mismatch.
const std::vector<std::string> ANIMAL_INTAKE = {
    "--entity-type",          "small_molecule", "--molecule", "spinosad",  "--stage",
    "approval_manufacturing", "--species",      "animal",     "--context", ""};

// The list is taken by value, so the shared intake constants stay unchanged. The extra options go
// after the intake ones.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

/// The summary line (which must be the run's last line) parsed.
Json summary_of(const RunResult& run) {
  // Problems are recorded as non-fatal failures, because gtest's ASSERT macros need a function
  // returning void. The caller gets an empty object instead and goes on, so one bad summary line
  // can lead to several further failures.
  const std::string prefix = "REGULATORY_SUMMARY_JSON:";
  // The emptiness test must come first, since back() on an empty vector is undefined. rfind with
  // position 0 can match only at the start of the line, so it works as a "starts with" test.
  if (run.lines.empty() || run.lines.back().rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "the last line is not the summary line\n" << run.output();
    return Json::object();
  }
  const std::string payload = run.lines.back().substr(prefix.size());
  // Without the cast, a platform with signed char would see non-ASCII bytes as negative: 0xE2
  // becomes -30, which is below 0x80 and would pass.
  EXPECT_TRUE(std::all_of(payload.begin(), payload.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << "the summary line is not plain ASCII";
  auto parsed = parse_json(payload);
  if (!parsed) {
    ADD_FAILURE() << "the summary line does not parse: " << payload;
    return Json::object();
  }
  return *parsed;
}

// Keys come back in the object's own iteration order. The human test compares them with a list
// that is not alphabetical (entity_type, species, molecule), so Json has to keep insertion order
// for that check to hold.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

/// Each prefix is found, in this order, after the previous one.
void expect_in_order(const RunResult& run, const std::vector<std::string>& prefixes) {
  int previous = -1;
  std::string previous_prefix = "(start)";
  for (const auto& prefix : prefixes) {
    int at = -1;
    for (size_t i = previous + 1; i < run.lines.size() && at < 0; ++i)
      if (run.lines[i].rfind(prefix, 0) == 0) at = static_cast<int>(i);
    EXPECT_GE(at, 0) << "'" << prefix << "' missing after '" << previous_prefix << "'\n" << run.output();
    // After a miss there is no position to continue from, so the remaining prefixes are not tried
    // and only the first gap is reported.
    if (at < 0) return;
    previous = at;
    previous_prefix = prefix;
  }
}

/// Lines that report a source or model step as failed or skipped.
std::vector<std::string> failure_lines(const RunResult& run) {
  // The words are matched anywhere in a line, not just at its start, so wording such as "skipped"
  // in a harmless progress message counts as a failure too.
  std::vector<std::string> found;
  for (const auto& line : run.lines)
    if (line.rfind("REGULATORY_SUMMARY_JSON:", 0) == 0)
      continue;  // its `failed_sources` key is no failure
    else if (line.find("failed") != std::string::npos || line.find("skipped") != std::string::npos ||
             line.find("returned an error") != std::string::npos)
      found.push_back(line);
  return found;
}

/// The "Section N: ..." headings of a written report, in document order (the contents list before
/// them names the sections too, so only what follows the last "Section 1: " counts).
std::vector<std::string> section_headings(const fs::path& docx) {
  DocxParagraphs body = read_docx_body_paragraphs(docx.string());
  // A read error is recorded but does not stop the function, so the caller still compares whatever
  // headings were found.
  EXPECT_EQ(body.error, "");
  std::vector<std::string> headings;
  for (const auto& paragraph : body.paragraphs) {
    // Clearing comes before the push below, so the "Section 1: " heading itself is kept. With nine
    // sections, the contents list first fills the vector with nine entries; the body's own
    // "Section 1: " empties it, and the nine real headings remain. The colon keeps a "Section 10"
    // from resetting the list.
    if (paragraph.rfind("Section 1: ", 0) == 0) headings.clear();
    if (paragraph.rfind("Section ", 0) == 0) headings.push_back(paragraph);
  }
  return headings;
}

TEST(ReportRun, HumanAssetAgainstEveryRecordedSource) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  // Taken before the run so that a run crossing midnight can be dated with either day; the check
  // on the file name below accepts both.
  const std::string date_before = today();
  RunResult run = install.run(HUMAN_INTAKE, server.base());
  ASSERT_EQ(run.status, 0) << run.output();

  // The phases in the order the desktop program's step tracker follows them.
  expect_in_order(
      run, {"[Ollama check] OK -- using model 'llama3.2:3b'.",
            "First run for this topic -- doing a full search (no date-window filter).",
            "Reporting window (adverse events/recalls only): ", "Expanding molecule/target: 'GLP-1 receptor agonist'",
            "Querying openFDA for: ", "Checking Orphan Drug Designation status...",
            "Checking CMS/NADAC reimbursement pricing...",
            "[ClinicalTrials.gov cross-reference] Searching for: ", "Generating AI synthesis & insights...",
            "Building Academic/TTO Asset Pre-Screen report...", "Report saved to: ", "REGULATORY_SUMMARY_JSON:"});
  // Comparing with an empty list, rather than calling empty(), makes gtest print the offending
  // lines when the check fails.
  EXPECT_EQ(failure_lines(run), std::vector<std::string>{}) << "every request should have a recorded answer";
  // The name terms (the class, two context phrases) and the verified class members (pramlintide removed).
  EXPECT_EQ(run.after("Querying openFDA for: "),
            "['GLP-1 receptor agonist', 'GLP-1 analog', 'incretin mimetic', 'semaglutide', 'liraglutide', "
            "'dulaglutide', 'tirzepatide']");

  // The report under its default name in the reports folder; the run state beside it.
  const std::string saved = run.after("Report saved to: ");
  // Cuts the fixed prefix off the file's stem, leaving just the date. A stem shorter than the
  // prefix makes substr throw std::out_of_range.
  const std::string date =
      fs::path(saved).stem().string().substr(std::string("Torvane_Report_glp_1_receptor_agonist_").size());
  EXPECT_TRUE(date == date_before || date == today()) << saved;
  // The path is rebuilt with the date just extracted, so this pins the folder and the extension,
  // while the date itself is checked separately above.
  EXPECT_EQ(fs::path(saved), install.reports_dir() / ("Torvane_Report_glp_1_receptor_agonist_" + date + ".docx"));
  EXPECT_TRUE(fs::is_regular_file(saved));
  auto state = parse_json(read_text(install.state_dir() / "peptide_glp_1_receptor_agonist.json"));
  // Must be fatal, because the result is dereferenced in the next check.
  ASSERT_TRUE(state);
  // The saved terms have to equal the list printed after "Querying openFDA for: ". The saved date
  // is where the next run's reporting window begins, as the incremental test below shows.
  EXPECT_EQ(*state,
            (Json{{"last_run_to_date", date},
                  {"searched_terms", Json::array({"GLP-1 receptor agonist", "GLP-1 analog", "incretin mimetic",
                                                  "semaglutide", "liraglutide", "dulaglutide", "tirzepatide"})}}));

  // The summary record tells the scenario's story.
  Json summary = summary_of(run);
  // Pins both the set of keys and their order, so adding, dropping or moving a field of the
  // summary record fails here.
  EXPECT_EQ(keys_of(summary),
            (std::vector<std::string>{"entity_type", "species", "molecule", "stage", "counts", "service_totals",
                                      "oversight_status", "entity_type_mismatch", "indication_mismatch",
                                      "removed_candidates_count", "synthesis_available", "synthesis_text",
                                      "failed_sources", "verdicts"}));
  EXPECT_EQ(summary["failed_sources"], Json::array());
  EXPECT_EQ(summary["verdicts"], Json::parse(R"([
      {"dimension": "Regulatory pathway", "verdict": "Favourable"},
      {"dimension": "Safety signal", "verdict": "Challenging"},
      {"dimension": "Competition", "verdict": "Watch"},
      {"dimension": "Exclusivity runway", "verdict": "Not assessed"},
      {"dimension": "Reimbursement", "verdict": "Favourable"},
      {"dimension": "Development activity", "verdict": "Favourable"}])"));
  // The record holds display labels, not the command-line values: "peptide" went in and "Peptide"
  // comes out.
  EXPECT_EQ(summary["entity_type"], "Peptide");
  EXPECT_EQ(summary["species"], "Human");
  EXPECT_EQ(summary["molecule"], "GLP-1 receptor agonist");
  EXPECT_EQ(summary["stage"], "Clinical");
  // Only hits that carry an fda_orphan_drug field count as designations; the others in the same
  // answer are ignored.
  size_t orphan_hits = 0;
  const Json mychem = scenario_json("mychem/query_orphan_glp1_handwritten.json");
  for (const auto& hit : mychem["hits"]) orphan_hits += hit.contains("fda_orphan_drug") ? 1 : 0;
  // One current price for each comparable product that has NADAC rows.
  size_t nadac_rows = 0;
  // Each product adds at most 1, however many price rows it has. Two products give at most 2, so
  // the limit of 5 applied below does not take effect with this scenario.
  for (const char* product : {"rybelsus", "wegovy"})
    nadac_rows +=
        scenario_json(std::string("nadac/datastore_rows_") + product + "_handwritten.json")["results"].empty() ? 0 : 1;
  // Computed from the recordings, so a changed recording moves the expectation with it. The
  // adverse event figure is the total stated in the answer's metadata, while approvals, recalls,
  // labels and trials are the lengths of the returned lists.
  const Json expected_counts = {
      {"approvals_found", scenario_json("openfda/drugsfda_search_generic_semaglutide_limit2.json")["results"].size()},
      {"faers_total_reports",
       scenario_json("openfda/drug_event_search_limit1_handwritten.json")["meta"]["results"]["total"]},
      {"recalls_found", scenario_json("openfda/drug_enforcement_search_handwritten.json")["results"].size()},
      {"labels_found", scenario_json("openfda/drug_label_boxed_warning_handwritten.json")["results"].size()},
      {"orphan_designations_found", orphan_hits},
      {"nadac_records_found", std::min<size_t>(nadac_rows, 5)},
      {"special_modality_flags_raised", 0},
      {"related_trials_found",
       scenario_json("ctgov/studies_search_term_glp1_receptor_agonist_handwritten.json")["studies"].size()}};
  EXPECT_EQ(summary["counts"], expected_counts);
  EXPECT_EQ(summary["oversight_status"].size(), 3u);
  EXPECT_TRUE(summary["entity_type_mismatch"].is_null());
  EXPECT_TRUE(summary["indication_mismatch"].is_null());  // the label names type 2 diabetes
  EXPECT_EQ(summary["removed_candidates_count"], 1);
  EXPECT_EQ(summary["synthesis_available"], true);
  // The model's overview field has to reach the summary record unchanged.
  EXPECT_EQ(summary["synthesis_text"], scripted_answer("ollama/generate_synthesis_human_handwritten.json")["overview"]);

  // Every prompt the run sent had a scripted answer.
  for (const auto& request : server.requests()) {
    // A prompt the server could not answer shows up here as a status other than 200, and its body
    // is printed to show which prompt it was.
    if (request["path"] == "/api/generate") {
      EXPECT_EQ(request["status"], 200) << request["body"];
    }
  }

  EXPECT_EQ(section_headings(saved),
            (std::vector<std::string>{"Section 1: FDA Approvals, Safety Signals & Labeling (openFDA)",
                                      "Section 2: FDA Orphan Drug Designation & Approvals",
                                      "Section 3: CMS Drug Reimbursement Benchmark (NADAC -- Comparable Products)",
                                      "Section 4: Stage-Appropriate Oversight Guidance (IACUC / IRB / OHRP)",
                                      "Section 5: Related Clinical Trials (cross-reference \u2014 ClinicalTrials.gov)",
                                      "Section 6: Deferred / Fast-Follow Sources",
                                      "Section 7: Important Disclaimers & Limitations",
                                      "Section 8: Recent News (Google News)", "Section 9: Sources"}));
  EXPECT_OOXML_VALID(READER_PAGES + "'" + saved + "'");
}

TEST(ReportRun, AnimalAssetAgainstTheVeterinaryRecords) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  RunResult run = install.run(ANIMAL_INTAKE, server.base());
  ASSERT_EQ(run.status, 0) << run.output();

  // Prefixes match from the first column, so the two leading spaces of the entity type line are
  // part of what is checked.
  expect_in_order(run,
                  {"Expanding molecule/target: 'spinosad'",
                   "  [Entity type check] Selected 'small_molecule' but local AI suggests 'natural_product': ",
                   "Querying FDA-CVM (Animal & Veterinary) for: ['spinosad']", "Generating AI synthesis & insights...",
                   "Building Academic/TTO Asset Pre-Screen report...", "Report saved to: "});
  // No human source is asked.
  EXPECT_FALSE(run.has("Querying openFDA for: "));
  EXPECT_FALSE(run.has("Checking Orphan Drug Designation status..."));
  EXPECT_FALSE(run.has("[ClinicalTrials.gov cross-reference]"));
  // Checks the server's log as well as the output, so a human drug query sent without a printed
  // line is still caught.
  for (const auto& request : server.requests())
    EXPECT_EQ(std::string(request["path"]).rfind("/drug/", 0), std::string::npos) << request["path"];
  // Sources that do not apply to animals must be left out quietly: a line saying one was skipped
  // would be listed here.
  EXPECT_EQ(failure_lines(run), std::vector<std::string>{});

  Json summary = summary_of(run);
  EXPECT_EQ(summary["species"], "Animal / Veterinary");
  // The whole object is compared, so counts of human-only sources such as approvals or NADAC
  // records must be absent rather than zero. The related trials count is present as 0, unlike the
  // null expected when the registry is switched off.
  EXPECT_EQ(
      summary["counts"],
      (Json{
          {"fda_cvm_adverse_events",
           scenario_json("openfda/animalandveterinary_event_search_spinosad_limit3.json")["meta"]["results"]["total"]},
          {"special_modality_flags_raised", 0},
          {"related_trials_found", 0}}));
  EXPECT_EQ(summary["oversight_status"].size(), 2u);
  // The summary uses display labels where the printed line above uses the raw values
  // 'small_molecule' and 'natural_product'. The explanation comes from the entity type check
  // inside the model's class expansion answer.
  EXPECT_EQ(
      summary["entity_type_mismatch"],
      (Json{{"selected", "Small molecule"},
            {"suggested", "Natural product"},
            {"explanation",
             scripted_answer(
                 "ollama/generate_class_expansion_spinosad_handwritten.json")["entity_type_check"]["explanation"]}}));

  const std::string saved = run.after("Report saved to: ");
  // The numbering closes up when sections are left out: oversight guidance is Section 2 here and
  // Section 4 in the human report.
  EXPECT_EQ(section_headings(saved),
            (std::vector<std::string>{"Section 1: FDA-CVM Animal & Veterinary Adverse Events (openFDA)",
                                      "Section 2: Stage-Appropriate Oversight Guidance (IACUC / IRB / OHRP)",
                                      "Section 3: Related Clinical Trials (cross-reference \u2014 ClinicalTrials.gov)",
                                      "Section 4: Deferred / Fast-Follow Sources",
                                      "Section 5: Important Disclaimers & Limitations",
                                      "Section 6: Recent News (Google News)", "Section 7: Sources"}));
  EXPECT_OOXML_VALID(READER_PAGES + "'" + saved + "'");
}

// The animal asset's Report Hub reports hold what applies to it, on pages a reader can use: a
// report whose sources do not apply to animals is short, not pages of "not searched".
TEST(ReportRun, EveryAnimalReportTypeFillsItsPages) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  // The pre-screen report is not in this list because the previous test already checks its pages
  // for the same asset.
  for (const char* type : {"asset_valuation_fto", "competitive_intel", "derisking"}) {
    SCOPED_TRACE(type);
    RunResult run = install.run(with(ANIMAL_INTAKE, {"--report-type", type, "--no-ollama"}), server.base());
    ASSERT_EQ(run.status, 0) << run.output();
    const std::string saved = run.after("Report saved to: ");
    // Fatal, because the page check below needs a real path to open.
    ASSERT_FALSE(saved.empty()) << run.output();
    EXPECT_OOXML_VALID(READER_PAGES + "'" + saved + "'");
  }
}

// The model reads each related trial's summary only for a report that shows the readings: on a
// laptop every reading is minutes of the model's time.
TEST(ReportRun, TrialSummariesAreReadOnlyForAReportThatShowsThem) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  for (const auto& [type, shows] :
       std::vector<std::pair<std::string, bool>>{{"derisking", false}, {"competitive_intel", true}}) {
    SCOPED_TRACE(type);
    // The server's log keeps growing across both runs, so this marks where the current run's
    // requests begin. Without it, the second run's count would include requests from the first.
    const size_t before = server.requests().size();
    RunResult run = install.run(with(HUMAN_INTAKE, {"--report-type", type, "--full"}), server.base());
    ASSERT_EQ(run.status, 0) << run.output();
    // Shows that the trial search took place for both types, so zero readings cannot be explained
    // by the search never having run.
    EXPECT_TRUE(run.has("[ClinicalTrials.gov cross-reference] Searching for: ")) << run.output();
    // A reading is recognised by "therapeutic_potential" in the body of a model request; other
    // prompts sent by the same run are not counted.
    size_t readings = 0;
    const auto requests = server.requests();
    for (size_t i = before; i < requests.size(); ++i)
      if (requests[i]["path"] == "/api/generate" &&
          std::string(requests[i]["body"]).find("therapeutic_potential") != std::string::npos)
        ++readings;
    // Only presence is compared, not the number: 3 readings pass for competitive_intel and fail
    // for derisking.
    EXPECT_EQ(readings > 0, shows) << readings;
  }
}

// One topic run four times, once per report type: each names its file and its "Building" line, and
// every run after the first is incremental from the state the previous one saved.
TEST(ReportRun, EveryReportTypeFromOneTopicThenIncrementally) {
  // For each case, key is the command-line value, prefix begins the file name and label appears in
  // the "Building" line.
  struct Case {
    std::string key, prefix, label;
  };
  const std::vector<Case> cases = {
      {"pre_screen", "Torvane_Report", "Academic/TTO Asset Pre-Screen report"},
      {"asset_valuation_fto", "AssetValuationFTO_Report", "Asset Valuation & FTO report"},
      {"competitive_intel", "CompetitiveIntelligence_Report", "Competitive Intelligence & Pipeline Disruption report"},
      {"derisking", "DeRisking_DueDiligence_Report", "De-Risking & IND-Enabling Due Diligence report"},
  };
  // Created once outside the loop: the state file left by the first run is what makes the later
  // ones incremental. A fresh Install per case would make every run a first run.
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  Json first_counts;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.key);
    RunResult run = install.run(with(HUMAN_INTAKE, {"--report-type", c.key, "--no-related-trials"}), server.base());
    ASSERT_EQ(run.status, 0) << run.output();
    const std::string date = today();
    // Only the first pass finds no saved state. The later ones follow on the same day, so their
    // window starts and ends on the same date.
    if (i == 0) {
      EXPECT_TRUE(run.has("First run for this topic -- doing a full search (no date-window filter)."));
    } else {
      EXPECT_TRUE(run.has("Incremental run: showing results since your last run (" + date + ")."));
      EXPECT_EQ(run.after("Reporting window (adverse events/recalls only): "),
                date + " to " + date + " (new since last run)");
    }
    int building = run.find("Building ");
    // Must be fatal and at least 1, because the lines at building and building - 1 are read next.
    ASSERT_GE(building, 1);
    EXPECT_EQ(run.lines[building], "Building " + c.label + "...");
    EXPECT_EQ(run.lines[building - 1], "");
    const fs::path expected = install.reports_dir() / (c.prefix + "_glp_1_receptor_agonist_" + date + ".docx");
    EXPECT_EQ(run.after("Report saved to: "), expected.string());
    EXPECT_TRUE(fs::is_regular_file(expected));
    // The summary record does not depend on the report type.
    Json counts = summary_of(run)["counts"];
    // Stored before the comparison, so the first pass compares with itself and each later pass
    // with the full search. The counts must therefore also stay the same when a run is
    // incremental.
    if (i == 0) first_counts = counts;
    EXPECT_EQ(counts, first_counts);
    // The registry was switched off: its count is not known, not zero.
    EXPECT_EQ(counts["related_trials_found"], nullptr);
    EXPECT_OOXML_VALID(READER_PAGES + "'" + expected.string() + "'");
  }
  // The incremental runs asked openFDA for the window since the saved date.
  size_t windowed = 0;
  // The first run searches without a date filter, so requests with receivedate in the query can be
  // credited to the incremental runs that followed.
  for (const auto& request : server.requests())
    if (request["path"] == "/drug/event.json" && std::string(request["query"]).find("receivedate") != std::string::npos)
      ++windowed;
  EXPECT_GT(windowed, 0u);
}

TEST(ReportRun, AttachedTextFileIsSummarisedIntoTheContext) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  const fs::path briefing = install.root() / "briefing.txt";
  {
    // The inner scope closes the stream, so the text is on disk before the program reads it.
    std::ofstream out(briefing);
    for (int i = 0; i < 6; ++i)
      out << "Programme briefing, part " << i + 1
          << ": a long-acting GLP-1 receptor agonist peptide with a fatty-acid side chain for once-weekly "
             "subcutaneous dosing, intended for adults with obesity and type 2 diabetes.\n";
  }
  RunResult run = install.run(with(HUMAN_INTAKE, {"--context-file", briefing.string()}), server.base());
  ASSERT_EQ(run.status, 0) << run.output();

  const std::string note = "[Attachment] Additional context was supplemented from attached file 'briefing.txt'";
  ASSERT_TRUE(run.has(note)) << run.output();
  // The attachment has to be handled before the searches begin, otherwise its summary could not
  // shape the search terms.
  EXPECT_LT(run.find(note), run.find("Reporting window (adverse events/recalls only): "));
  EXPECT_TRUE(run.has("REGULATORY_SUMMARY_JSON:"));

  // The model's summary of the file is part of the context every later step is given.
  const std::string summary_text =
      scenario_json("ollama/generate_attachment_summary_handwritten.json")["response"].get<std::string>();
  // This phrase comes from the scripted summary. The briefing says "fatty-acid side chain for
  // once-weekly" instead, so a prompt holding only the raw file text does not match.
  const std::string marker = "fatty-acid side chain extends the half-life";
  // Guards the test data: if the scripted answer lost the phrase, no prompt could match and the
  // comparison below would fail for a misleading reason.
  ASSERT_NE(summary_text.find(marker), std::string::npos);
  std::vector<std::string> prompts_with_summary;
  for (const auto& request : server.requests()) {
    if (request["path"] != "/api/generate") continue;
    // The log stores the request body as text, so it has to be parsed before the prompt can be
    // read.
    auto body = parse_json(std::string(request["body"]));
    ASSERT_TRUE(body);
    // The run's closing keep-alive request carries no prompt.
    if (!body->contains("prompt") || !(*body)["prompt"].is_string()) continue;
    const std::string prompt = (*body)["prompt"];
    if (prompt.find(marker) == std::string::npos) continue;
    // Keeps just the first line, which is enough to tell the prompts apart. A prompt without a
    // line break is kept whole, since substr accepts npos as the length.
    prompts_with_summary.push_back(prompt.substr(0, prompt.find('\n')));
  }
  // Order and repeats both count: the search phrase prompt must appear twice, first and last. A
  // further prompt containing the summary, or one that lost it, fails the comparison.
  EXPECT_EQ(
      prompts_with_summary,
      (std::vector<std::string>{// search terms, class expansion, its verification, then the trials' own search phrases
                                "You help turn a research request into precise search phrases for a",
                                "You are a pharmaceutical regulatory research assistant. A user researching a",
                                "You are a strict fact-checking reviewer for a pharmaceutical regulatory research",
                                "You help turn a research request into precise search phrases for a"}));
}

}  // namespace
}  // namespace torvane::e2e
