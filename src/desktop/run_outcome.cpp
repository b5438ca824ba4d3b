/*
 * Turns the facts of an ended run into one status sentence, a tone and flags for the window.
 * run_outcome settles stopped runs and failed starts first, then passes the rest to report_outcome
 * or also_write_outcome by kind. For a report run, incomplete_reasons gathers what is lacking and
 * makes the tone a warning, while notes adds remarks that leave the tone alone. failed_sources_of
 * and incremental_since read the agent's record and window label, cleaning the text before it
 * enters a sentence.
 */
#include "desktop/run_outcome.h"

#include "desktop/panel_text.h"

namespace mirevo {

using namespace torvane;

namespace {

constexpr std::size_t MAX_FAILED_SOURCES = 10;
constexpr std::size_t SOURCE_NAME_LENGTH = 60;
// Compared character for character with the end of the label, leading space included, so it must
// match the agent's wording exactly.
const std::string NEW_SINCE_LAST_RUN = " (new since last run)";

// Three sources read "A, B and C", two read "A and B", and one stands alone.
std::string joined(const std::vector<FailedSource>& sources) {
  std::string text;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (i > 0) text += i + 1 == sources.size() ? " and " : ", ";
    text += sources[i].source;
  }
  return text;
}

// The plan is written by the local model: without it (skipped, unreachable, or the step said so)
// the plan and deck carry no plan text.
bool plan_text_missing(const RunFacts& facts) {
  return facts.plan_asked && (facts.plan_step_skipped || facts.model_skipped || facts.model_unavailable);
}

// Why a saved report is incomplete, each a clause of one sentence.
std::vector<std::string> incomplete_reasons(const RunFacts& facts) {
  std::vector<std::string> reasons;
  if (!facts.failed_sources.empty())
    reasons.push_back(joined(facts.failed_sources) + " did not answer, so " +
                      (facts.failed_sources.size() == 1 ? "its" : "their") + " counts are not known");
  // A model skipped by choice is no reason here, since notes reports it. If a plan was asked for,
  // though, skipping the model still makes the run incomplete through plan_text_missing.
  if (facts.model_unavailable && !facts.model_skipped)
    reasons.push_back(
        "local AI was unreachable, so no search terms were expanded and no AI synthesis was written (a drug class was "
        "searched only as typed, and its counts may be 0)");
  if (plan_text_missing(facts)) reasons.push_back("no plan text could be generated for the plan and deck");
  return reasons;
}

// Needs at least one reason, since an empty list would give a lone "."; report_outcome checks for
// that before each call.
std::string sentence_of(const std::vector<std::string>& reasons) {
  std::string text;
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? "" : "; ") + reasons[i];
  return text + ".";
}

// What the user should know about a saved report beyond whether it is complete.
std::string notes(const RunFacts& facts) {
  // Each note begins with a space because it is appended to a finished sentence.
  std::string text;
  if (facts.model_skipped) text += " Local AI skipped, as you chose: no search-term expansion and no AI synthesis.";
  if (facts.window_label)
    if (auto since = incremental_since(*facts.window_label))
      text +=
          " Incremental run: adverse events and recalls only since " + *since + "; tick Full search for everything.";
  return text;
}

RunOutcome report_outcome(const RunFacts& facts) {
  const std::string seconds = std::to_string(facts.seconds);
  const std::vector<std::string> reasons = incomplete_reasons(facts);
  const std::string saved = facts.document + " saved";
  RunOutcome outcome;
  outcome.report_ready = facts.report_saved;
  if (facts.exit_status == 0 && facts.report_saved) {
    if (reasons.empty()) {
      outcome.tone = Tone::done;
      outcome.status = "Done in " + seconds + "s -- " + saved + "." + notes(facts);
    } else {
      outcome.tone = Tone::warn;
      outcome.status =
          "Finished in " + seconds + "s -- " + saved + ", but incomplete: " + sentence_of(reasons) + notes(facts);
    }
    return outcome;
  }
  // Three cases remain: success without a report file, an error after the report was saved, and an
  // error without a report.
  outcome.steps_failed = true;
  const std::string why = reasons.empty() ? "" : " Also: " + sentence_of(reasons);
  if (facts.exit_status == 0) {
    outcome.tone = Tone::warn;
    outcome.status = "Finished in " + seconds + "s (no report file detected -- check the Progress log below)." + why;
  } else if (facts.report_saved) {
    // A later step (plan or deck) failed after the report was written: the report stays reachable.
    outcome.tone = Tone::warn;
    outcome.status = "Finished with errors (exit code " + std::to_string(facts.exit_status) + ") -- " + saved +
                     "; see the Progress log below." + why + notes(facts);
  } else {
    // The reasons and notes are left out here, as they describe a report and none was saved.
    outcome.tone = Tone::fail;
    outcome.status =
        "Something went wrong (exit code " + std::to_string(facts.exit_status) + ") -- see the Progress log below.";
  }
  return outcome;
}

RunOutcome also_write_outcome(const RunFacts& facts) {
  RunOutcome outcome;
  outcome.report_ready = facts.report_saved;
  const std::string seconds = std::to_string(facts.seconds);
  // The exit code is tested before the plan text, so a failed run is never described as written.
  if (facts.exit_status != 0) {
    outcome.tone = Tone::fail;
    outcome.status = facts.document + " could not be written (exit code " + std::to_string(facts.exit_status) +
                     ") -- see the Progress log below.";
  } else if (plan_text_missing(facts)) {
    outcome.tone = Tone::warn;
    outcome.status = facts.document + " written in " + seconds +
                     "s, but no plan text could be generated: local AI was not available, so the documents say so "
                     "in its place.";
  } else {
    outcome.tone = Tone::done;
    outcome.status = facts.document + " written in " + seconds + "s.";
  }
  return outcome;
}

}  // namespace

std::vector<FailedSource> failed_sources_of(const Json& summary) {
  std::vector<FailedSource> sources;
  for (const Json& item : list_member(summary, "failed_sources")) {
    // Counts the sources kept, not the entries read: an entry without a usable name is skipped and
    // takes none of the ten places.
    if (sources.size() == MAX_FAILED_SOURCES) break;
    std::string source = one_line_text(string_member(item, "source"), SOURCE_NAME_LENGTH);
    if (source.empty()) continue;
    sources.push_back({std::move(source), one_line_text(string_member(item, "reason"), 200)});
  }
  return sources;
}

std::optional<std::string> incremental_since(const std::string& window_label) {
  // The length test must come first: for a label shorter than the suffix, the subtraction would
  // wrap round to a huge position.
  if (window_label.size() < NEW_SINCE_LAST_RUN.size() ||
      window_label.compare(window_label.size() - NEW_SINCE_LAST_RUN.size(), NEW_SINCE_LAST_RUN.size(),
                           NEW_SINCE_LAST_RUN) != 0)
    return std::nullopt;
  const auto to = window_label.find(" to ");
  // In "2026-12-16 to 2026-12-17 (new since last run)" the first " to " is at position 10, so the
  // ten characters before it are the start. At position 0 there would be no start to report.
  if (to == std::string::npos || to == 0) return std::nullopt;
  return one_line_text(window_label.substr(0, to), 40);
}

// The order matters: exit_status is 0 by default, so a run that never started would pass for a
// successful one if start_error were not tested before the exit code. A stop comes before both, so
// whatever exit code a stopped run leaves is not reported as an error.
RunOutcome run_outcome(const RunFacts& facts) {
  if (facts.stopped) {
    RunOutcome outcome;
    outcome.tone = Tone::warn;
    outcome.report_ready = facts.kind == RunKind::also_write && facts.report_saved;
    outcome.status = facts.kind == RunKind::also_write ? "Stopped -- " + facts.document + " was not written."
                                                       : "Stopped -- no report was saved for this run.";
    return outcome;
  }
  if (facts.start_error) {
    RunOutcome outcome;
    outcome.tone = Tone::fail;
    outcome.report_ready = facts.kind == RunKind::also_write && facts.report_saved;
    outcome.steps_failed = true;
    outcome.status = "Failed to start.";
    return outcome;
  }
  return facts.kind == RunKind::also_write ? also_write_outcome(facts) : report_outcome(facts);
}

}  // namespace mirevo
