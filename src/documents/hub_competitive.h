#pragma once
// What the Competitive Intelligence report shows beyond its signals: the approved comparators and
// the pipeline trials as tables (each trial with the local model's reading of its registry
// summary, marked as such), a chart of the pipeline by phase and status, and what each signal
// counts, so that a busy pipeline beside few approved products reads as two facts. Also the short
// document of a Report Hub report that has nothing to show for an asset.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "documents/report_sections.h"
#include "platform/calendar.h"

namespace torvane {

struct ThreatMatrix;

/// Longest model text shown per snapshot field; the reading is a pointer, not the summary itself.
inline constexpr size_t SNAPSHOT_FIELD_MAX_CHARS = 360;
/// What marks the model's reading of a trial wherever a document shows it.
inline constexpr const char* SNAPSHOT_LABEL = "AI-read from the registry summary";

/// The model's reading of one trial's registry summary, as the trial record keeps it (`profile`).
struct TrialSnapshot {
  bool recorded = false;   // a record saved before snapshots were kept has none
  bool available = false;  // the model read the summary
  std::string mechanism;
  std::string potential;
  std::string unavailable;  // "Not available (…)" as recorded, when the model did not read it
};

/// Model text cut to SNAPSHOT_FIELD_MAX_CHARS, on one line; "Not specified" fields stay as written.
TrialSnapshot trial_snapshot(const Json& trial);

/// The one labelled line a document shows under a trial: "«SNAPSHOT_LABEL»: mechanism -- «…»;
/// therapeutic potential -- «…»", or "«SNAPSHOT_LABEL»: Not available (…)"; "" with no snapshot.
std::string snapshot_line(const TrialSnapshot& snapshot);

/// One related trial as the pipeline table shows it.
struct PipelineTrial {
  std::string title, nct_id, url, sponsor, phase, status, start, conditions;
  std::optional<long long> enrollment;
  TrialSnapshot snapshot;
};

/// The trials in order; phase and status from their own members, or split from the combined
/// "«phase» · «status»" of records saved before those members.
std::vector<PipelineTrial> pipeline_trials(const std::vector<Json>& trials);

/// Recruiting, not yet recruiting, enrolling by invitation, or active (not recruiting).
bool recruiting_or_active(const std::string& status);

/// What the activity signal counts: "3 related trials listed from the registry (1 recruiting or
/// active) and 3 orphan designations in this class"; a count whose lookup failed or was not made
/// says so ("related trials not known: …").
std::string activity_counts(const Profile& profile);
/// What the crowding signal counts: the Drugs@FDA applications as the pre-screen states them
/// ("4 innovator (NDA/BLA) applications, plus 214 generic (ANDA) applications"), or why unknown.
std::string crowding_counts(const Profile& profile);

/// The signals with what each counts, the approved comparators table (with last listed protection
/// when the listed-patents record is there, read on `today`), the pipeline chart and table, and the
/// orphan designations, under the section heading of `frame`.
void render_competitive_intelligence_body(Document& doc, const Profile& profile, const ThreatMatrix& matrix,
                                          const SectionFrame& frame, const CivilDate& today);

/// Whether a report reading these sources has nothing to show: none was searched for this asset
/// (a failed lookup is a finding to state, so it keeps the full report).
bool nothing_to_show(const std::vector<LookupStatus>& sources);

/// The short document of a report with nothing to show: the title, the report's first section
/// heading (bookmarked as in the full report) over one paragraph saying why and what the run did
/// look at, and the Sources section.
void write_nothing_to_show_report(Context& ctx, const Profile& profile, const std::string& output_path,
                                  const std::string& title, const SectionFrame& section, const std::string& why);

}  // namespace torvane
