#pragma once
// Search-term building: the molecule plus phrases the model draws from the context.
#include <string>
#include <vector>

#include "agent/context.h"
#include "ai/ollama.h"

namespace torvane {

/// At most max_terms phrases from the model (text mode); empty on any failure.
std::vector<std::string> expand_with_context(Context& ctx, const OllamaSettings& settings, const std::string& topic,
                                             const std::string& context, int max_terms = 3);
/// The agent's name-variant terms: always starts with the molecule as entered.
std::vector<std::string> build_search_terms(Context& ctx, const std::string& molecule, const std::string& context,
                                            bool use_ollama);

}  // namespace torvane
