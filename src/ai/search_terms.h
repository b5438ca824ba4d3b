#pragma once
// Search-term building: the molecule plus phrases the model draws from the context.
#include <string>
#include <vector>

#include "ai/ollama.h"
#include "core/context.h"

namespace torvane {

/// Lower-case line beginnings that mark a line of the model's answer as filler (plain prefixes).
const std::vector<std::string>& _PREAMBLE_STARTERS();
inline constexpr int MAX_PHRASE_WORDS = 6;

/// At most max_terms phrases from the model (text mode); empty on any failure and, without a
/// request, for an empty context.
std::vector<std::string> expand_with_context(Context& ctx, const OllamaSettings& settings, const std::string& topic,
                                             const std::string& context, int max_terms = 3);
/// Whether one cleaned answer line is usable as a search phrase.
bool _looks_like_a_real_phrase(const std::string& line, int max_words = MAX_PHRASE_WORDS);
/// The agent's name-variant terms: always starts with the molecule as entered.
std::vector<std::string> build_search_terms(Context& ctx, const std::string& molecule, const std::string& context,
                                            bool use_ollama);

}  // namespace torvane
