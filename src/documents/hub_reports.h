#pragma once
// The Report Hub documents: three short re-reads of the regulatory profile (asset valuation and
// freedom to operate, competitive intelligence, de-risking), with the few figures they derive.
// Nothing here asks a data service or the local model; every figure is computed at rendering
// time from the profile and today's local date, so the same profile gives other years on another day.
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"
#include "documents/report_sections.h"
#include "platform/calendar.h"
#include "platform/json.h"

namespace torvane {

/// Orphan drug marketing exclusivity runs this many years from marketing approval.
inline constexpr int ORPHAN_EXCLUSIVITY_YEARS = 7;
inline constexpr double DAYS_PER_YEAR = 365.25;

/// A date from a text in one of the forms YYYYMMDD, YYYY-MM-DD, YYYY-MM (its first day) or YYYY
/// (1 January), tried in that order against the whole trimmed text. Empty text, "N/A", "Unknown",
/// "Not specified" (any case) and impossible dates give no date.
std::optional<CivilDate> _parse_any_date(const std::string& text);
/// The same for a value as a service sent it: only text is read.
std::optional<CivilDate> _parse_any_date(const Json& value);

/// A figure written with exactly one decimal ("3.0", "12.5"); a negative zero is written "0.0".
std::string one_decimal(double value);
/// The figure rounded to one decimal, as it is stored in the records.
double round_one_decimal(double value);

/// One designation's exclusivity estimate.
struct RunwayRow {
  /// The designation's values as shown: text as sent, numbers and booleans as JSON writes them,
  /// "N/A" where it sent none.
  std::string generic_name, trade_name, sponsor, designation_status, designated_date, marketing_approval_date;
  /// Seven years after the marketing approval, when it has a readable date.
  std::optional<CivilDate> expiry;
  /// From today to the expiry, rounded to one decimal (negative once expired).
  std::optional<double> years_remaining;
  std::string status;
};

struct OrphanRunway {
  std::vector<RunwayRow> rows;  // one per designation, in order
  std::string methodology_note;
};

/// The runway of every designation of the orphan-status record.
OrphanRunway compute_orphan_exclusivity_runway(const OrphanRecord& orphan, const CivilDate& today);

/// How often the comparable products reached approval.
struct ApprovalVelocity {
  bool assessed = false;
  std::string note;
  /// Absent when there was no comparable-product set at all.
  std::optional<long long> comparable_products_considered;
  long long approvals_with_usable_dates = 0;
  // The figures below are set only when assessed (two or more dated approvals).
  std::optional<CivilDate> earliest_approval, latest_approval;
  double span_years = 0;
  double average_gap_years = 0;
  /// Years since the earliest readable start of a related trial (any sponsor), when one has one.
  std::optional<double> years_in_development;
};

/// The velocity read from the comparable products (the class expansion's candidates, or the user's
/// own terms in their place), their approvals and the related trials' starts.
ApprovalVelocity compute_approval_velocity_benchmark(const std::vector<std::string>& candidate_products,
                                                     const std::vector<Approval>& approvals,
                                                     const std::vector<Json>& related_trials, const CivilDate& today);

/// Who else works on the asset's class, and how busy the field looks.
struct ThreatMatrix {
  struct TrialRow {
    std::string title, sponsor, phase, url;
  };
  struct OrphanRow {
    std::string generic_name, sponsor, designation_status;
  };
  std::vector<TrialRow> trial_rows;
  std::vector<OrphanRow> orphan_rows;
  /// Named sponsors across both lists, compared exactly.
  size_t distinct_sponsors = 0;
  std::string threat_level;
  std::string class_crowding_signal;
  std::string class_crowding_note;
};

/// The matrix from the related trials, the orphan-status record and the reimbursement record (its
/// competitive landscape gives the crowding signal). A non-empty `not_assessed` replaces the
/// activity level: a source the level counts was not searched or failed.
ThreatMatrix build_competitive_threat_matrix(const std::vector<Json>& related_trials, const OrphanRecord& orphan,
                                             const ReimbursementRecord& cms, const std::string& not_assessed = "");

/// Designations as a table, the runway cell bold in the accent colour; without designations, why:
/// none found, not searched, or the lookup failed (`orphan`).
void render_orphan_exclusivity_runway_section(Document& doc, const OrphanRunway& runway, const SectionFrame& frame,
                                              const LookupStatus& orphan = {});
void render_approval_velocity_section(Document& doc, const ApprovalVelocity& velocity, const SectionFrame& frame);
/// Special-modality flags read as a barrier to entry.
void render_regulatory_moat_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame);
/// Special-modality flags read as diligence overhead.
void render_overhead_risk_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame);

}  // namespace torvane
