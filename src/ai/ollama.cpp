#include "ai/ollama.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/fetch.h"
#include "core/protocol.h"
#include "core/text.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

std::string server_base(const std::string& ollama_url) {
  auto at = ollama_url.rfind("/api");
  return at == std::string::npos ? ollama_url : ollama_url.substr(0, at);
}

// The model client's words for a failed request: an error status reads "HTTP «status» ...".
Failure in_client_words(Failure failure) {
  if (failure.kind == FailureKind::http_status) failure.text = "HTTP " + failure.text;
  return failure;
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Failure unexpected_answer(const std::string& text) {
  Failure failure;
  failure.kind = FailureKind::unexpected_answer;
  failure.text = text;
  return failure;
}

// Names of the installed models in the server's order; a missing or null name reads as "".
// nullopt when the answer is not of the documented shape (counts as an unusable answer).
std::optional<std::vector<std::string>> installed_names(const Json& tags) {
  if (!tags.is_object()) return std::nullopt;
  std::vector<std::string> names;
  const Json* models = member(tags, "models");
  if (!models || models->is_null()) return names;
  if (!models->is_array()) return std::nullopt;
  for (const auto& entry : *models) {
    if (!entry.is_object()) return std::nullopt;
    const Json* name = member(entry, "name");
    if (!name || name->is_null()) {
      names.emplace_back();
    } else if (name->is_string()) {
      names.push_back(name->get<std::string>());
    } else {
      return std::nullopt;
    }
  }
  return names;
}

}  // namespace

Availability check_ollama_available(Context& ctx, const std::string& ollama_url, const std::string& model) {
  const std::string base = server_base(ollama_url);
  HttpRequest request;
  request.url = base + "/api/tags";
  request.service = "Ollama";
  request.connect_timeout_s = 5;
  request.data_timeout_s = 5;
  const Result<Json> tags = fetch_json(ctx, request);

  std::string error;
  std::optional<std::vector<std::string>> installed;
  if (!tags) {
    error = in_client_words(tags.failure()).text;
  } else {
    installed = installed_names(*tags);
    if (!installed) error = "unexpected answer from /api/tags";
  }
  if (!installed) {
    std::string reason = "could not connect to Ollama at " + base + " (" + error + ")";
    ctx.out.line("");
    ctx.out.line(printable(std::string(MODEL_CHECK_PREFIX) + reason));
    ctx.out.line("  -> Open a Terminal tab and run: ollama serve   (leave it running), then re-run this script.");
    ctx.out.line("  -> Continuing without local-AI keyword expansion or the Translational Snapshot.");
    ctx.out.line("");
    return {false, reason, model};
  }

  const std::vector<std::string>& names = *installed;
  if (names.empty()) {
    std::string reason = "Ollama is running but no models are installed";
    ctx.out.line("");
    ctx.out.line(printable(std::string(MODEL_CHECK_PREFIX) + reason));
    ctx.out.line(printable("  -> Run: ollama pull " + model));
    ctx.out.line("");
    return {false, reason, model};
  }
  for (const auto& name : names) {
    if (name == model || name.rfind(model + ":", 0) == 0) {
      ctx.out.line(printable(std::string(MODEL_CHECK_PREFIX) + "OK -- using model '" + model + "'."));
      ctx.out.line("");
      return {true, std::nullopt, model};
    }
  }
  std::string fallback = names.front();
  for (const auto& name : names) {
    if (contains_ignore_case(name, "llama")) {
      fallback = name;
      break;
    }
  }
  ctx.out.line("");
  ctx.out.line(printable(std::string(MODEL_CHECK_PREFIX) + "Model '" + model +
                         "' isn't installed (installed: " + join(names) + ")."));
  ctx.out.line(printable("  -> Falling back to '" + fallback + "' for this run instead of disabling local AI."));
  ctx.out.line(printable("  -> To use '" + model + "' instead, run: ollama pull " + model));
  ctx.out.line("");
  return {true, std::nullopt, fallback};
}

void adopt_resolved_model(Output& out, const Availability& availability, std::string& model, bool announce) {
  if (availability.resolved_model == model) return;
  if (announce)
    out.line(printable(std::string(MODEL_CHECK_PREFIX) + "Using '" + availability.resolved_model +
                       "' for this run (requested model was '" + model + "')."));
  model = availability.resolved_model;
}

// ---- model facts, sizing, streaming --------------------------------------------------------

namespace {

// Conservative: a token for every 3 bytes of UTF-8 (English prose runs near 4; digits, JSON and
// other scripts fewer), so an estimate errs towards a larger context, never a cut prompt.
int estimate_tokens_of(std::size_t bytes) { return static_cast<int>((bytes + 2) / 3); }

int round_up_context(int tokens) {
  return (tokens + CONTEXT_STEP_TOKENS - 1) / CONTEXT_STEP_TOKENS * CONTEXT_STEP_TOKENS;
}

// "0.12.6", "0.5.0-rc1" ... as (major, minor); nullopt for anything else.
std::optional<std::pair<int, int>> version_of(const std::string& text) {
  int major = 0, minor = 0;
  if (std::sscanf(text.c_str(), "%d.%d", &major, &minor) != 2) return std::nullopt;
  return std::make_pair(major, minor);
}

// The trained context length in a /api/show answer: model_info["<architecture>.context_length"],
// or, when the architecture is not named, the one member ending in ".context_length".
std::optional<int> trained_context_of(const Json& show) {
  const Json* info = member(show, "model_info");
  if (!info || !info->is_object()) return std::nullopt;
  auto usable = [](const Json* value) -> std::optional<int> {
    if (!value || !value->is_number_integer()) return std::nullopt;
    const long long n = value->get<long long>();
    if (n < 256 || n > (1LL << 24)) return std::nullopt;
    return static_cast<int>(n);
  };
  const Json* arch = member(*info, "general.architecture");
  if (arch && arch->is_string()) {
    if (auto n = usable(member(*info, arch->get<std::string>() + ".context_length"))) return n;
  }
  for (const auto& [key, value] : info->items()) {
    const std::string suffix = ".context_length";
    if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
      if (auto n = usable(&value)) return n;
  }
  return std::nullopt;
}

HttpRequest probe_request(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.service = "Ollama";
  request.connect_timeout_s = MODEL_PROBE_TIMEOUT_S;
  request.data_timeout_s = MODEL_PROBE_TIMEOUT_S;
  request.dead_after_timeout = false;
  request.max_body_bytes = 4u * 1024 * 1024;
  return request;
}

// Asks the server once per run what it can: whether it takes schemas (its version), and for each
// model its trained context length.
ModelUse::Facts& facts_for(Context& ctx, const OllamaSettings& settings) {
  ModelUse& use = *ctx.model_use;
  const std::string base = server_base(settings.url);
  if (!use.takes_schemas) {
    const Result<Json> version = fetch_json(ctx, probe_request(base + "/api/version"));
    std::optional<std::pair<int, int>> number;
    if (version && version->is_object()) number = version_of(string_member(*version, "version"));
    // Schemas as `format` came with release 0.5; an older or silent server is sent "json".
    use.takes_schemas = number && *number >= std::make_pair(0, 5);
  }
  auto found = use.models.find(settings.model);
  if (found != use.models.end()) return found->second;
  ModelUse::Facts& facts = use.models[settings.model];
  HttpRequest show = probe_request(base + "/api/show");
  show.method = "POST";
  // Releases before 0.4 named the model `name`.
  show.body =
      Json{{"model", settings.model}, {"name", settings.model}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  const Result<Json> answer = fetch_json(ctx, show);
  std::optional<int> trained;
  std::string why;
  if (!answer) {
    why = in_client_words(answer.failure()).text;
  } else if (!(trained = trained_context_of(*answer))) {
    why = "no context length in its answer";
  }
  if (trained) {
    facts.trained_context = *trained;
  } else {
    facts.trained_context = DEFAULT_TRAINED_CONTEXT;
    // Only a server that answered without the length is one to say so about; one that did not
    // answer at all fails the request itself, which says why.
    const bool answered = answer || answer.failure().kind == FailureKind::http_status || answer.failure().answered_ok();
    if (answered && !use.default_context_said) {
      ctx.out.line(printable("  [AI] The model server did not say how long a prompt '" + settings.model + "' takes (" +
                             why + "); prompts are sized for " + std::to_string(DEFAULT_TRAINED_CONTEXT) + " tokens."));
      use.default_context_said = true;
    }
  }
  return facts;
}

// Reads a streamed answer (NDJSON): the `response` pieces joined, thinking pieces counted as
// progress only, the final record's counts, and an {"error": ...} line as the end of the answer.
// A body that is one JSON object over several lines (a server that did not stream) is read whole
// at the end.
class StreamReader {
 public:
  StreamReader(Context& ctx, std::string step, double started)
      : ctx_(ctx), step_(std::move(step)), started_(started), last_progress_(started) {}

  bool feed(std::string_view data) {
    pending_.append(data);
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      if (!line(std::string_view(pending_).substr(start, end - start))) return false;
    }
    pending_.erase(0, start);
    if (pending_.size() > MAX_ANSWER_BYTES) {
      error_ = "the answer came in one piece larger than " + std::to_string(MAX_ANSWER_BYTES / (1024 * 1024)) + " MB";
      return false;
    }
    return true;
  }

  /// After the transfer: what is left over, read as one value.
  void finish() {
    if (trim(unread_ + pending_).empty()) return;
    std::string detail;
    if (auto value = parse_json(sanitize_utf8(unread_ + pending_), &detail)) {
      take(*value);
    } else if (!done_ && error_.empty()) {
      not_json_ = detail;
    }
    unread_.clear();
    pending_.clear();
  }

  Context& ctx_;
  std::string step_;
  double started_;
  double last_progress_;
  std::string pending_;
  std::string unread_;  // lines that were not JSON on their own (a whole object over several lines)
  std::string text;
  long long pieces = 0;
  long long objects = 0;
  bool done_ = false;
  std::string done_reason;
  std::optional<long long> prompt_eval_count, prompt_eval_cached_count, eval_count, total_duration;
  std::string error_;
  std::string not_json_;

 private:
  bool line(std::string_view raw) {
    if (trim(std::string(raw)).empty()) return true;
    if (!unread_.empty()) {
      unread_.append(raw).push_back('\n');
      return true;
    }
    auto value = parse_json(sanitize_utf8(std::string(raw)));
    if (!value) {
      unread_.append(raw).push_back('\n');
      return true;
    }
    return take(*value);
  }

  bool take(const Json& value) {
    if (!value.is_object()) return true;
    ++objects;
    if (const Json* error = member(value, "error")) {
      error_ = text_of(*error);
      if (error_.empty()) error_ = "an error without a text";
      return false;
    }
    if (const Json* piece = member(value, "response"); piece && !piece->is_null()) {
      text += piece->is_string() ? piece->get_ref<const std::string&>() : piece->dump();
      if (text.size() > MAX_ANSWER_BYTES) {
        error_ = "the answer grew past " + std::to_string(MAX_ANSWER_BYTES / (1024 * 1024)) + " MB";
        return false;
      }
    }
    ++pieces;
    auto count = [&](const char* key, std::optional<long long>& into) {
      const Json* n = member(value, key);
      if (n && n->is_number_integer()) into = n->get<long long>();
    };
    if (const Json* done = member(value, "done"); done && done->is_boolean() && done->get<bool>()) {
      done_ = true;
      done_reason = string_member(value, "done_reason");
      count("prompt_eval_count", prompt_eval_count);
      count("prompt_eval_cached_count", prompt_eval_cached_count);
      count("eval_count", eval_count);
      count("total_duration", total_duration);
    }
    const double now = seconds_now();
    if (now - last_progress_ >= PROGRESS_EVERY_S) {
      last_progress_ = now;
      ctx_.out.line(printable("  [AI] " + step_ + ": " + std::to_string(static_cast<long>(now - started_)) + " s, " +
                              std::to_string(pieces) + " tokens so far"));
    }
    return true;
  }
};

}  // namespace

std::string strip_thinking(const std::string& response) {
  static constexpr std::string_view open = "<think>";
  static constexpr std::string_view close = "</think>";
  const size_t start = response.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || response.compare(start, open.size(), open) != 0) return response;
  const size_t end = response.find(close, start + open.size());
  if (end == std::string::npos) return "";
  const size_t rest = response.find_first_not_of(" \t\r\n", end + close.size());
  return rest == std::string::npos ? std::string() : response.substr(rest);
}

OllamaSettings run_ollama_settings(const Context& ctx) {
  return {ctx.ollama_url(), ctx.ollama_model, ctx.ollama_timeout};
}

namespace {

int context_limit(const ModelUse::Facts& facts) { return std::min(facts.trained_context, MAX_RUN_CONTEXT); }

// The run's context size for this model: chosen at its first request (at least RUN_CONTEXT_FLOOR,
// so the later, larger prompts fit without a reload), raised only when a prompt needs more.
int context_for(Context& ctx, const OllamaSettings& settings, const std::string& prompt) {
  ModelUse::Facts& facts = facts_for(ctx, settings);
  const int limit = context_limit(facts);
  const int needed = estimate_tokens(prompt) + ANSWER_ALLOWANCE_TOKENS;
  if (facts.num_ctx == 0)
    facts.num_ctx = std::min(limit, round_up_context(std::max(needed, RUN_CONTEXT_FLOOR)));
  else if (needed > facts.num_ctx)
    facts.num_ctx = std::min(limit, std::max(facts.num_ctx, round_up_context(needed)));
  return facts.num_ctx;
}

std::string duration_text(double seconds) {
  const long whole = std::lround(seconds);
  if (whole < 60) return std::to_string(whole) + " s";
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

Failure stream_failure(const std::string& text) {
  Failure failure;
  failure.kind = FailureKind::request_failed;
  failure.text = "Ollama stopped with an error: " + take_cp(clean_text(text), 300);
  return failure;
}

// Adds one answered request to the run's cost, and warns when the server read far less of the
// prompt than was sent (it dropped the front: the instructions).
void account(Context& ctx, const StreamReader& reader, double took, const std::string& prompt,
             const std::string& step) {
  ModelUse& use = *ctx.model_use;
  ++use.requests;
  if (reader.prompt_eval_count) ++use.prompt_counted;
  if (reader.eval_count) ++use.generated_counted;
  const long long read = reader.prompt_eval_count.value_or(0) + reader.prompt_eval_cached_count.value_or(0);
  use.prompt_tokens += read;
  use.generated_tokens += reader.eval_count.value_or(0);
  use.model_seconds += reader.total_duration ? static_cast<double>(*reader.total_duration) / 1e9 : took;
  // A server that cached the front of a prompt it saw just before, and does not report the cached
  // part, reads less without having cut anything.
  size_t shared = 0;
  while (shared < use.last_prompt.size() && shared < prompt.size() && use.last_prompt[shared] == prompt[shared])
    ++shared;
  const bool unreported_cache = !reader.prompt_eval_cached_count && shared * 2 > prompt.size();
  const int estimate = estimate_tokens(prompt);
  if (reader.prompt_eval_count && !unreported_cache && estimate >= 64 && read * 2 < estimate)
    ctx.out.line(printable("  [AI] " + step + ": the model read " + std::to_string(read) + " prompt tokens of about " +
                           std::to_string(estimate) +
                           " sent -- the server may have cut the prompt's beginning, so this answer may miss its "
                           "instructions."));
  use.last_prompt = prompt;
}

Generation generate_once(Context& ctx, const OllamaSettings& settings, const std::string& prompt, bool json_mode,
                         const Json* schema, int num_ctx, bool stream, const std::string& step) {
  Json body = Json::object();
  body["model"] = settings.model;
  body["prompt"] = prompt;
  body["stream"] = stream;
  if (json_mode) body["format"] = schema ? *schema : Json("json");
  body["options"] = Json{{"num_ctx", num_ctx}};
  body["keep_alive"] = RUN_KEEP_ALIVE;

  // Ollama sends nothing while it reads the prompt (and loads the model first when it must), so
  // the first piece may come long after the silence limit; a whole answer, longer still.
  const double ceiling = GENERATION_CEILING_MINUTES * 60.0;
  const double reading = estimate_tokens(prompt) / PROMPT_READ_TOKENS_PER_S;
  const double first_wait = std::min(2.0 * settings.timeout + reading, ceiling);
  HttpRequest request;
  request.method = "POST";
  request.url = settings.url;
  request.service = "Ollama";
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  request.connect_timeout_s = settings.timeout;
  request.first_data_timeout_s =
      stream ? first_wait : std::min(first_wait + UNSTREAMED_WAIT_FACTOR * settings.timeout, ceiling);
  request.data_timeout_s = stream ? settings.timeout : request.first_data_timeout_s;
  request.total_timeout_s = ceiling;
  request.dead_after_timeout = false;
  // Said once, when the wait for the first words passes the setting.
  bool said_long_wait = false;
  request.on_wait = [&](double waited) {
    if (said_long_wait || waited < settings.timeout) return;
    said_long_wait = true;
    ctx.out.line(printable("  [AI] " + step + ": the model is still reading a prompt of about " +
                           std::to_string(estimate_tokens(prompt)) + " tokens; its first words may take up to " +
                           duration_text(request.first_data_timeout_s) + "."));
  };

  const double started = seconds_now();
  StreamReader reader(ctx, step, started);
  request.on_data = [&reader](std::string_view data) { return reader.feed(data); };
  Result<std::string> answer = fetch_text(ctx, request);
  if (!reader.error_.empty()) return stream_failure(reader.error_);
  if (!answer) return in_client_words(answer.failure());
  // A client that hands the body back whole (it read no pieces) is read here.
  if (!answer->empty() && !reader.feed(*answer)) return stream_failure(reader.error_);
  reader.finish();
  if (!reader.error_.empty()) return stream_failure(reader.error_);
  if (!reader.not_json_.empty()) {
    Failure failure = not_json_failure(reader.not_json_, full_url(request));
    return failure;
  }
  if (reader.objects == 0) return unexpected_answer("unexpected answer envelope from Ollama");
  account(ctx, reader, seconds_now() - started, prompt, step);
  if (reader.done_reason == "length")
    return unexpected_answer("the model's answer was cut off at the end of its context (" + std::to_string(num_ctx) +
                             " tokens)");
  // Thinking models (qwen3, deepseek-r1 ...) put their reasoning first. The request does not ask
  // them to skip it with `think`: servers between releases refuse that member for models that
  // cannot think, so the block is removed here instead, for every step alike.
  return strip_thinking(reader.text);
}

}  // namespace

Json object_schema(std::initializer_list<std::pair<std::string, Json>> members) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const auto& [name, schema] : members) {
    properties[name] = schema;
    required.push_back(name);
  }
  return Json{{"type", "object"}, {"properties", properties}, {"required", required}};
}
Json text_schema() { return Json{{"type", "string"}}; }
Json nullable_text_schema() { return Json{{"type", Json::array({"string", "null"})}}; }
Json bool_schema() { return Json{{"type", "boolean"}}; }
Json text_list_schema() { return Json{{"type", "array"}, {"items", text_schema()}}; }

int estimate_tokens(const std::string& text) { return estimate_tokens_of(text.size()); }

size_t prompt_room_bytes(Context& ctx, const OllamaSettings& settings, size_t fixed_bytes) {
  const int tokens = context_limit(facts_for(ctx, settings)) - ANSWER_ALLOWANCE_TOKENS;
  const size_t room = tokens > 0 ? static_cast<size_t>(tokens) * 3 : 0;
  return room > fixed_bytes ? room - fixed_bytes : 0;
}

namespace {

// "N prompt tokens", qualified by how many answers reported the count, or that none did.
std::string token_text(long long tokens, int counted, int requests, const std::string& kind) {
  if (counted == 0) return kind + " tokens not reported by the server";
  std::string text = std::to_string(tokens) + " " + kind + " tokens";
  if (counted < requests)
    text += " (counted on " + std::to_string(counted) + " of " + std::to_string(requests) + " requests)";
  return text;
}

}  // namespace

std::optional<std::string> model_cost_line(const Context& ctx) {
  const ModelUse& use = *ctx.model_use;
  if (use.requests == 0) return std::nullopt;
  return printable("Local AI cost: " + std::to_string(use.requests) + (use.requests == 1 ? " request" : " requests") +
                   " to " + ctx.ollama_model + ", " +
                   token_text(use.prompt_tokens, use.prompt_counted, use.requests, "prompt") + ", " +
                   token_text(use.generated_tokens, use.generated_counted, use.requests, "generated") + ", " +
                   duration_text(use.model_seconds) + " of model time.");
}

Json model_cost_record(const Context& ctx) {
  const ModelUse& use = *ctx.model_use;
  Json record = Json::object();
  record["model"] = ctx.ollama_model;
  record["requests"] = use.requests;
  // Null when no answer reported them: an unknown count, not zero.
  record["prompt_tokens"] = use.prompt_counted > 0 ? Json(use.prompt_tokens) : Json(nullptr);
  record["generated_tokens"] = use.generated_counted > 0 ? Json(use.generated_tokens) : Json(nullptr);
  record["model_seconds"] = std::round(use.model_seconds * 10) / 10;
  return record;
}

std::string model_off_note(const Context& ctx, const std::string& unavailable_note) {
  static const std::string UNAVAILABLE = "Local AI wasn't available";
  if (!ctx.model_skipped || unavailable_note.rfind(UNAVAILABLE, 0) != 0) return unavailable_note;
  return "Local AI was skipped at your request" + unavailable_note.substr(UNAVAILABLE.size());
}

void release_model(Context& ctx) {
  if (ctx.model_use->requests == 0) return;
  HttpRequest request = probe_request(ctx.ollama_url());
  request.method = "POST";
  request.body = Json{{"model", ctx.ollama_model}, {"keep_alive", AFTER_RUN_KEEP_ALIVE}, {"stream", false}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
  fetch_text(ctx, request);  // best effort: the server's own default applies when it is not heard
}

Generation ollama_generate(Context& ctx, const OllamaSettings& settings, const std::string& prompt, bool json_mode,
                           const StepOptions& step) {
  // libcurl would read a zero limit as "no limit"; a request that cannot wait is not sent.
  if (settings.timeout <= 0) {
    Failure failure;
    failure.kind = FailureKind::not_sent;
    failure.text =
        "the model timeout must be a positive number of seconds (got " + std::to_string(settings.timeout) + ")";
    return failure;
  }
  const int num_ctx = context_for(ctx, settings, prompt);
  const Json* schema = json_mode && step.schema && ctx.model_use->takes_schemas.value_or(false) ? step.schema : nullptr;
  Generation first = generate_once(ctx, settings, prompt, json_mode, schema, num_ctx, true, step.step);
  if (!first && schema && first.failure().kind == FailureKind::http_status && first.failure().status == 400) {
    // A server that refuses the schema (a release before structured outputs that still named a
    // newer version, or a proxy) is sent "json" for the rest of the run.
    ctx.model_use->takes_schemas = false;
    first = generate_once(ctx, settings, prompt, json_mode, nullptr, num_ctx, true, step.step);
  }
  return first;
}

std::string fill_prompt(std::string_view prompt_template,
                        std::initializer_list<std::pair<std::string_view, std::string>> values) {
  static constexpr std::string_view open = "\u00ab";
  static constexpr std::string_view close = "\u00bb";
  std::string out;
  size_t pos = 0;
  while (pos < prompt_template.size()) {
    size_t start = prompt_template.find(open, pos);
    if (start == std::string_view::npos) break;
    size_t end = prompt_template.find(close, start + open.size());
    if (end == std::string_view::npos) break;
    std::string_view name = prompt_template.substr(start + open.size(), end - start - open.size());
    const std::string* value = nullptr;
    for (const auto& [key, text] : values)
      if (key == name) value = &text;
    out.append(prompt_template.substr(pos, start - pos));
    if (value)
      out += *value;
    else
      out.append(prompt_template.substr(start, end + close.size() - start));
    pos = end + close.size();
  }
  out.append(prompt_template.substr(pos));
  return out;
}

Result<Json> decode_json_answer(const std::string& response) {
  std::string text = trim(response);
  std::string stripped;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (line.rfind("```", 0) == 0) {
      line.erase(0, 3);
      if (line.rfind("json", 0) == 0) line.erase(0, 4);
    }
    // A fence at the end of a line; a trailing carriage return does not hide it.
    std::string tail_trimmed = line;
    bool had_cr = !tail_trimmed.empty() && tail_trimmed.back() == '\r';
    if (had_cr) tail_trimmed.pop_back();
    if (tail_trimmed.size() >= 3 && tail_trimmed.compare(tail_trimmed.size() - 3, 3, "```") == 0) {
      tail_trimmed.erase(tail_trimmed.size() - 3);
      line = tail_trimmed + (had_cr ? "\r" : "");
    }
    stripped += line;
    if (end == std::string::npos) break;
    stripped += '\n';
    pos = end + 1;
  }
  std::string detail;
  auto value = parse_json(trim(stripped), &detail);
  if (!value) {
    Failure failure = not_json_failure(detail);
    failure.text = "the model's answer is " + failure.text;
    return failure;
  }
  if (!value->is_object()) return unexpected_answer("the model's answer is not a JSON object");
  return std::move(*value);
}

JsonGeneration ollama_generate_json(Context& ctx, const OllamaSettings& settings, const std::string& prompt,
                                    const StepOptions& step) {
  Generation generation = ollama_generate(ctx, settings, prompt, true, step);
  if (!generation) return std::move(generation.failure());
  JsonGeneration decoded = decode_json_answer(*generation);
  if (decoded) return decoded;
  // Streamed structured answers are fragile (some releases do not hold a streamed answer to its
  // schema, or wrap it in prose, with some thinking settings): one more try, whole.
  const Json* schema = step.schema && ctx.model_use->takes_schemas.value_or(false) ? step.schema : nullptr;
  Generation again =
      generate_once(ctx, settings, prompt, true, schema, context_for(ctx, settings, prompt), false, step.step);
  if (!again) return std::move(again.failure());
  return decode_json_answer(*again);
}

bool is_set(const Json* value) {
  if (!value || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0.0;
  // Models write booleans as text now and then; "false" must not read as true.
  if (value->is_string()) {
    const std::string word = to_lower(trim(value->get_ref<const std::string&>()));
    if (word == "false") return false;
    if (word == "true") return true;
  }
  // nlohmann's empty() is false for every string, so strings are measured themselves.
  if (value->is_string()) return !value->get_ref<const std::string&>().empty();
  if (value->is_array() || value->is_object()) return !value->empty();
  return true;
}

bool is_set(const Json& object, const std::string& key) { return is_set(member(object, key)); }

std::string text_of(const Json& value, bool clean) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_array()) {
    // A list where text was asked for: its items read as one text.
    for (const auto& item : value) {
      std::string part = text_of(item, false);
      if (trim(part).empty()) continue;
      if (!text.empty()) text += ", ";
      text += part;
    }
  } else if (!value.is_null()) {
    text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return clean ? clean_text(text) : text;
}

std::string member_text(const Json& object, const std::string& key, bool clean) {
  const Json* value = member(object, key);
  if (!value) return "";
  return text_of(*value, clean);
}

bool names_nothing(const std::string& cleaned) {
  std::string lowered = to_lower(cleaned);
  return lowered.empty() || lowered == "null" || lowered == "none" || lowered == "n/a";
}

Json default_profile(const std::string& reason) {
  std::string text = "Not available (" + reason + ")";
  return Json{{"asset", text}, {"moa", text}, {"stage", text}, {"therapeutic_potential", text}};
}

}  // namespace torvane
