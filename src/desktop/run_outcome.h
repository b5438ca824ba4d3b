#pragma once
// What a finished run tells the user: the status line's text and tone, and what the window keeps.
// One function of the facts the run left, free of Qt, so every rule is tested as a row of a table.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace mirevo {

/// A source that did not answer, as the summary record's `failed_sources` names it.
struct FailedSource {
  std::string source;
  std::string reason;
};

/// The failed sources of a summary record (at most 10, one line each); none when the record has no
/// such list or it is not one.
std::vector<FailedSource> failed_sources_of(const torvane::Json& summary);

/// The start of a reporting window new since the last run ("2026-12-16" of
/// "2026-12-16 to 2026-12-17 (new since last run)"); nullopt for any other label.
std::optional<std::string> incremental_since(const std::string& window_label);

enum class RunKind { report, also_write };

/// Everything a run's end is judged by.
struct RunFacts {
  RunKind kind = RunKind::report;
  /// The document the run wrote or writes: "Pre-Screen report", "De-Risking report", "Plan & deck".
  std::string document;
  bool stopped = false;
  /// Why the child could not be started.
  std::optional<std::string> start_error;
  int exit_status = 0;
  long long seconds = 0;
  /// A report run: a "Report saved to:" line of this run named a .docx. Another document: the
  /// finished run's report is still there to open.
  bool report_saved = false;
  std::vector<FailedSource> failed_sources;
  /// The user ticked "Skip local AI".
  bool model_skipped = false;
  /// The model check found no usable local model (why, as it said).
  std::optional<std::string> model_unavailable;
  /// The plan and deck were asked for.
  bool plan_asked = false;
  /// The plan step said it could write no plan text.
  bool plan_step_skipped = false;
  /// The reporting window the run printed last.
  std::optional<std::string> window_label;
};

enum class Tone { done, warn, fail };

struct RunOutcome {
  Tone tone = Tone::done;
  std::string status;
  /// The run's report can be opened.
  bool report_ready = false;
  /// The step the run was on shows as not finished.
  bool steps_failed = false;
};

/// The outcome of a finished run: success, incomplete (and why), failed, stopped; an incremental
/// run says so in every outcome that saved a report.
RunOutcome run_outcome(const RunFacts& facts);

}  // namespace mirevo
