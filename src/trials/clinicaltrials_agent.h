#pragma once
// The ClinicalTrials.gov registry module (also used by the trials report tool).
#include <optional>
#include <string>

#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

/// Up to `limit` trial records for the molecule and context.
Json enrich_related_trials(Context& ctx, const std::string& molecule, const std::string& context, bool use_ollama,
                           const std::optional<std::string>& skip_reason, int limit = 5);

}  // namespace torvane
