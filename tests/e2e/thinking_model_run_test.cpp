// A report run against a thinking model: the demo scenario with every answer that has a real
// capture replaced by it (FAERS searches and reaction count, enforcement, a boxed-warning label,
// MyChem, the registry search) and the only installed model qwen3:8b, whose every answer opens
// with the thinking block of its real capture. The run asks that one model throughout and writes
// the report a plain model's answers give.
#include <gtest/gtest.h>

#include <algorithm>

#include <regex>

#include "e2e_support.h"
#include "platform/extract/docx_text.h"

namespace torvane::e2e {
namespace {

const std::vector<std::string> INTAKE = {
    "--entity-type",
    "peptide",
    "--molecule",
    "GLP-1 receptor agonist",
    "--stage",
    "clinical",
    "--context",
    "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes."};

Json read_json(const fs::path& path) {
  auto parsed = parse_json(read_text(path));
  if (!parsed) throw std::runtime_error("unreadable " + path.string());
  return *parsed;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

fs::path fixture_path(const std::string& relative) { return fs::path(TORVANE_FIXTURES_DIR) / relative; }

// The demo scenario with the real captures in place; with `thinking`, every model answer carries
// the capture's thinking block first.
void build_scenario(const fs::path& folder, bool thinking) {
  fs::copy(DEMO_SCENARIO_DIR, folder, fs::copy_options::recursive);
  const std::pair<const char*, const char*> real[] = {
      {"openfda/drug_event_search_limit1_handwritten.json",
       "openfda/event_search_limit1_2023_duragesic_receiver_null_patientdeath_nulls.json"},
      {"openfda/drug_event_search_limit1_semaglutide_handwritten.json",
       "openfda/event_search_ndc_50242-051_seriousnessdeath_limit1_2015_at_epoch.json"},
      {"openfda/drug_event_search_limit1_liraglutide_handwritten.json",
       "openfda/event_search_ndc_65862-659_congenital_anomaly_limit1_2015.json"},
      {"openfda/drug_event_search_limit1_dulaglutide_handwritten.json",
       "openfda/event_search_limit1_2023_duragesic_receiver_null_patientdeath_nulls.json"},
      {"openfda/drug_event_search_limit1_tirzepatide_handwritten.json",
       "openfda/event_search_limit1_2023_duragesic_receiver_null_patientdeath_nulls.json"},
      {"openfda/drug_event_count_reactions_glp1_handwritten.json",
       "openfda/event_count_reactionmeddrapt_pembrolizumab_limit1.json"},
      {"openfda/drug_enforcement_search_handwritten.json",
       "openfda/food_enforcement_search_peanut_butter_limit3_schema_proxy.json"},
      {"openfda/drug_label_boxed_warning_handwritten.json",
       "openfda/label_search_substance_levothyroxine_synthroid_limit1_2016_boxed_warning_original_packager_ndc.json"},
      {"mychem/query_orphan_glp1_handwritten.json", "mychem/query_keytruda_single_bare_hit.json"},
      {"ctgov/studies_search_term_glp1_receptor_agonist_handwritten.json",
       "ctgov/studies_search_intr_keytruda_fields_pagesize3.json"},
      {"ollama/api_tags_37_models.json", "ollama/api_tags_qwen3_8b.json"},
  };
  // The real model list cut to its one thinking model: the run falls back to it.
  Json tags = read_json(fixture_path("ollama/api_tags_37_models.json"));
  Json kept = Json::array();
  for (const auto& model : tags["models"])
    if (model["name"] == "qwen3:8b") kept.push_back(model);
  tags["models"] = kept;
  write_text(folder / "ollama/api_tags_qwen3_8b.json", tags.dump(2));

  Json routes = read_json(folder / "routes.json");
  for (auto& route : routes["routes"]) {
    for (const auto& [handwritten, captured] : real) {
      if (route["body_file"] != handwritten) continue;
      if (fs::path(captured).filename() != "api_tags_qwen3_8b.json")
        fs::copy_file(fixture_path(captured), folder / captured, fs::copy_options::overwrite_existing);
      route["body_file"] = captured;
    }
  }
  // The registry's real studies have no scripted snapshot of their own: one answer for all.
  routes["routes"].push_back(Json{{"path", "/api/generate"},
                                  {"body_contains", "You are a biomedical research analyst"},
                                  {"body_file", "ollama/generate_trial_snapshot_1_handwritten.json"}});
  write_text(folder / "routes.json", routes.dump(2));
  if (!thinking) return;

  const Json capture = read_json(fixture_path("ollama/api_generate_nonstream_qwen3_8b_think_tags_in_response.json"));
  const std::string captured = capture["response"].get<std::string>();
  const std::string block = captured.substr(0, captured.find("</think>") + std::string("</think>\n\n").size());
  for (const auto& entry : fs::directory_iterator(folder / "ollama")) {
    if (entry.path().filename().string().rfind("generate_", 0) != 0) continue;
    Json scripted = read_json(entry.path());
    Json envelope = capture;
    envelope["response"] = block + scripted["response"].get<std::string>();
    envelope.erase("prompt_eval_count");  // the captured prompt's, not this one's
    write_text(entry.path(), envelope.dump());
  }
}

struct Outcome {
  RunResult run;
  std::vector<Json> requests;
  std::vector<std::string> report;
};

Outcome run_against(bool thinking) {
  TempFolder scenario;
  build_scenario(scenario / "scenario", thinking);
  Install install;
  ReplayServer server(scenario / "scenario", install.root() / "requests.log");
  Outcome outcome;
  outcome.run = install.run(INTAKE, server.base());
  outcome.requests = server.requests();
  // The lines name the install folder, which differs from run to run.
  for (auto& line : outcome.run.lines) {
    const std::string root = install.root().string();
    for (size_t at = line.find(root); at != std::string::npos; at = line.find(root))
      line.replace(at, root.size(), "ROOT");
  }
  const std::string saved = outcome.run.after("Report saved to: ");
  if (saved.empty()) return outcome;
  const fs::path report = install.root() / saved.substr(std::string("ROOT/").size());
  // The two runs may straddle a minute: the generation time is left out of the comparison.
  // Clock times differ between the two runs: the report's and the Sources' retrieval times.
  const std::regex clock_time("[0-9]{2}:[0-9]{2}( [AP]M|:[0-9]{2})");
  for (const auto& paragraph : read_docx_body_paragraphs(report.string()).paragraphs)
    outcome.report.push_back(std::regex_replace(paragraph, clock_time, "HH:MM"));
  return outcome;
}

TEST(ThinkingModelRun, SameReportAsAPlainModelAndOneModelThroughout) {
  const Outcome plain = run_against(false);
  const Outcome thinking = run_against(true);
  ASSERT_EQ(plain.run.status, 0) << plain.run.output();
  ASSERT_EQ(thinking.run.status, 0) << thinking.run.output();

  EXPECT_TRUE(thinking.run.has("[Ollama check] Using 'qwen3:8b' for this run (requested model was 'llama3.2:3b')."))
      << thinking.run.output();
  // The same lines but the cost's, whose counts and durations are the server's own.
  auto without_cost = [](std::vector<std::string> lines) {
    const auto cost = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.rfind("Local AI cost: ", 0) == 0; });
    EXPECT_NE(cost, lines.end());
    if (cost != lines.end()) lines.erase(cost);
    return lines;
  };
  EXPECT_EQ(without_cost(thinking.run.lines), without_cost(plain.run.lines));
  ASSERT_FALSE(thinking.report.empty());
  EXPECT_EQ(thinking.report, plain.report);
  // Both runs read every model answer (equal lines could otherwise be equal failures).
  for (const auto& line : thinking.run.lines) {
    EXPECT_EQ(line.find("think>"), std::string::npos) << line;
    EXPECT_EQ(line.find("skipped"), std::string::npos) << line;
    EXPECT_EQ(line.find("valid JSON"), std::string::npos) << line;
  }
  for (const auto& paragraph : thinking.report) EXPECT_EQ(paragraph.find("think>"), std::string::npos) << paragraph;

  // Every model request names the one model the run settled on, the cross-reference's included;
  // no search carries any part of the thinking.
  size_t generations = 0, snapshots = 0;
  for (const auto& request : thinking.requests) {
    const std::string query = request.value("query", std::string());
    EXPECT_EQ(query.find("think"), std::string::npos) << query;
    if (request.value("path", std::string()) != "/api/generate") continue;
    ++generations;
    auto body = parse_json(request.value("body", std::string()));
    ASSERT_TRUE(body);
    EXPECT_EQ(string_member(*body, "model"), "qwen3:8b");
    if (string_member(*body, "prompt").find("You are a biomedical research analyst") != std::string::npos) ++snapshots;
  }
  EXPECT_GE(generations, 10u);
  EXPECT_EQ(snapshots, 3u);
}

}  // namespace
}  // namespace torvane::e2e
