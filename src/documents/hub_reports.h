#pragma once
// The Report Hub documents: three short re-reads of the regulatory profile (asset valuation and
// freedom to operate, competitive intelligence, de-risking), with the few figures they derive.
// Nothing here asks a data service or the local model; every figure is computed at rendering
// time from the profile and today's local date, so the same profile gives other years on another day.
#include <optional>
#include <string>

#include "documents/report_sections.h"
#include "platform/calendar.h"
#include "platform/json.h"

namespace torvane {

/// Orphan drug marketing exclusivity runs this many years from marketing approval.
inline constexpr int ORPHAN_EXCLUSIVITY_YEARS = 7;
inline constexpr double DAYS_PER_YEAR = 365.25;

/// A date from a text value in one of the forms YYYYMMDD, YYYY-MM-DD, YYYY-MM (its first day) or
/// YYYY (1 January), tried in that order against the whole trimmed text. Non-text values, empty
/// text, "N/A", "Unknown", "Not specified" (any case) and impossible dates give no date.
std::optional<CivilDate> _parse_any_date(const Json& value);

/// A figure written with exactly one decimal ("3.0", "12.5"); a negative zero is written "0.0".
std::string one_decimal(double value);
/// The figure rounded to one decimal, as it is stored in the records.
double round_one_decimal(double value);

/// The runway record (`rows`, `methodology_note`) for the designations of an orphan-status record.
Json compute_orphan_exclusivity_runway(const Json& orphan_record, const CivilDate& today);

/// The velocity record from the class expansion's candidate products, the openFDA approval records
/// and the related trials (any of them may be absent or of the wrong kind: empty).
Json compute_approval_velocity_benchmark(const Json& class_expansion, const Json& approvals, const Json& related_trials,
                                         const CivilDate& today);

/// The threat-matrix record from the related trials, the orphan-status record and the
/// reimbursement record (its competitive landscape gives the crowding signal). A non-empty
/// `not_assessed` replaces the activity level: a source the level counts was not searched or failed.
Json build_competitive_threat_matrix(const Json& related_trials, const Json& orphan_record, const Json& cms_record,
                                     const std::string& not_assessed = "");

/// Designations as a table, the runway cell bold in the accent colour; without designations, why:
/// none found, not searched, or the lookup failed (`orphan`).
void render_orphan_exclusivity_runway_section(Document& doc, const Json& runway, const SectionFrame& frame,
                                              const LookupStatus& orphan = {});
void render_approval_velocity_section(Document& doc, const Json& velocity, const SectionFrame& frame);
/// Special-modality flags read as a barrier to entry.
void render_regulatory_moat_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame);
/// Special-modality flags read as diligence overhead.
void render_overhead_risk_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame);

}  // namespace torvane
