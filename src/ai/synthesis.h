#pragma once
// The model's synthesis of the whole profile and its per-section insights. Both are built
// from condensed plain-text findings, never from raw records.
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"

namespace torvane {

/// The synthesis record. Prints the step's first line (also with AI off) and at most one
/// bracketed failure line; never fails.
Synthesis generate_regulatory_synthesis(Context& ctx, const Profile& profile, bool use_ollama);

/// The sentences of `text` that state a count from a source whose lookup failed in this run (a
/// number, in digits or words, followed within a few words by what that source counts: "41,237
/// FAERS reports" with the FAERS lookup failed). `failed` names the failed sources as
/// `failed_count_sources` does.
std::vector<std::string> sentences_counting_failed_sources(const std::string& text,
                                                           const std::vector<std::string>& failed);
/// The profile's sources whose lookup failed: "drugsfda", "event", "enforcement", "label" (openFDA
/// endpoints), "nadac", "orphan", "trials".
std::vector<std::string> failed_count_sources(const Profile& profile);

/// An insight for each section the run covers: openfda, orphan, cms, trials for a human asset;
/// animal_vet, trials for an animal one.
SectionInsights generate_section_insights(Context& ctx, const Profile& profile, bool use_ollama);

/// One section's insight. No request when AI is off or the findings are blank.
Insight generate_section_insight(Context& ctx, const Profile& profile, const std::string& section_label,
                                 const std::string& section_findings, bool use_ollama);

/// Whole-profile findings for the synthesis prompt, one line per finding.
std::string _condense_profile_for_synthesis(const Profile& profile);

// Section findings; each takes the profile member it condenses.
std::string _condense_openfda_for_insight(const OpenFdaRecord& openfda);
std::string _condense_orphan_for_insight(const OrphanRecord& orphan_drug);
std::string _condense_cms_for_insight(const ReimbursementRecord& cms_reimbursement);
std::string _condense_trials_for_insight(const RelatedTrials& related_trials);

}  // namespace torvane
