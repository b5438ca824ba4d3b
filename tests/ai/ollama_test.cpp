#include <gtest/gtest.h>

#include "ai/ollama.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::FakeOllama;
using testing::fixture;
using testing::LoopbackServer;
using testing::TestContext;

// Passes requests on to the real client and keeps them, to read the limits each call asked for.
class RecordingHttp : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request) override {
    sent.push_back(request);
    return real.send(request);
  }
  CurlHttpClient real;
  std::vector<HttpRequest> sent;
};

std::vector<std::string> names_in(const std::string& tags_body) {
  std::vector<std::string> names;
  Json tags = parse_json(tags_body).value();
  for (const auto& model : tags.at("models")) names.push_back(model.at("name").get<std::string>());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

struct AvailabilityCase {
  const char* name;
  CannedResponse tags;
  std::string requested;
  bool ok;
  std::string resolved;
  std::vector<std::string> lines;  // "BASE" stands for the server's base address
};

TEST(OllamaAvailability, OutcomesAndPrintedLines) {
  const std::string real_tags = fixture("ollama/api_tags_37_models.json");
  const std::vector<std::string> fallback_to_mistral = {
      "", "[Ollama check] Model 'llama3' isn't installed (installed: mistral:7b, phi3).",
      "  -> Falling back to 'mistral:7b' for this run instead of disabling local AI.",
      "  -> To use 'llama3' instead, run: ollama pull llama3", ""};
  const std::vector<std::string> unreachable_tail = {
      "  -> Open a Terminal tab and run: ollama serve   (leave it running), then re-run this script.",
      "  -> Continuing without local-AI keyword expansion or the Translational Snapshot.", ""};
  std::vector<AvailabilityCase> cases = {
      {"tag satisfies a bare name",
       {200, FakeOllama::tags_body({"llama3:latest"})},
       "llama3",
       true,
       "llama3",
       {"[Ollama check] OK -- using model 'llama3'.", ""}},
      {"exact name with tag",
       {200, FakeOllama::tags_body({"phi3", "llama3:8b"})},
       "llama3:8b",
       true,
       "llama3:8b",
       {"[Ollama check] OK -- using model 'llama3:8b'.", ""}},
      {"different tag falls back",
       {200, FakeOllama::tags_body({"llama3:latest"})},
       "llama3:8b",
       true,
       "llama3:latest",
       {"", "[Ollama check] Model 'llama3:8b' isn't installed (installed: llama3:latest).",
        "  -> Falling back to 'llama3:latest' for this run instead of disabling local AI.",
        "  -> To use 'llama3:8b' instead, run: ollama pull llama3:8b", ""}},
      {"first llama in any case wins",
       {200, FakeOllama::tags_body({"mistral:7b", "Llama3.1:8b"})},
       "llama3",
       true,
       "Llama3.1:8b",
       {"", "[Ollama check] Model 'llama3' isn't installed (installed: mistral:7b, Llama3.1:8b).",
        "  -> Falling back to 'Llama3.1:8b' for this run instead of disabling local AI.",
        "  -> To use 'llama3' instead, run: ollama pull llama3", ""}},
      {"no llama: the first installed",
       {200, FakeOllama::tags_body({"mistral:7b", "phi3"})},
       "llama3",
       true,
       "mistral:7b",
       fallback_to_mistral},
      {"real list: prefix match",
       {200, real_tags},
       "mistral",
       true,
       "mistral",
       {"[Ollama check] OK -- using model 'mistral'.", ""}},
      {"real list: fallback to its first llama",
       {200, real_tags},
       "llama3",
       true,
       "llama3.1:8b-instruct-q4_1",
       {"", "[Ollama check] Model 'llama3' isn't installed (installed: " + joined(names_in(real_tags)) + ").",
        "  -> Falling back to 'llama3.1:8b-instruct-q4_1' for this run instead of disabling local AI.",
        "  -> To use 'llama3' instead, run: ollama pull llama3", ""}},
      {"no models",
       {200, R"({"models": []})"},
       "llama3",
       false,
       "llama3",
       {"", "[Ollama check] Ollama is running but no models are installed", "  -> Run: ollama pull llama3", ""}},
      {"models missing",
       {200, R"({})"},
       "llama3",
       false,
       "llama3",
       {"", "[Ollama check] Ollama is running but no models are installed", "  -> Run: ollama pull llama3", ""}},
      {"error status", {500, "boom"}, "llama3", false, "llama3", {}},
      {"body not JSON", {200, "<html>hi</html>"}, "llama3", false, "llama3", {}},
      {"body a list", {200, "[]"}, "llama3", false, "llama3", {}},
      {"models not a list", {200, R"({"models": "llama3"})"}, "llama3", false, "llama3", {}},
      {"model entry not an object", {200, R"({"models": ["llama3"]})"}, "llama3", false, "llama3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on("/api/tags", c.tags);
    TestContext tc(server.base());
    Availability result = check_ollama_available(*tc.ctx, tc.ctx->ollama_url(), c.requested);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.resolved_model, c.resolved);
    EXPECT_EQ(result.skip_reason.has_value(), !c.ok);
    auto lines = tc.lines();
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    } else {
      // Unreachable: the reason names the base and the failure.
      ASSERT_TRUE(result.skip_reason);
      const std::string prefix = "could not connect to Ollama at " + server.base() + " (";
      EXPECT_EQ(result.skip_reason->rfind(prefix, 0), 0u) << *result.skip_reason;
      EXPECT_EQ(result.skip_reason->back(), ')');
      ASSERT_EQ(lines.size(), 5u);
      EXPECT_EQ(lines[0], "");
      EXPECT_EQ(lines[1], "[Ollama check] " + *result.skip_reason);
      EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), unreachable_tail);
    }
    if (!c.ok && c.lines.size() == 4) {
      EXPECT_EQ(*result.skip_reason, "Ollama is running but no models are installed");
    }
  }
}

TEST(OllamaAvailability, ErrorStatusAndRefusedConnectionNameTheirCause) {
  LoopbackServer server;
  server.on("/api/tags", CannedResponse{503, "busy"});
  TestContext tc(server.base());
  auto busy = check_ollama_available(*tc.ctx, tc.ctx->ollama_url(), "llama3");
  EXPECT_EQ(*busy.skip_reason, "could not connect to Ollama at " + server.base() +
                                   " (HTTP 503 Service Unavailable for url: " + server.base() + "/api/tags)");

  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  TestContext down(closed);
  auto refused = check_ollama_available(*down.ctx, closed + "/api/generate", "llama3");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.skip_reason->rfind("could not connect to Ollama at " + closed + " (could not connect", 0), 0u)
      << *refused.skip_reason;
}

TEST(OllamaAvailability, BaseIsTheEndpointCutAtItsLastApi) {
  struct Case {
    std::string endpoint_path;
    std::string tags_path;
  } cases[] = {
      {"/api/generate", "/api/tags"},
      {"", "/api/tags"},  // no "/api": the whole endpoint is the base
      {"/ollama/api/generate", "/ollama/api/tags"},
      {"/api/v1/api/generate", "/api/v1/api/tags"},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    FakeOllama ollama(server);
    TestContext tc(server.base());
    check_ollama_available(*tc.ctx, server.base() + c.endpoint_path, "llama3");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << c.endpoint_path;
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, c.tags_path);
  }
}

TEST(OllamaAvailability, CheckUsesItsOwnFiveSecondLimitAndRequestsUseTheModelTimeout) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_answer("fine");
  TestContext tc(server.base());
  RecordingHttp http;
  Context ctx{http, tc.clock, tc.sleeper, tc.out, tc.ctx->bases, {}};
  ctx.ollama_timeout = 42;
  check_ollama_available(ctx, ctx.ollama_url(), "llama3");
  ollama_generate(ctx, run_ollama_settings(ctx), std::string(3000, 'x'), false);
  // The check, the server's version and the model's context length (each 5 s), the generation.
  ASSERT_EQ(http.sent.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(http.sent[i].connect_timeout_s, 5) << http.sent[i].url;
    EXPECT_EQ(http.sent[i].data_timeout_s, 5) << http.sent[i].url;
  }
  EXPECT_EQ(http.sent[1].url, ctx.bases.ollama + "/api/version");
  EXPECT_EQ(http.sent[2].url, ctx.bases.ollama + "/api/show");
  const HttpRequest& generation = http.sent[3];
  EXPECT_EQ(generation.connect_timeout_s, 42);
  // Each silence once the answer streams; the first words may come after a model load and the
  // prompt's reading (1000 tokens estimated at 20 a second); 20 minutes at most.
  EXPECT_EQ(generation.data_timeout_s, 42);
  EXPECT_EQ(generation.first_data_timeout_s, 42 + 42 + 50);
  EXPECT_EQ(generation.total_timeout_s, 20 * 60);
  EXPECT_FALSE(generation.dead_after_timeout);
}

TEST(OllamaAvailability, AdoptingAFallbackAnnouncesItOnlyWhenAsked) {
  TestContext report;
  adopt_resolved_model(report.ctx->out, Availability{true, std::nullopt, "mistral:7b"}, report.ctx->ollama_model, true);
  EXPECT_EQ(report.ctx->ollama_model, "mistral:7b");
  EXPECT_EQ(
      report.lines(),
      (std::vector<std::string>{"[Ollama check] Using 'mistral:7b' for this run (requested model was 'llama3')."}));

  TestContext preview;
  adopt_resolved_model(preview.ctx->out, Availability{true, std::nullopt, "mistral:7b"}, preview.ctx->ollama_model,
                       false);
  EXPECT_EQ(preview.ctx->ollama_model, "mistral:7b");
  EXPECT_TRUE(preview.lines().empty());

  TestContext same;
  adopt_resolved_model(same.ctx->out, Availability{true, std::nullopt, "llama3"}, same.ctx->ollama_model, true);
  EXPECT_TRUE(same.lines().empty());
}

TEST(OllamaGenerate, SendsModelPromptStreamFormatContextSizeAndKeepAlive) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_answer(R"({"a": 1})");
  TestContext tc(server.base());
  tc.ctx->ollama_model = "mistral:7b";
  ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "text prompt", false);
  ollama_generate_json(*tc.ctx, run_ollama_settings(*tc.ctx), "json prompt \u00e9");
  auto bodies = ollama.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // No `think` member: some servers refuse it for models that cannot think. One context size for
  // the run, at least 8192 tokens, within the model's trained length (8192 here).
  EXPECT_EQ(bodies[0].dump(), R"({"model":"mistral:7b","prompt":"text prompt","stream":true,)"
                              R"("options":{"num_ctx":8192},"keep_alive":"10m"})");
  EXPECT_EQ(bodies[1].dump(), R"({"model":"mistral:7b","prompt":"json prompt )"
                              "\u00e9"
                              R"(","stream":true,"format":"json","options":{"num_ctx":8192},"keep_alive":"10m"})");
  auto requests = server.requests_to("/api/generate");
  EXPECT_EQ(requests[0].method, "POST");
}

TEST(OllamaGenerate, ReadsOnlyTheResponseMember) {
  LoopbackServer server;
  server.on("/api/generate", CannedResponse{200, fixture("ollama/api_generate_nonstream_llava_phi3.json")});
  TestContext tc(server.base());
  Generation real = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "Describe a rabbit", false);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real.value(),
            "\nA bunny is a small, furry mammal known for its long ears and strong hind legs. Rabbits are herbivores, "
            "which means they primarily eat grass and vegetables.");

  server.on("/api/generate", CannedResponse{200, R"({"model":"llama3","done":true})"});
  Generation absent = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "p", false);
  EXPECT_TRUE(absent.ok());
  EXPECT_EQ(absent.value(), "");
}

TEST(OllamaGenerate, ALeadingThinkingBlockIsRemoved) {
  struct Case {
    const char* name;
    std::string answer;
    std::string text;
  } cases[] = {
      {"closed block", "<think>\nweigh it\n</think>\n\n{\"a\": 1}", "{\"a\": 1}"},
      {"white space before the block", " \r\n\t<think>x</think>answer", "answer"},
      {"empty block", "<think></think>\n\nanswer\n", "answer\n"},
      {"never closed", "<think>\nstill weighing", ""},
      {"only a block", "<think>x</think>\n", ""},
      {"no block: unchanged", "\n  plain answer  \n", "\n  plain answer  \n"},
      {"a tag later in the text: unchanged", "answer <think>x</think>", "answer <think>x</think>"},
      {"a second block stays", "<think>a</think>b<think>c</think>", "b<think>c</think>"},
      {"another tag: unchanged", "<thinking>x</thinking>y", "<thinking>x</thinking>y"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_thinking(c.answer), c.text) << c.name;

  // Real answers of thinking models (the block arrives as \u003cthink\u003e); and a JSON answer of a
  // newer server that the envelope's extra members leave as it is.
  LoopbackServer server;
  TestContext tc(server.base());
  const struct {
    const char* capture;
    const char* starts;
  } captures[] = {
      {"ollama/api_generate_nonstream_qwen3_8b_think_tags_in_response.json", "A rabbit is a small, fluffy mammal"},
      {"ollama/api_generate_nonstream_deepseek_r1_1.5b_think_tags_in_response.json", "A quick-witted, curious rabbit"},
      {"ollama/api_generate_nonstream_format_json_qwen3_4b_instruct_think_false_prompt_eval_cached_count.json",
       "{\"ok\": true}"},
  };
  for (const auto& c : captures) {
    server.on("/api/generate", CannedResponse{200, fixture(c.capture)});
    Generation generation = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "p", false);
    ASSERT_TRUE(generation.ok()) << c.capture;
    EXPECT_EQ(generation->rfind(c.starts, 0), 0u) << c.capture << ": " << *generation;
    EXPECT_EQ(generation->find("think>"), std::string::npos) << c.capture;
  }
}

TEST(OllamaGenerate, FailuresAreValuesWithTheirOwnText) {
  struct Case {
    const char* name;
    CannedResponse reply;
    std::string error_start;
    FailureKind kind;  // what a step tells apart (the registry's snapshot names each cause)
  } cases[] = {
      {"model not found",
       {404, fixture("ollama/error_generate_model_not_found_v0.1.x.json")},
       "HTTP 404 Not Found for url: ",
       FailureKind::http_status},
      {"server error",
       {500, R"({"error":"llama runner process has terminated"})"},
       "HTTP 500 Internal Server Error",
       FailureKind::http_status},
      {"envelope not JSON",
       {200, "<html>proxy error</html>"},
       "not valid JSON (syntax error at byte 1)",
       FailureKind::not_json},
      {"envelope a list", {200, "[1, 2]"}, "unexpected answer envelope", FailureKind::unexpected_answer},
      {"stall past the limit", {.stall = true}, "timed out", FailureKind::timed_out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeOllama ollama(server);
    ollama.then_reply(c.reply);
    TestContext tc(server.base());
    tc.ctx->ollama_timeout = 1;
    Generation result = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "p", true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().text.rfind(c.error_start, 0), 0u) << result.failure().text;
    EXPECT_EQ(result.failure().kind, c.kind);
  }

  TestContext down("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  Generation refused = ollama_generate(*down.ctx, run_ollama_settings(*down.ctx), "p", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().text.rfind("could not connect", 0), 0u) << refused.failure().text;
  EXPECT_EQ(refused.failure().kind, FailureKind::could_not_connect);
}

TEST(OllamaGenerate, ANonPositiveTimeoutFailsWithoutARequest) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_answer("x");
  TestContext tc(server.base());
  for (int timeout : {0, -5}) {
    tc.ctx->ollama_timeout = timeout;
    Generation result = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "p", false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().text,
              "the model timeout must be a positive number of seconds (got " + std::to_string(timeout) + ")");
    EXPECT_EQ(result.failure().kind, FailureKind::not_sent);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(OllamaDecode, FencesAreRemovedAndOnlyAnObjectDecodes) {
  struct Case {
    const char* name;
    std::string answer;
    bool ok;
  } cases[] = {
      {"plain object", R"(  {"a": 1}  )", true},
      {"json fence on three lines", "```json\n{\"a\": 1}\n```", true},
      {"bare fence", "```\n{\"a\": 1}\n```", true},
      {"fences on the object's own line", "```json{\"a\": 1}```", true},
      {"fence lines ending in CRLF", "```json\r\n{\"a\": 1}\r\n```\r\n", true},
      {"white space around the fence", "\n\n  ```json\n{\"a\": 1}\n```  \n", true},
      {"prose before the object", "Here is the JSON:\n{\"a\": 1}", false},
      {"prose around a fence", "Sure!\n```json\n{\"a\": 1}\n```\nHope this helps.", false},
      {"trailing comma", "{\"a\": 1, \"b\": [\"x\", \"y\",],}", false},
      {"cut off", "{\"a\": 1, \"candidate_products\": [\"semaglutide\", \"lira", false},
      {"a list", "[{\"a\": 1}]", false},
      {"a number", "42", false},
      {"empty", "", false},
      {"only a fence", "```json\n```", false},
  };
  for (const auto& c : cases) {
    auto value = decode_json_answer(c.answer);
    EXPECT_EQ(value.ok(), c.ok) << c.name;
    if (value) {
      EXPECT_EQ((*value)["a"], 1) << c.name;
    } else {
      EXPECT_FALSE(value.failure().text.empty()) << c.name;
    }
  }
  EXPECT_EQ(decode_json_answer("[1]").failure().text, "the model's answer is not a JSON object");
}

TEST(OllamaMembers, SetTruthAndText) {
  Json answer = parse_json(R"({"t": true, "f": false, "zero": 0, "zero_f": 0.0, "n": 3, "s": "", "ws": "  ",
    "null": null, "list": [], "obj": {}, "full": ["a"], "text": "  two\n words "})")
                    .value();
  for (const char* key : {"f", "zero", "zero_f", "s", "null", "list", "obj", "absent"})
    EXPECT_FALSE(is_set(answer, key)) << key;
  for (const char* key : {"t", "n", "ws", "full", "text"}) EXPECT_TRUE(is_set(answer, key)) << key;

  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("  two\n words ")", "two words"},
      {"null", ""},
      {"3", "3"},
      {"2.5", "2.5"},
      {"true", "true"},
      {R"(["GLP-1 agonism", null, " weekly dosing "])", "GLP-1 agonism, weekly dosing"},
      {R"({"k": "v"})", R"({"k":"v"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(parse_json(c.json).value()), c.text) << c.json;
  EXPECT_EQ(text_of(Json("  a  b "), false), "  a  b ");
  EXPECT_EQ(member_text(answer, "text"), "two words");
  EXPECT_EQ(member_text(answer, "absent"), "");

  for (const char* nothing : {"", "null", "None", "N/A", "n/a"}) EXPECT_TRUE(names_nothing(nothing)) << nothing;
  for (const char* something : {"nonel", "GPRC6A agonism"}) EXPECT_FALSE(names_nothing(something)) << something;
}

TEST(OllamaPrompts, MarkersAreFilledInOnePass) {
  EXPECT_EQ(
      fill_prompt("a \u00abx\u00bb b \u00abmax products\u00bb c \u00abx\u00bb", {{"x", "1"}, {"max products", "8"}}),
      "a 1 b 8 c 1");
  // Inserted text is never read as a template; unknown markers stay.
  EXPECT_EQ(fill_prompt("\u00abx\u00bb \u00aby\u00bb \u00abunknown\u00bb", {{"x", "\u00aby\u00bb"}, {"y", "2"}}),
            "\u00aby\u00bb 2 \u00abunknown\u00bb");
  EXPECT_EQ(fill_prompt("no markers, \u00ab half", {{"x", "1"}}), "no markers, \u00ab half");
}

TEST(OllamaSnapshot, DefaultProfileFillsEveryField) {
  EXPECT_EQ(
      dump_protocol_json(default_profile()),
      R"J({"asset": "Not available (Ollama disabled)", "moa": "Not available (Ollama disabled)", )J"
      R"J("stage": "Not available (Ollama disabled)", "therapeutic_potential": "Not available (Ollama disabled)"})J");
  EXPECT_EQ(default_profile("server down")["moa"], "Not available (server down)");
}

}  // namespace
}  // namespace torvane
