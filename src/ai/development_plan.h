#pragma once
// The product development plan: one JSON-mode request over condensed findings of the profile and
// the mechanism of action the user entered, with a fallback record when there is no plan.
#include <optional>
#include <string>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

/// The five plan fields, in record order; each null when there is no plan.
inline constexpr const char* _EMPTY_DEV_PLAN_FIELDS[] = {"regulatory_pathway_summary", "development_stages",
                                                         "manufacturing_considerations", "timeline_estimate",
                                                         "key_risks"};

/// The plan record: available, the five fields, note. Prints at most one bracketed failure line;
/// never fails. `moa` is the --moa value (absent or blank: not specified).
Json generate_product_development_plan(Context& ctx, const Profile& profile, const std::optional<std::string>& moa,
                                       bool use_ollama);

/// The plan prompt's findings, one line each.
std::string _condense_profile_for_plan(const Profile& profile, const std::optional<std::string>& moa);

}  // namespace torvane
