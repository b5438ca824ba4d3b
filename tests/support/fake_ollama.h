#pragma once
// A scriptable Ollama server on a LoopbackServer: /api/tags lists installed models, /api/version
// and /api/show answer as a current release does for a model trained on 8192 tokens, and
// /api/generate answers each request by the first rule whose needle the prompt contains, else
// by the next answer of a sequence (the last one repeats). Every request stays recorded by the
// server; prompts() and bodies() read the generation requests back.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "platform/json.h"

namespace torvane::testing {

class FakeOllama {
 public:
  /// Registers both routes on the server; installed model names as /api/tags lists them.
  explicit FakeOllama(LoopbackServer& server, std::vector<std::string> installed = {"llama3:latest"});

  /// Answer text (the envelope's `response`) for prompts containing `needle`.
  FakeOllama& answer_when(const std::string& needle, const std::string& text);
  /// A whole HTTP answer (status, raw body, delay) for prompts containing `needle`.
  FakeOllama& reply_when(const std::string& needle, CannedResponse response);
  /// Next answer text for prompts that no rule matches.
  FakeOllama& then_answer(const std::string& text);
  FakeOllama& then_reply(CannedResponse response);

  /// Replaces the /api/tags answer (for example a real captured body, or an error status).
  void tags(CannedResponse response);

  /// A generation envelope in the server's shape, with `text` as its `response`.
  static std::string envelope(const std::string& text, const std::string& model = "llama3");
  /// Answers /api/version and /api/show on a server scripted by hand, as FakeOllama does.
  static void serve_facts(LoopbackServer& server, int context_length = 8192);
  /// A /api/show body naming the model's trained context length (model_info, as Ollama writes it).
  static std::string show_body(int context_length);
  /// A /api/tags body listing the given names in the server's shape.
  static std::string tags_body(const std::vector<std::string>& names);

  /// Prompts of the generation requests received, in order.
  std::vector<std::string> prompts() const;
  /// Decoded bodies of the generation requests received, in order (null when not JSON).
  std::vector<Json> bodies() const;

 private:
  struct Rule {
    std::string needle;
    CannedResponse response;
  };
  // Shared with the server's handler, so the order in which a test destroys the two is free.
  struct Script {
    std::mutex mutex;
    std::vector<Rule> rules;
    std::vector<CannedResponse> sequence;
    size_t next = 0;
    CannedResponse answer(const RecordedRequest& request);
  };

  LoopbackServer& server_;
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

}  // namespace torvane::testing
