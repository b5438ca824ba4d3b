#include "ai/ollama.h"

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

Generation ollama_generate(Context& ctx, const OllamaSettings& settings, const std::string& prompt, bool json_mode) {
  Json body = Json::object();
  body["model"] = settings.model;
  body["prompt"] = prompt;
  body["stream"] = false;
  if (json_mode) body["format"] = "json";

  // libcurl would read a zero limit as "no limit" for the connection and a one-second limit for
  // the answer; neither is what the setting asks for, so the request fails with a clear text.
  if (settings.timeout <= 0) {
    Failure failure;
    failure.kind = FailureKind::not_sent;
    failure.text =
        "the model timeout must be a positive number of seconds (got " + std::to_string(settings.timeout) + ")";
    return failure;
  }

  HttpRequest request;
  request.method = "POST";
  request.url = settings.url;
  request.service = "Ollama";
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  request.connect_timeout_s = settings.timeout;
  request.data_timeout_s = settings.timeout;
  const Result<Json> envelope = fetch_json(ctx, request);
  if (!envelope) return in_client_words(envelope.failure());
  if (!envelope->is_object()) return unexpected_answer("unexpected answer envelope from Ollama");
  const Json* text = member(*envelope, "response");
  if (!text || text->is_null()) return std::string();
  // Thinking models (qwen3, deepseek-r1 ...) put their reasoning first. The request does not ask
  // them to skip it with `think`: servers between releases refuse that member for models that
  // cannot think, so the block is removed here instead, for every step alike.
  return strip_thinking(text->is_string() ? text->get<std::string>() : text->dump());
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

JsonGeneration ollama_generate_json(Context& ctx, const OllamaSettings& settings, const std::string& prompt) {
  Generation generation = ollama_generate(ctx, settings, prompt, true);
  if (!generation) return std::move(generation.failure());
  return decode_json_answer(*generation);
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
