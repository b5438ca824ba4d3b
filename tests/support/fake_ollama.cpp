#include "fake_ollama.h"

#include <algorithm>

namespace torvane::testing {

namespace {

CannedResponse ok_answer(const std::string& text) { return CannedResponse{200, FakeOllama::envelope(text)}; }

}  // namespace

FakeOllama::FakeOllama(LoopbackServer& server, std::vector<std::string> installed) : server_(server) {
  server_.on("/api/tags", CannedResponse{200, tags_body(installed)});
  serve_facts(server_);
  server_.on("/api/generate", [script = script_](const RecordedRequest& request) { return script->answer(request); });
}

FakeOllama& FakeOllama::answer_when(const std::string& needle, const std::string& text) {
  return reply_when(needle, ok_answer(text));
}

FakeOllama& FakeOllama::reply_when(const std::string& needle, CannedResponse response) {
  std::lock_guard lock(script_->mutex);
  script_->rules.push_back({needle, std::move(response)});
  return *this;
}

FakeOllama& FakeOllama::then_answer(const std::string& text) { return then_reply(ok_answer(text)); }

FakeOllama& FakeOllama::then_reply(CannedResponse response) {
  std::lock_guard lock(script_->mutex);
  script_->sequence.push_back(std::move(response));
  return *this;
}

void FakeOllama::tags(CannedResponse response) { server_.on("/api/tags", std::move(response)); }

std::string FakeOllama::envelope(const std::string& text, const std::string& model) {
  Json body = Json::object();
  body["model"] = model;
  body["created_at"] = "2025-07-29T18:42:41.586797Z";
  body["response"] = text;
  body["done"] = true;
  body["done_reason"] = "stop";
  return body.dump();
}

void FakeOllama::serve_facts(LoopbackServer& server, int context_length) {
  server.on("/api/version", CannedResponse{200, R"({"version":"0.12.6"})"});
  server.on("/api/show", CannedResponse{200, show_body(context_length)});
}

std::string FakeOllama::show_body(int context_length) {
  Json body = Json::object();
  body["details"] = Json{{"format", "gguf"}, {"family", "llama"}, {"parameter_size", "8.0B"}};
  body["model_info"] = Json{{"general.architecture", "llama"}, {"llama.context_length", context_length}};
  return body.dump();
}

std::string FakeOllama::tags_body(const std::vector<std::string>& names) {
  Json models = Json::array();
  for (const auto& name : names) models.push_back(Json{{"name", name}, {"model", name}, {"size", 4661224676}});
  return Json{{"models", models}}.dump(2);
}

CannedResponse FakeOllama::Script::answer(const RecordedRequest& request) {
  std::string prompt;
  if (auto body = parse_json(request.body)) prompt = string_member(*body, "prompt");
  std::lock_guard lock(mutex);
  for (const auto& rule : rules)
    if (prompt.find(rule.needle) != std::string::npos) return rule.response;
  if (!sequence.empty()) {
    size_t i = std::min(next, sequence.size() - 1);
    ++next;
    return sequence[i];
  }
  return CannedResponse{500, R"({"error":"fake ollama: no answer scripted for this prompt"})"};
}

std::vector<std::string> FakeOllama::prompts() const {
  std::vector<std::string> out;
  for (const auto& body : bodies()) out.push_back(string_member(body, "prompt"));
  return out;
}

std::vector<Json> FakeOllama::bodies() const {
  std::vector<Json> out;
  for (const auto& request : server_.requests_to("/api/generate")) {
    auto body = parse_json(request.body);
    out.push_back(body ? *body : Json(nullptr));
  }
  return out;
}

}  // namespace torvane::testing
