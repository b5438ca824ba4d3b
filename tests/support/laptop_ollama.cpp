#include "laptop_ollama.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/json.h"

namespace torvane::testing {

namespace {

using clock = std::chrono::steady_clock;

// A cut that does not split a UTF-8 sequence: moved forward past continuation bytes.
size_t char_boundary(const std::string& text, size_t at) {
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return std::min(at, text.size());
}

// keep_alive as Ollama reads it: seconds as a number, or a duration text ("5m", "30s", "1h");
// negative keeps the model loaded for good. Absent: five minutes.
double keep_alive_seconds(const Json* value) {
  if (!value || value->is_null()) return 300;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return 300;
  const std::string text = value->get<std::string>();
  try {
    size_t used = 0;
    double number = std::stod(text, &used);
    const std::string unit = text.substr(used);
    if (unit == "h") return number * 3600;
    if (unit == "m") return number * 60;
    if (unit == "ms") return number / 1000;
    return number;
  } catch (const std::exception&) {
    return 300;
  }
}

std::string now_text() { return "2026-03-25T09:14:02.318551Z"; }

Json piece(const std::string& model, const std::string& field, const std::string& text) {
  Json body = Json::object();
  body["model"] = model;
  body["created_at"] = now_text();
  if (field == "thinking") body["response"] = "";
  body[field] = text;
  body["done"] = false;
  return body;
}

}  // namespace

std::vector<ScriptedAnswer> scenario_answers(const std::string& scenario_dir) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  };
  std::vector<ScriptedAnswer> answers;
  auto routes = parse_json(read(scenario_dir + "/routes.json"));
  if (!routes || !routes->contains("routes")) return answers;
  for (const auto& route : (*routes)["routes"]) {
    if (route.value("path", "") != "/api/generate" || !route.contains("body_file")) continue;
    // The scenario matches the raw request body, so its needles are JSON-escaped.
    auto needle = parse_json("\"" + route.value("body_contains", "") + "\"");
    auto body = parse_json(read(scenario_dir + "/" + route.value("body_file", "")));
    if (!needle || !needle->is_string() || !body || !body->is_object()) continue;
    std::string step = std::filesystem::path(route.value("body_file", "")).stem().string();
    if (step.rfind("generate_", 0) == 0) step.erase(0, 9);
    if (auto at = step.find("_handwritten"); at != std::string::npos) step.erase(at);
    answers.push_back({step, needle->get<std::string>(), body->value("response", "")});
  }
  return answers;
}

std::string step_of(const std::vector<ScriptedAnswer>& answers, const std::string& prompt) {
  for (const auto& answer : answers)
    if (!answer.needle.empty() && prompt.find(answer.needle) != std::string::npos) return answer.step;
  return "unknown";
}

LaptopOllama::LaptopOllama(const std::vector<ScriptedAnswer>& answers, LaptopSettings settings)
    : LaptopOllama(
          [answers](const std::string& prompt) -> std::optional<std::string> {
            for (const auto& answer : answers)
              if (!answer.needle.empty() && prompt.find(answer.needle) != std::string::npos) return answer.response;
            return std::nullopt;
          },
          std::move(settings)) {}

int LaptopOllama::tokens(const std::string& text) { return static_cast<int>((text.size() + 3) / 4); }

LaptopOllama::LaptopOllama(Answerer answerer, LaptopSettings settings)
    : answerer_(std::move(answerer)), settings_(std::move(settings)) {
  server_.Get("/api/tags", [this](const httplib::Request&, httplib::Response& res) {
    Json models = Json::array();
    for (const auto& name : settings_.installed)
      models.push_back(Json{{"name", name}, {"model", name}, {"size", 4661224676}});
    res.set_content(Json{{"models", models}}.dump(), "application/json");
  });
  server_.Get("/api/version", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(Json{{"version", settings_.version}}.dump(), "application/json");
  });
  server_.Post("/api/show", [this](const httplib::Request&, httplib::Response& res) {
    if (!settings_.answers_show) {
      res.status = 404;
      res.set_content("404 page not found", "text/plain");
      return;
    }
    Json info = Json::object();
    info["general.architecture"] = "llama";
    info["general.parameter_count"] = 8030261248LL;
    info["llama.context_length"] = settings_.trained_context;
    info["llama.embedding_length"] = 4096;
    Json body = Json::object();
    body["parameters"] = "stop \"<|eot_id|>\"";
    body["details"] =
        Json{{"format", "gguf"}, {"family", "llama"}, {"parameter_size", "8.0B"}, {"quantization_level", "Q4_0"}};
    body["model_info"] = info;
    body["capabilities"] = Json::array({"completion"});
    res.set_content(body.dump(), "application/json");
  });
  server_.Post("/api/generate", [this](const httplib::Request& req, httplib::Response& res) { generate(req, res); });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("laptop model server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LaptopOllama::~LaptopOllama() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LaptopOllama::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServedRequest> LaptopOllama::served() const {
  std::lock_guard lock(record_mutex_);
  return served_;
}

void LaptopOllama::fail_mid_stream(int after_pieces, const std::string& text) {
  std::lock_guard lock(record_mutex_);
  fail_after_ = after_pieces;
  fail_text_ = text;
}

void LaptopOllama::sleep_for(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds / settings_.speed));
}

void LaptopOllama::generate(const httplib::Request& req, httplib::Response& res) {
  auto parsed = parse_json(req.body);
  if (!parsed || !parsed->is_object()) {
    res.status = 400;
    res.set_content(R"({"error":"invalid request body"})", "application/json");
    return;
  }
  const Json& body = *parsed;
  ServedRequest served;
  served.prompt = string_member(body, "prompt");
  const std::string model = string_member(body, "model");
  if (served.prompt.empty()) {
    // No prompt: only the model's keep-alive is set (the model stays as it is loaded).
    std::lock_guard hold(model_mutex_);
    const double keep = keep_alive_seconds(member(body, "keep_alive"));
    if (loaded_)
      loaded_until_ =
          keep < 0 ? clock::time_point::max()
                   : clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(keep));
    res.set_content(
        Json{{"model", model}, {"created_at", now_text()}, {"response", ""}, {"done", true}, {"done_reason", "load"}}
            .dump(),
        "application/json");
    return;
  }
  const Json* stream = member(body, "stream");
  served.streamed = !(stream && stream->is_boolean() && !stream->get<bool>());
  if (const Json* format = member(body, "format")) {
    if (format->is_object()) {
      if (!settings_.takes_schemas) {
        res.status = 400;
        res.set_content(
            R"({"error":"json: cannot unmarshal object into Go struct field GenerateRequest.format of type string"})",
            "application/json");
        return;
      }
      served.format = "schema";
    } else if (format->is_string()) {
      served.format = format->get<std::string>();
    }
  }
  if (const Json* keep = member(body, "keep_alive")) served.keep_alive = keep->dump();
  const Json* options = member(body, "options");
  if (options && options->is_object()) {
    const Json* num_ctx = member(*options, "num_ctx");
    if (num_ctx && num_ctx->is_number_integer()) served.num_ctx = num_ctx->get<int>();
  }
  served.context = std::min(served.num_ctx && *served.num_ctx > 0 ? *served.num_ctx : settings_.default_context,
                            settings_.trained_context);
  const double keep_alive = keep_alive_seconds(member(body, "keep_alive"));

  // What the model reads: the whole prompt, or only its last half-window when it does not fit.
  served.prompt_tokens = tokens(served.prompt);
  std::string seen = served.prompt;
  if (served.prompt_tokens >= served.context) {
    served.prompt_cut = true;
    const size_t keep_bytes = static_cast<size_t>(served.context / 2) * 4;
    seen = served.prompt.substr(char_boundary(served.prompt, served.prompt.size() - keep_bytes));
  }
  served.evaluated = tokens(seen);
  std::string answer = answerer_(seen).value_or("I cannot tell what you want.");
  served.answer_tokens = tokens(answer);
  const int room = std::max(0, served.context - served.evaluated);
  if (served.answer_tokens > room) {
    served.answer_cut = true;
    answer = answer.substr(0, char_boundary(answer, static_cast<size_t>(room) * 4));
    served.answer_tokens = tokens(answer);
  }

  int fail_after = 0;
  std::string fail_text;
  {
    std::lock_guard lock(record_mutex_);
    fail_after = fail_after_;
    fail_text = fail_text_;
  }

  // Everything from here runs with the model held, one request at a time.
  auto run = std::make_shared<ServedRequest>(std::move(served));
  auto work = [this, run, model, seen, answer, keep_alive, fail_after,
               fail_text](const std::function<bool(const std::string&)>& write) {
    std::lock_guard hold(model_mutex_);
    const auto now = clock::now();
    const bool expired = loaded_until_ != clock::time_point{} && now > loaded_until_;
    double load = 0;
    if (!loaded_ || expired || loaded_context_ != run->context || loaded_model_ != model) {
      load = settings_.load_seconds;
      run->loaded = true;
      cached_prompt_.clear();
    }
    size_t common = 0;
    while (common < cached_prompt_.size() && common < seen.size() && cached_prompt_[common] == seen[common]) ++common;
    run->cached = std::min(static_cast<int>(common / 4), run->evaluated);
    const double reading = (run->evaluated - run->cached) / settings_.prompt_tokens_per_s;
    sleep_for(load + reading);
    loaded_ = true;
    loaded_context_ = run->context;
    loaded_model_ = model;
    cached_prompt_ = seen;
    run->model_seconds = load + reading;

    const double per_piece = 1 / settings_.answer_tokens_per_s;
    // A leading thinking block goes to `thinking` on servers that separate it.
    std::string thinking, response = answer;
    if (settings_.separate_thinking && response.rfind("<think>", 0) == 0) {
      const size_t close = response.find("</think>");
      if (close != std::string::npos) {
        thinking = response.substr(7, close - 7);
        response = response.substr(close + 8);
      }
    }
    bool gone = false;
    int pieces = 0;
    auto send_pieces = [&](const std::string& text, const std::string& field) {
      for (size_t at = 0; at < text.size() && !gone;) {
        const size_t end = char_boundary(text, at + 4);
        sleep_for(per_piece);
        run->model_seconds += per_piece;
        if (write) {
          if (fail_after > 0 && pieces == fail_after) {
            write(Json{{"error", fail_text}}.dump() + "\n");
            gone = true;
            return;
          }
          if (!write(piece(model, field, text.substr(at, end - at)).dump() + "\n")) gone = true;
        }
        ++pieces;
        at = end;
      }
    };
    send_pieces(thinking, "thinking");
    send_pieces(response, "response");
    // keep_alive is wall time: the pauses between a run's steps are not scaled.
    loaded_until_ =
        keep_alive < 0
            ? clock::time_point::max()
            : clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(keep_alive));
    if (keep_alive == 0) loaded_ = false;

    Json final_record = Json::object();
    final_record["model"] = model;
    final_record["created_at"] = now_text();
    final_record["response"] = write ? "" : answer;
    final_record["done"] = true;
    final_record["done_reason"] = run->answer_cut ? "length" : "stop";
    final_record["total_duration"] = static_cast<long long>(run->model_seconds * 1e9);
    final_record["load_duration"] = static_cast<long long>(load * 1e9);
    final_record["prompt_eval_count"] = run->evaluated - run->cached;
    if (run->cached > 0) final_record["prompt_eval_cached_count"] = run->cached;
    final_record["prompt_eval_duration"] = static_cast<long long>(reading * 1e9);
    final_record["eval_count"] = run->answer_tokens;
    final_record["eval_duration"] = static_cast<long long>((run->model_seconds - load - reading) * 1e9);
    run->delivered = write ? !gone && write(final_record.dump() + "\n") : true;
    {
      std::lock_guard lock(record_mutex_);
      served_.push_back(*run);
    }
    return final_record;
  };

  if (!run->streamed) {
    // A client that left while the answer was made cannot be told from here: counted as delivered.
    Json final_record = work(nullptr);
    res.set_content(final_record.dump(), "application/json");
    return;
  }
  res.set_chunked_content_provider("application/x-ndjson", [work](size_t, httplib::DataSink& sink) {
    work([&](const std::string& line) { return sink.write(line.data(), line.size()); });
    sink.done();
    return true;
  });
}

}  // namespace torvane::testing
