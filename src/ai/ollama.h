#pragma once
// The local Ollama client: availability check, generation requests, answer decoding.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/context.h"
#include "core/result.h"
#include "platform/json.h"

namespace torvane {

struct Availability {
  bool ok = false;
  std::optional<std::string> skip_reason;  // null when ok
  std::string resolved_model;
};

/// GET «base»/api/tags (5 s) and the three outcomes, with their printed lines.
Availability check_ollama_available(Context& ctx, const std::string& ollama_url, const std::string& model);

/// Takes the check's model for every later request of the run. A report run announces a
/// switch with the "Using" line (announce); the intake preview switches silently.
void adopt_resolved_model(Output& out, const Availability& availability, std::string& model, bool announce);

/// Model settings of one request: the agent's run settings or the registry module's own.
struct OllamaSettings {
  std::string url;  // the generation endpoint
  std::string model;
  int timeout = 90;  // seconds, for the connection and for the answer
};

/// The run settings of the agent module (ctx's endpoint, model and timeout).
OllamaSettings run_ollama_settings(const Context& ctx);

/// Result of one generation request: the `response` member (empty when absent), or why not. The
/// failure's kind tells a refused connection, a timeout, an error status (its text "HTTP «status»
/// ...", its body kept) and an unreadable answer apart; its text is what a step prints.
using Generation = Result<std::string>;

/// The answer without a leading thinking block: "<think>" after optional white space, through
/// "</think>" and the white space after it. A block that is never closed leaves nothing (the model
/// stopped while thinking). Any other answer is returned unchanged.
std::string strip_thinking(const std::string& response);

/// POST {model, prompt, stream:false[, format:"json"]}; any non-2xx or undecodable envelope fails,
/// and so does a timeout that is not a positive number of seconds (no request is made then).
/// The text is the answer after strip_thinking, so no step ever reads a model's thinking.
Generation ollama_generate(Context& ctx, const OllamaSettings& settings, const std::string& prompt, bool json_mode);

/// The prompt template with every «name» marker replaced by its value in one pass (inserted
/// values are never scanned for markers). Unknown markers stay as written.
std::string fill_prompt(std::string_view prompt_template,
                        std::initializer_list<std::pair<std::string_view, std::string>> values);

/// Trim, drop ``` fences (with "json"), trim, decode; only a JSON object succeeds. Otherwise a
/// not_json failure "the model's answer is not valid JSON («detail»)" or an unexpected_answer
/// "the model's answer is not a JSON object".
Result<Json> decode_json_answer(const std::string& response);

/// A JSON-mode request decoded to an object, or the failure of the request or of the decoding.
using JsonGeneration = Result<Json>;
JsonGeneration ollama_generate_json(Context& ctx, const OllamaSettings& settings, const std::string& prompt);

/// Member conventions of model answers: set unless absent, null, false, 0, "", [] or {}; the
/// texts "true" and "false" read as the booleans they name.
bool is_set(const Json* value);
bool is_set(const Json& object, const std::string& key);
/// Text of a value: strings unchanged; null as ""; a list as the texts of its items joined by
/// ", "; anything else as JSON text. Then clean_text unless raw.
std::string text_of(const Json& value, bool clean = true);
/// Text of a member, or "" when absent.
std::string member_text(const Json& object, const std::string& key, bool clean = true);

/// Whether a model's cleaned text names nothing: empty, or "null", "none", "n/a" in any letter case
/// (models write these where the member should have been null).
bool names_nothing(const std::string& cleaned);

/// The unavailable translational snapshot: all four fields "Not available («reason»)".
Json default_profile(const std::string& reason = "Ollama disabled");

}  // namespace torvane
