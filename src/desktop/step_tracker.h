#pragma once
// The run checklist of the Highlights card: which phase of the agent's run is going on, read from
// the agent's ordinary output lines. Pure state over lines and times; the window draws it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"

namespace mirevo {

/// One phase of a report run: the piece of text that the phase's first output line contains.
struct StepDefinition {
  std::string key;
  std::string label;
  std::string marker;
};

const std::vector<StepDefinition>& HUMAN_REPORT_STEPS();
const std::vector<StepDefinition>& ANIMAL_REPORT_STEPS();

/// `stopped`: the run ended while the step was going on.
enum class StepStatus { waiting, in_progress, done, stopped };

/// Times are wall-clock seconds.
struct StepRecord {
  std::string key;
  std::string label;
  std::string marker;
  StepStatus status = StepStatus::waiting;
  std::optional<double> started;
  std::optional<double> elapsed;
};

/// The checklist of one run. The news row is the desktop program's own fetch, so it follows no
/// marker.
struct StepTracker {
  std::vector<StepRecord> steps;
  std::size_t step_ptr = 0;
  StepRecord news_step;
};

/// Fresh records for the species' table (animal, else human), the first step in progress since
/// `now`, so that its time counts from the run's start rather than from its first output line.
std::vector<StepRecord> start_step_tracking(const torvane::Species& species, double now);

/// Advances the checklist for one output line. Returns true when a marker matched (the
/// checklist changed or must be redrawn), false when the line changes nothing.
bool update_steps_for_line(std::vector<StepRecord>& steps, std::size_t& step_ptr, const std::string& line, double now);

/// The run ended without its summary: the step in progress did not finish and is shown so.
void stop_steps(std::vector<StepRecord>& steps);

/// The news row's result arrived at `now`.
void finish_news_step(StepRecord& news_step, double now);

/// The text of one checklist row at `now`.
std::string step_row_text(const std::string& label, const StepRecord& record, double now);

}  // namespace mirevo
