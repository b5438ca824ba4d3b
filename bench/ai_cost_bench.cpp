// What the local model costs a run on a laptop without a GPU.
//
//   cmake --build build -j2 --target ai_cost_bench && ./build/bench/ai_cost_bench [options]
//     --attachment CHARS   a text attachment of that many characters (default 40000; 0: none)
//     --timeout SECONDS    SOLVANE_OLLAMA_TIMEOUT for the run (default: unset, the program's own)
//     --speed X            run the laptop X times faster than real (default 1: real rates)
//     --program PATH       the torvane to run (default: this build's)
//
// Runs the real torvane once on the demo scenario's human asset (a full search, the pre-screen
// report) against the replay server for every data service and a loopback model server that
// behaves like Ollama on a CPU (tests/support/laptop_ollama.h: prompt read at 50 tokens/s, answer
// written at 8 tokens/s, a 4k context unless num_ctx is sent, the front of an over-long prompt
// dropped, an 8 s model load, streamed NDJSON). The model answers the demo scenario's scripted
// texts. Prints per request what the server did, the lines of the run that skipped an AI step,
// and ends with one JSON line: model time (simulated seconds at the real rates), tokens read and
// written, requests per step, prompts and answers cut, model loads and the run's wall time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "laptop_ollama.h"
#include "platform/json.h"

namespace {

using torvane::Json;

// A briefing document of the given length: numbered paragraphs of plain prose.
std::string attachment_text(size_t chars) {
  static const std::string paragraph =
      "The lead analog is a long-acting GLP-1 receptor agonist peptide with a fatty-acid side chain for "
      "once-weekly subcutaneous dosing. IND-enabling toxicology in two species showed no findings beyond "
      "the class's known gastrointestinal effects; the Phase 1 multiple-ascending-dose study enrols adults "
      "with obesity, with type 2 diabetes as a second indication. ";
  std::string text;
  for (int n = 1; text.size() < chars; ++n) text += "Section " + std::to_string(n) + ". " + paragraph + "\n";
  text.resize(chars);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  size_t attachment_chars = 40000;
  std::string timeout;
  double speed = 1;
  std::string program = TORVANE_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--attachment")
      attachment_chars = static_cast<size_t>(std::atol(argv[i + 1]));
    else if (option == "--timeout")
      timeout = argv[i + 1];
    else if (option == "--program")
      program = argv[i + 1];
    else if (option == "--speed")
      speed = std::max(0.01, std::atof(argv[i + 1]));
  }

  const std::vector<torvane::testing::ScriptedAnswer> answers = torvane::testing::scenario_answers(DEMO_SCENARIO_DIR);
  torvane::testing::LaptopSettings settings;
  settings.speed = speed;
  settings.installed = {"llama3.2:3b", "llama3:latest"};
  torvane::testing::LaptopOllama laptop(answers, settings);

  torvane::bench::DemoServices demo("torvane-ai-cost-bench", program);
  demo.set_env("SOLVANE_OLLAMA_BASE", laptop.base());
  if (!timeout.empty()) demo.set_env("SOLVANE_OLLAMA_TIMEOUT", timeout);
  std::vector<std::string> args = demo.full_run();
  if (attachment_chars > 0) {
    const auto path = demo.root() / "briefing.txt";
    std::ofstream(path) << attachment_text(attachment_chars);
    args.push_back("--context-file");
    args.push_back(path.string());
  }
  const double wall = demo.timed_run(args);

  std::printf("demo run against a CPU-like model server (speed x%g, timeout %s, attachment %zu characters)\n", speed,
              timeout.empty() ? "default" : timeout.c_str(), attachment_chars);
  double model_seconds = 0;
  long prompt_tokens = 0, evaluated = 0, cached = 0, written = 0;
  int prompts_cut = 0, answers_cut = 0, loads = 0, undelivered = 0;
  std::map<std::string, int> per_step;
  std::vector<int> contexts;
  for (const auto& served : laptop.served()) {
    const std::string step = torvane::testing::step_of(answers, served.prompt);
    ++per_step[step];
    model_seconds += served.model_seconds;
    prompt_tokens += served.prompt_tokens;
    evaluated += served.evaluated - served.cached;
    cached += served.cached;
    written += served.answer_tokens;
    prompts_cut += served.prompt_cut;
    answers_cut += served.answer_cut;
    loads += served.loaded;
    undelivered += !served.delivered;
    contexts.push_back(served.context);
    std::printf("  %-26s %6.1f s  prompt %5d tokens (read %5d, cached %5d)%s  answer %4d%s  ctx %6d%s%s %s\n",
                step.c_str(), served.model_seconds, served.prompt_tokens, served.evaluated - served.cached,
                served.cached, served.prompt_cut ? " CUT" : "", served.answer_tokens, served.answer_cut ? " CUT" : "",
                served.context, served.num_ctx ? "" : " (default)", served.loaded ? " +load" : "",
                served.streamed ? "streamed" : "whole");
  }
  int skipped = 0;
  std::ifstream out(demo.stdout_file());
  for (std::string line; std::getline(out, line);) {
    const bool model_line = line.find("skipped") != std::string::npos || line.find("[AI ") != std::string::npos ||
                            line.find("Ollama") != std::string::npos || line.find("model") != std::string::npos;
    if (line.find("skipped") != std::string::npos) ++skipped;
    if (model_line) std::printf("  | %s\n", line.c_str());
  }
  std::printf("  model time %.1f s over %zu requests; wall time %.1f s\n", model_seconds, laptop.served().size(), wall);

  Json steps = Json::object();
  for (const auto& [step, count] : per_step) steps[step] = count;
  Json line = Json::object();
  line["bench"] = "ai_cost";
  line["speed"] = speed;
  line["timeout"] = timeout.empty() ? Json(nullptr) : Json(std::atof(timeout.c_str()));
  line["attachment_chars"] = attachment_chars;
  line["model_seconds"] = std::round(model_seconds * 10) / 10;
  line["requests"] = laptop.served().size();
  line["prompt_tokens"] = prompt_tokens;
  line["tokens_read"] = evaluated;
  line["tokens_cached"] = cached;
  line["tokens_written"] = written;
  line["requests_per_step"] = steps;
  line["prompts_cut"] = prompts_cut;
  line["answers_cut"] = answers_cut;
  line["answers_not_delivered"] = undelivered;
  line["model_loads"] = loads;
  line["skipped_lines"] = skipped;
  line["wall_seconds"] = std::round(wall * 10) / 10;
  std::printf("%s\n", line.dump().c_str());
  return 0;
}
