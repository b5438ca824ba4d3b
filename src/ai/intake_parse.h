#pragma once
// Free-text intake parsing for the chat-style intake preview.
#include <string>

#include "core/context.h"
#include "platform/json.h"

namespace torvane {

/// The intake analysis record; never fails (fallback record on any failure).
Json parse_freetext_intake(Context& ctx, const std::string& freetext, bool use_ollama);

}  // namespace torvane
