#pragma once
// The short overview of a batch of research items, written by the local model.
#include <optional>
#include <string>

#include "ai/ollama.h"
#include "core/context.h"
#include "platform/json.h"

namespace torvane {

/// Most items described to the model.
inline constexpr size_t OVERVIEW_ITEMS = 15;

/// A 3-5 sentence landscape paragraph over the items (records with `title` and a `profile`
/// snapshot), cleaned to one line. nullopt without local AI, without items, for an empty answer,
/// or when the request fails (then one bracketed line is printed). A non-empty `fields_line`
/// (which fields the items carry) is added as its own line after the instructions.
std::optional<std::string> generate_narrative_summary(Context& ctx, const OllamaSettings& settings,
                                                      const std::string& topic, const Json& items, bool use_ollama,
                                                      const std::string& item_label,
                                                      const std::string& fields_line = "");

}  // namespace torvane
