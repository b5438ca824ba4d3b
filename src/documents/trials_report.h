#pragma once
// The "ClinicalTrials.gov — Research Topic Report" of the trials tool: counts, an executive
// summary with the model's overview, a linked summary list and a detailed entry per trial.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/ollama.h"
#include "core/context.h"
#include "platform/json.h"
#include "trials/clinicaltrials_agent.h"

namespace torvane {

inline constexpr const char* TRIALS_REPORT_TITLE = "ClinicalTrials.gov \u2014 Research Topic Report";
/// Longest trial summary printed in the detailed listing (code points, before the "…").
inline constexpr size_t ABSTRACT_MAX_CHARS = 900;
/// Placeholders of the trial records that name nobody: never counted as a sponsor or a person.
inline constexpr const char* UNKNOWN_SPONSOR = "Unknown sponsor";
inline constexpr const char* NOT_LISTED = "Not listed";

/// Said once beside the trials-by-stage chart, whose labels are the stage and status alone.
inline constexpr const char* STAGE_CHART_NOTE =
    "Stages and statuses from the ClinicalTrials.gov registry -- factual, not AI-inferred.";

/// The registry's intervention list as the report prints it: an unknown type left out, a placebo
/// or saline arm marked as the comparator it is; the provenance note kept where it was.
std::string intervention_line(const std::string& asset);

/// Counts over a batch of trial records.
struct TrialStats {
  int total = 0;
  int org_count = 0;     // distinct non-empty `org` values, "Unknown sponsor" left out
  int people_count = 0;  // distinct non-empty names over every `all_pis`, "Not listed" left out
  /// Each distinct snapshot `stage` without its provenance note ("Unknown" when a trial has none)
  /// with its number of trials, in order of first appearance.
  std::vector<std::pair<std::string, int>> stage_counts;
};

TrialStats build_stats_summary(const Json& trials);

/// How the listed trials compare with what the registry holds for the search.
struct RegistryCount {
  std::vector<clinicaltrials_agent::PhraseCount> phrases;
  /// --limit stopped the listing while the registry offered more.
  bool limit_reached = false;
  /// Only trials first posted within the reporting period were kept.
  bool windowed = false;
  /// How many trials, the first of the list, were enriched; absent: all of them.
  std::optional<int> enriched;
};

/// "N trials" when the registry's pages were read to the end, "N of M" when --limit stopped them,
/// "N listed; the registry reported M" when the pages (or a failed request) ended before the
/// registry's own count; with a window, how many were first posted within it.
std::string trials_found_text(int listed, const RegistryCount& counted);

/// What the report shows of one run besides the trials.
struct TrialsReportRequest {
  std::string topic;
  std::string period_label;
  bool use_ollama = false;
  /// Model settings of the overview request; the model is named in the report.
  OllamaSettings model;
  RegistryCount counted;
  /// Why the model was not used (null when it was, or when it was switched off).
  std::optional<std::string> skip_reason;
};

/// An abstract of at most `max_chars` code points: cut after its last whole sentence that ends
/// past half of them, else at its last space, then "…"; shorter text unchanged.
std::string shorten_abstract(const std::string& text, size_t max_chars = ABSTRACT_MAX_CHARS);

/// Writes the topic report of the trial records at output_path (asking the model for the
/// overview on the way); throws std::runtime_error when the document cannot be written.
void generate_trials_report(Context& ctx, const TrialsReportRequest& request, const Json& trials,
                            const std::string& output_path);

}  // namespace torvane
