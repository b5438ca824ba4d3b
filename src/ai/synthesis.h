#pragma once
// The model's synthesis of the whole profile and its per-section insights.
#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

Json generate_regulatory_synthesis(Context& ctx, const Json& profile, bool use_ollama);
Json generate_section_insights(Context& ctx, const Json& profile, bool use_ollama);

}  // namespace torvane
