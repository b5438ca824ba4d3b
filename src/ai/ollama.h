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
  int timeout = 90;  // seconds: the connection, and each silence once the answer has begun
};

/// Sizes of a generation request. Ollama gives a request a small context (4k tokens without a GPU)
/// unless `options.num_ctx` asks for more, and then drops the front of a longer prompt, so every
/// request sends one, sized from the prompt and kept the same for the run (a new size reloads the
/// model).
inline constexpr int DEFAULT_TRAINED_CONTEXT = 8192;  // a model whose trained length the server did not say
inline constexpr int MAX_RUN_CONTEXT = 32768;         // the model's memory grows with its context
inline constexpr int RUN_CONTEXT_FLOOR = 8192;        // the first request's size covers the later prompts
inline constexpr int CONTEXT_STEP_TOKENS = 2048;
inline constexpr int ANSWER_ALLOWANCE_TOKENS = 2048;  // room left for the answer
/// Time limits of a generation request. The timeout setting limits each silence once the answer
/// has begun. Ollama is silent while it loads the model and reads the prompt, so the wait for the
/// first words is the setting twice (the second for a model load) plus the prompt's reading time
/// at a CPU's pace; an unstreamed answer may take UNSTREAMED_WAIT_FACTOR settings more. No request
/// takes longer than the ceiling.
inline constexpr double PROMPT_READ_TOKENS_PER_S = 20;  // a CPU's pace, with a margin
inline constexpr double UNSTREAMED_WAIT_FACTOR = 10;
inline constexpr double GENERATION_CEILING_MINUTES = 20;
inline constexpr double PROGRESS_EVERY_S = 30;
inline constexpr double MODEL_PROBE_TIMEOUT_S = 5;
/// How long the server keeps the model loaded: across the pauses between a run's steps, then briefly.
inline constexpr const char* RUN_KEEP_ALIVE = "10m";
inline constexpr const char* AFTER_RUN_KEEP_ALIVE = "1m";

/// What a step tells the client besides its prompt.
struct StepOptions {
  std::string step = "AI step";  // names the step in progress and warning lines
  const Json* schema = nullptr;  // a JSON step's answer schema, sent as `format` where the server takes it
};

/// Answer schemas for JSON steps: an object whose members are all required; a text, a text or
/// null, a boolean, a list of texts.
Json object_schema(std::initializer_list<std::pair<std::string, Json>> members);
Json text_schema();
Json nullable_text_schema();
Json bool_schema();
Json text_list_schema();

/// Conservative token count of a text: one per three bytes.
int estimate_tokens(const std::string& text);
/// Bytes of variable text a prompt may carry beside `fixed_bytes` of instructions and still fit
/// the largest context this run gives the model, answer included. Asks the server once per run.
size_t prompt_room_bytes(Context& ctx, const OllamaSettings& settings, size_t fixed_bytes);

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

/// POST {model, prompt, stream:true[, format], options:{num_ctx}, keep_alive} and reads the streamed
/// pieces. Once per run the server is asked for the model's trained context length (/api/show) and
/// its version (/api/version: whether `format` may carry a schema); a JSON step sends its schema
/// there, else "json". Any non-2xx, an {"error"} piece, an undecodable answer or one cut at the
/// context's end fails, and so does a timeout that is not a positive number of seconds (no request
/// is made then). Long answers print a progress line now and then; every answer adds to the run's
/// cost (ctx.model_use). The text is the answer after strip_thinking (thinking pieces are never
/// part of it), so no step ever reads a model's thinking.
Generation ollama_generate(Context& ctx, const OllamaSettings& settings, const std::string& prompt, bool json_mode,
                           const StepOptions& step = {});

/// The prompt template with every «name» marker replaced by its value in one pass (inserted
/// values are never scanned for markers). Unknown markers stay as written.
std::string fill_prompt(std::string_view prompt_template,
                        std::initializer_list<std::pair<std::string_view, std::string>> values);

/// Trim, drop ``` fences (with "json"), trim, decode; only a JSON object succeeds. Otherwise a
/// not_json failure "the model's answer is not valid JSON («detail»)" or an unexpected_answer
/// "the model's answer is not a JSON object".
Result<Json> decode_json_answer(const std::string& response);

/// A JSON-mode request decoded to an object, or the failure of the request or of the decoding.
/// An answer that does not decode is asked for once more, unstreamed.
using JsonGeneration = Result<Json>;
JsonGeneration ollama_generate_json(Context& ctx, const OllamaSettings& settings, const std::string& prompt,
                                    const StepOptions& step = {});

/// The run's one line on its model use ("Local AI cost: ..."), or nullopt when it asked nothing.
std::optional<std::string> model_cost_line(const Context& ctx);
/// The same as a record: model, requests, prompt_tokens, generated_tokens, model_seconds.
Json model_cost_record(const Context& ctx);
/// After the run's last request: lets the server unload the model soon (AFTER_RUN_KEEP_ALIVE).
void release_model(Context& ctx);

/// A note written for a model that was not available («Local AI wasn't available, so ...»), told as
/// the user's choice when they switched the model off.
std::string model_off_note(const Context& ctx, const std::string& unavailable_note);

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
