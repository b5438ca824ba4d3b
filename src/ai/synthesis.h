#pragma once
// The model's synthesis of the whole profile and its per-section insights. Both are built
// from condensed plain-text findings, never from raw records.
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/json.h"

namespace torvane {

/// The synthesis record: available, text, the five fields, note. Prints the step's first line
/// (also with AI off) and at most one bracketed failure line; never fails.
Json generate_regulatory_synthesis(Context& ctx, const Json& profile, bool use_ollama);

/// The sentences of `text` that state a count from a source whose lookup failed in this run (a
/// number, in digits or words, followed within a few words by what that source counts: "41,237
/// FAERS reports" with the FAERS lookup failed). `failed` names the failed sources as
/// `failed_count_sources` does.
std::vector<std::string> sentences_counting_failed_sources(const std::string& text,
                                                           const std::vector<std::string>& failed);
/// The profile's sources whose lookup failed: "drugsfda", "event", "enforcement", "label" (openFDA
/// endpoints), "nadac", "orphan", "trials".
std::vector<std::string> failed_count_sources(const Json& profile);

/// The section insights keyed by section: openfda, orphan, cms, trials for a human asset;
/// animal_vet, trials for an animal one.
Json generate_section_insights(Context& ctx, const Json& profile, bool use_ollama);

/// One insight record {available, text}. No request when AI is off or the findings are blank.
Json generate_section_insight(Context& ctx, const Json& profile, const std::string& section_label,
                              const std::string& section_findings, bool use_ollama);

/// Whole-profile findings for the synthesis prompt, one line per finding.
std::string _condense_profile_for_synthesis(const Json& profile);

// Section findings; each takes the profile member it condenses (null or absent reads as empty).
std::string _condense_openfda_for_insight(const Json& openfda);
std::string _condense_orphan_for_insight(const Json& orphan_drug);
std::string _condense_cms_for_insight(const Json& cms_reimbursement);
std::string _condense_trials_for_insight(const Json& related_trials);

}  // namespace torvane
