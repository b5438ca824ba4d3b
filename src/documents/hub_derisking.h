#pragma once
// The De-Risking report's own content: what applies at the stage the user gave, the safety profile
// of the comparable products, the regulatory pathway with the oversight of each stage, and the
// orphan designations others hold with what they can block. Every figure is read from the same
// records, and through the same rules, as the pre-screen's.
#include <cstddef>
#include <string>
#include <vector>

#include "core/profile.h"
#include "core/verdicts.h"
#include "documents/report_sections.h"
#include "platform/json.h"

namespace torvane {

struct OrphanRunway;
struct RunwayRow;

/// What orphan exclusivity blocks, said once in every De-Risking report of a human asset.
inline constexpr const char* ORPHAN_BLOCKING_RULE =
    "Once such a drug is approved for the rare disease, FDA may not approve the same drug for the same use for "
    "seven years unless the later one is clinically superior; a different drug is not blocked.";

/// What the report covers for the stage and species of the intake: at the preclinical stage the
/// IND-enabling checks; later, that the asset is past them and what still applies. An unknown
/// stage gets the general reading.
std::string stage_framing(const Intake& intake);

/// "18.9%": the count's share of the total with one decimal; "" when the total is not positive.
std::string share_of(long long count, long long total);

/// The recalls (indexes into the list) under one classification label ("Class I" ...).
struct RecallClassGroup {
  std::string label;
  std::vector<size_t> recalls;
};
/// Class I, II and III first in that order, any other classification after them in the order met;
/// recalls keep their order inside a group.
std::vector<RecallClassGroup> recalls_by_class(const std::vector<Recall>& recalls);

/// Whether an orphan designation is for the same drug as the asset: known only for an asset named
/// as one product (a class names no one drug).
enum class SameDrug { same, different, unknown };
SameDrug same_drug_as_asset(const Designation& designation, const Profile& profile);

/// The indications the user's context names (as the class expansion read them) that the
/// designation's use names, compared without letter case; in the context's order.
std::vector<std::string> shared_indications(const Designation& designation, const Profile& profile);

/// What one designation can mean for the asset: blocked or not, and until when (the runway row of
/// `compute_orphan_exclusivity_runway` gives the estimate).
std::string orphan_designation_meaning(const Designation& designation, SameDrug same, const RunwayRow& runway_row);

/// The section that opens the body: the stage framing.
void render_stage_framing(Document& doc, const Profile& profile, const SectionFrame& frame);
/// Boxed warnings whole, the top reactions with their share of reports, the serious share, and the
/// recalls by classification with firm and date (an animal asset: its FDA-CVM reports only).
void render_safety_profile_section(Document& doc, const Profile& profile, const SectionFrame& frame);
/// The pathway's verdict with its rule (a human asset) or CVM's pathway (an animal one), then the
/// oversight of each stage.
void render_pathway_and_oversight_section(Document& doc, const Profile& profile, const Scorecard& scorecard,
                                          const SectionFrame& frame);
/// The designations found with what each can block; for an animal asset, MUMS designation instead.
void render_orphan_holders_section(Document& doc, const Profile& profile, const OrphanRunway& runway,
                                   const SectionFrame& frame);

}  // namespace torvane
