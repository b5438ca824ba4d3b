// The desktop program's reading of the agent's output: the bytes split into lines in two reads,
// each line checked for the report path, the summary record, the intake analysis and the step
// markers, and what the window would show built from what they carry. The agent's lines carry
// service and model text, so every shown text must be one line without control characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/intake_flow.h"
#include "desktop/panel_text.h"
#include "desktop/run_outcome.h"
#include "desktop/run_text.h"
#include "desktop/step_tracker.h"

namespace {

void check_shown(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirevo;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mirevo::LineSplitter splitter(4096);
  std::vector<std::string> lines = splitter.feed(bytes.substr(0, size / 2));
  for (std::string& line : splitter.feed(bytes.substr(size / 2))) lines.push_back(std::move(line));
  if (auto rest = splitter.finish()) lines.push_back(*rest);

  std::vector<StepRecord> steps = start_step_tracking(torvane::Species::from_key(size % 2 ? "animal" : "human"), 0);
  std::size_t step_ptr = 0;
  double now = 0;
  for (const std::string& line : lines) {
    if (line.size() > 4097) __builtin_trap();
    update_steps_for_line(steps, step_ptr, line, now += 1.5);
    if (step_ptr > steps.size()) __builtin_trap();
    parse_report_path(line);
    check_shown(one_line_text(line));
    if (auto summary = parse_summary_json(line)) {
      const Synopsis synopsis = build_synopsis(*summary);
      check_shown(synopsis.molecule);
      check_shown(synopsis.identity_line);
      for (const auto& [label, value] : synopsis.chart_rows) check_shown(label);
      for (const std::string& text : synopsis.oversight_lines) check_shown(text);
      if (synopsis.synthesis_snippet) check_shown(*synopsis.synthesis_snippet);
      check_shown(news_source_line(*summary));
      for (const FailedSource& source : failed_sources_of(*summary)) {
        check_shown(source.source);
        check_shown(source.reason);
      }
    }
    if (auto preview = parse_intake_analysis_line(line)) {
      preview_keywords(*preview, "examplinib");
      resolve_molecule(*preview, line);
      resolve_context(line);
      check_shown(resolve_ai_summary(*preview, line));
      for (const char* field : {"entity_type", "stage", "species"}) confident_guess(*preview, field, nullptr);
    }
  }
  for (const StepRecord& step : steps) step_row_text(step.label, step, now);
  return 0;
}
