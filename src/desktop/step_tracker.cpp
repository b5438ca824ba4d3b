/*
 * Keeps a checklist of run phases and moves it forward as marker texts turn up in output lines.
 * start_step_tracking copies a species' table into records, update_steps_for_line advances them
 * with the caller's step_ptr, and stop_steps closes what is still open. The clock is never read
 * here: times come in as `now`, so the values of one run must share one time base.
 */
#include "desktop/step_tracker.h"

#include "desktop/run_text.h"

namespace mirevo {

// The order of the rows is the order in which markers are searched. The "Building " row has to
// stay last, because only the last row is ended by its own marker coming again.
const std::vector<StepDefinition>& HUMAN_REPORT_STEPS() {
  static const std::vector<StepDefinition> steps = {
      {"expand", "Expanding molecule/target into search terms", "Expanding molecule/target:"},
      {"openfda", "Querying FDA approvals, safety signals & labeling", "Querying openFDA for:"},
      {"orphan", "Checking Orphan Drug Designation status", "Checking Orphan Drug Designation status"},
      {"cms", "Checking CMS/NADAC reimbursement pricing", "Checking CMS/NADAC reimbursement pricing"},
      {"trials", "Cross-referencing related clinical trials", "[ClinicalTrials.gov cross-reference] Searching for:"},
      {"synthesis", "Generating AI synthesis & insights", "Generating AI synthesis"},
      {"compiling", "Compiling your report", "Building "},
  };
  return steps;
}

const std::vector<StepDefinition>& ANIMAL_REPORT_STEPS() {
  static const std::vector<StepDefinition> steps = {
      {"expand", "Expanding molecule/target into search terms", "Expanding molecule/target:"},
      {"cvm", "Querying FDA-CVM animal & veterinary adverse events", "Querying FDA-CVM (Animal & Veterinary) for:"},
      {"synthesis", "Generating AI synthesis & insights", "Generating AI synthesis"},
      {"compiling", "Compiling your report", "Building "},
  };
  return steps;
}

std::vector<StepRecord> start_step_tracking(const torvane::Species& species, double now) {
  const auto& table = species.is_animal() ? ANIMAL_REPORT_STEPS() : HUMAN_REPORT_STEPS();
  std::vector<StepRecord> steps;
  for (const auto& step : table) {
    StepRecord record;
    record.key = step.key;
    record.label = step.label;
    record.marker = step.marker;
    steps.push_back(record);
  }
  if (!steps.empty()) {
    steps.front().status = StepStatus::in_progress;
    steps.front().started = now;
  }
  return steps;
}

bool update_steps_for_line(std::vector<StepRecord>& steps, std::size_t& step_ptr, const std::string& line, double now) {
  if (step_ptr >= steps.size()) return false;
  // The search begins at the current step, so a marker of an earlier phase cannot move the
  // checklist back.
  std::size_t matched = step_ptr;
  while (matched < steps.size() && line.find(steps[matched].marker) == std::string::npos) ++matched;
  if (matched == steps.size()) return false;

  // Phases whose first line never came (trials skipped, a marker inside other text) are done
  // without a duration.
  for (std::size_t i = step_ptr; i < matched; ++i) {
    // With the pointer on step 0, started at 10, a line for step 2 at 25 gives step 0 a duration
    // of 15; step 1 never started and gets none.
    StepRecord& skipped = steps[i];
    if (skipped.status == StepStatus::done) continue;
    skipped.status = StepStatus::done;
    skipped.elapsed = skipped.started ? std::optional<double>(now - *skipped.started) : std::nullopt;
  }

  StepRecord& step = steps[matched];
  if (step.status != StepStatus::done) {
    // The last marker seen a second time (the plan's "Building " after the report's) ends it.
    if (matched + 1 == steps.size() && step.started) {
      step.status = StepStatus::done;
      step.elapsed = now - *step.started;
    } else {
      // A repeated marker keeps the first start time, so the first step goes on counting from the
      // start of the run.
      step.status = StepStatus::in_progress;
      if (!step.started) step.started = now;
    }
  }
  step_ptr = matched;
  return true;
}

void finish_news_step(StepRecord& news_step, double now) {
  news_step.status = StepStatus::done;
  news_step.elapsed = news_step.started ? std::optional<double>(now - *news_step.started) : std::nullopt;
}

// Waiting and done rows stay as they are; only a step in progress becomes stopped.
void stop_steps(std::vector<StepRecord>& steps) {
  for (StepRecord& step : steps)
    if (step.status == StepStatus::in_progress) step.status = StepStatus::stopped;
}

// A done step of 65 seconds reads "1:05" after its label; one without a duration shows a dash
// there. A step in progress is timed up to `now`, so its row must be redrawn for the time to
// advance.
std::string step_row_text(const std::string& label, const StepRecord& record, double now) {
  switch (record.status) {
    case StepStatus::done:
      return "\u2713 " + label + " \u2014 " + (record.elapsed ? format_duration(*record.elapsed) : "\u2014");
    case StepStatus::in_progress:
      return "\u2026 " + label + " \u2014 " + (record.started ? format_duration(now - *record.started) : "0:00");
    case StepStatus::stopped: return "\u2717 " + label + " \u2014 not finished";
    case StepStatus::waiting: break;
  }
  return label + " \u2014 waiting\u2026";
}

}  // namespace mirevo
