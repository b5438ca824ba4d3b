#pragma once
// A model server that behaves like Ollama on a laptop without a GPU, on 127.0.0.1: it reads the
// prompt at a few dozen tokens a second and writes the answer at a handful, gives every request a
// small context unless `options.num_ctx` asks for more (never beyond the model's trained length),
// drops the front of a prompt that does not fit (the instructions), answers one request at a time,
// loads the model on first use and whenever the context size changes or `keep_alive` ran out, and
// streams NDJSON (one object per piece, the last with the real final fields) unless `stream` is
// false. Tokens are counted as one per four bytes. Scaled rates let tests run it fast; the
// benchmark runs it at the real ones.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvane::testing {

struct LaptopSettings {
  double prompt_tokens_per_s = 50;
  double answer_tokens_per_s = 8;
  double load_seconds = 8;         // reading the model into memory
  int default_context = 4096;      // without options.num_ctx
  int trained_context = 131072;    // what /api/show reports; num_ctx is capped there
  double speed = 1;                // every duration divided by this (tests: 100 or more)
  bool answers_show = true;        // false: /api/show answers 404, as a proxy without it would
  bool takes_schemas = true;       // false: a `format` object is refused, as releases before 0.5 did
  std::string version = "0.12.6";  // /api/version
  bool separate_thinking = false;  // a leading <think> block streams in `thinking`, as newer servers do
  std::vector<std::string> installed = {"llama3:latest"};
};

/// What the server did for one generation request.
struct ServedRequest {
  std::string prompt;
  bool streamed = true;
  std::optional<int> num_ctx;  // as sent
  int context = 0;             // the context the request ran with
  std::string format;          // "", "json" or "schema"
  std::string keep_alive;      // as sent, in JSON text ("" when absent)
  int prompt_tokens = 0;       // the whole prompt
  int evaluated = 0;           // what fitted (the tail when cut)
  int cached = 0;              // of those, taken from the previous request's cache
  bool prompt_cut = false;     // the front was dropped
  int answer_tokens = 0;
  bool answer_cut = false;   // stopped at the context's end (done_reason "length")
  bool loaded = false;       // this request loaded the model
  double model_seconds = 0;  // simulated time at the real rates
  bool delivered = false;    // the client took the whole answer
};

/// A scenario folder's scripted model answers (its /api/generate routes of routes.json), each with
/// the piece of prompt that selects it and a step name taken from its body file.
struct ScriptedAnswer {
  std::string step;
  std::string needle;
  std::string response;
};
std::vector<ScriptedAnswer> scenario_answers(const std::string& scenario_dir);
/// The step of the first answer whose needle the prompt holds, or "unknown".
std::string step_of(const std::vector<ScriptedAnswer>& answers, const std::string& prompt);

class LaptopOllama {
 public:
  /// The answer to a prompt as the model sees it (its tail when the front was dropped); nullopt for
  /// a prompt the script does not know, answered "I cannot tell what you want.".
  using Answerer = std::function<std::optional<std::string>(const std::string& prompt)>;

  LaptopOllama(Answerer answerer, LaptopSettings settings = {});
  /// Answers with the scenario's scripted texts.
  LaptopOllama(const std::vector<ScriptedAnswer>& answers, LaptopSettings settings = {});
  ~LaptopOllama();
  LaptopOllama(const LaptopOllama&) = delete;
  LaptopOllama& operator=(const LaptopOllama&) = delete;

  /// "http://127.0.0.1:PORT"
  std::string base() const;
  std::vector<ServedRequest> served() const;
  /// Ends every stream after this many answer pieces with {"error": text} (0: never).
  void fail_mid_stream(int after_pieces, const std::string& text);

  /// Tokens of a text as this server counts them.
  static int tokens(const std::string& text);

 private:
  void generate(const httplib::Request& req, httplib::Response& res);
  void sleep_for(double seconds);

  Answerer answerer_;
  LaptopSettings settings_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex record_mutex_;
  std::vector<ServedRequest> served_;
  int fail_after_ = 0;
  std::string fail_text_;
  // The model as loaded: one request at a time, as a CPU server runs them.
  std::mutex model_mutex_;
  bool loaded_ = false;
  int loaded_context_ = 0;
  std::string loaded_model_;
  std::chrono::steady_clock::time_point loaded_until_{};
  std::string cached_prompt_;
};

}  // namespace torvane::testing
