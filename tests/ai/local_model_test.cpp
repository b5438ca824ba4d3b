// The model client against a server that behaves like Ollama on a laptop without a GPU (rates
// scaled up so nothing waits long): context sizes, streaming, structured answers and the run's cost.
#include <gtest/gtest.h>

#include "ai/attachments.h"
#include "ai/ollama.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "laptop_ollama.h"

namespace torvane {
namespace {

using testing::LaptopOllama;
using testing::LaptopSettings;
using testing::TestContext;

LaptopSettings fast(LaptopSettings settings = {}) {
  settings.speed = 1000;
  return settings;
}

LaptopOllama::Answerer always(const std::string& text) {
  return [text](const std::string&) { return text; };
}

// Every printed line that starts with the model client's own marker.
std::vector<std::string> ai_lines(const TestContext& tc) {
  std::vector<std::string> lines;
  for (const auto& line : tc.lines())
    if (line.rfind("  [AI] ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(LocalModel, EachRequestCarriesAContextThatFitsItsPromptOrSaysWhyNot) {
  struct Case {
    const char* name;
    int trained;  // what /api/show says
    bool answers_show;
    size_t prompt_bytes;
    int num_ctx;            // sent
    bool cut;               // the server dropped the prompt's front
    std::string line_part;  // a line of the client's, "" for none
  } cases[] = {
      {"a small prompt: the run's floor", 131072, true, 400, 8192, false, ""},
      {"an attachment-sized prompt", 131072, true, 30000, 12288, false, ""},
      {"capped for a laptop's memory", 131072, true, 140000, 32768, true, "may have cut the prompt's beginning"},
      {"never past the trained length", 2048, true, 12000, 2048, true, "may have cut the prompt's beginning"},
      {"no /api/show: sized from 8192, said once", 131072, false, 400, 8192, false,
       "did not say how long a prompt 'llama3' takes (HTTP 404 Not Found for url: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaptopSettings settings = fast();
    settings.trained_context = c.trained;
    settings.answers_show = c.answers_show;
    LaptopOllama laptop(always("fine"), settings);
    TestContext tc(laptop.base());
    const std::string prompt = "Summarize:\n" + std::string(c.prompt_bytes, 'w');
    Generation first = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), prompt, false, {"Test step"});
    ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), "again", false, {"Test step"});
    ASSERT_TRUE(first.ok()) << first.failure().text;
    const auto served = laptop.served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0].num_ctx, c.num_ctx);
    EXPECT_EQ(served[1].num_ctx, c.num_ctx) << "one size for the run";
    EXPECT_EQ(served[0].prompt_cut, c.cut);
    const auto lines = ai_lines(tc);
    if (c.line_part.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.line_part), std::string::npos) << lines[0];
    }
  }
}

TEST(LocalModel, AnAttachmentTooLongForTheContextLosesItsEndNotItsInstructions) {
  LaptopSettings settings = fast();
  settings.trained_context = 4096;
  LaptopOllama laptop(
      [](const std::string& prompt) -> std::optional<std::string> {
        if (prompt.find("You are helping prepare research context") == std::string::npos) return std::nullopt;
        return "A once-weekly GLP-1 peptide in Phase 1.";
      },
      settings);
  TestContext tc(laptop.base());
  const std::string document = std::string(20000, 'a') + "THE END";
  SummaryResult summary = summarize_attachment_for_context(*tc.ctx, document, "semaglutide", true);
  EXPECT_TRUE(summary.was_summarized);
  EXPECT_EQ(summary.summary, "A once-weekly GLP-1 peptide in Phase 1.");
  const auto served = laptop.served();
  ASSERT_EQ(served.size(), 1u);
  EXPECT_FALSE(served[0].prompt_cut);
  EXPECT_EQ(served[0].prompt.find("THE END"), std::string::npos);
  const auto lines = ai_lines(tc);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("  [AI] Attachment summary: the model is sent the first ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" of the document's 20007 characters"), std::string::npos) << lines[0];
}

TEST(LocalModel, StreamedAnswersAndTheirFailures) {
  struct Case {
    const char* name;
    LaptopSettings settings;
    std::string answer;
    int fail_after;  // pieces before an {"error"} (0: none)
    int timeout;
    bool ok;
    std::string text;  // the answer, or the start of the failure's text
  } cases[] = {
      {"pieces joined", fast(), "The class is crowded.", 0, 5, true, "The class is crowded."},
      {"thinking streams apart and never reaches the step", fast({.separate_thinking = true}),
       "<think>weigh the trials</think>Crowded.", 0, 5, true, "Crowded."},
      {"a thinking block inside the answer is set aside", fast(), "<think>hmm</think>\nCrowded.", 0, 5, true,
       "Crowded."},
      {"an error in the middle of the stream", fast(), "A long answer that breaks.", 3, 5, false,
       "Ollama stopped with an error: llama runner process has terminated"},
      // 1.5 s of prompt reading and model load before the first piece, past the 1 s setting.
      {"a first piece later than the setting", LaptopSettings{.prompt_tokens_per_s = 100, .load_seconds = 1}, "ok", 0,
       1, true, "ok"},
      // Two pieces 1.5 s apart with a 1 s setting.
      {"a silence between pieces past the setting", LaptopSettings{.answer_tokens_per_s = 1.0 / 1.5, .load_seconds = 0},
       "one two ", 0, 1, false, "timed out: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaptopOllama laptop(always(c.answer), c.settings);
    if (c.fail_after) laptop.fail_mid_stream(c.fail_after, "llama runner process has terminated");
    TestContext tc(laptop.base());
    tc.ctx->ollama_timeout = c.timeout;
    Generation generation = ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), std::string(150, 'p'), false);
    ASSERT_EQ(generation.ok(), c.ok) << (generation.ok() ? *generation : generation.failure().text);
    if (c.ok)
      EXPECT_EQ(*generation, c.text);
    else
      EXPECT_EQ(generation.failure().text.rfind(c.text, 0), 0u) << generation.failure().text;
  }
}

TEST(LocalModel, JsonStepsSendTheirSchemaWhereTheServerTakesIt) {
  const Json schema = object_schema({{"overview", text_schema()}});
  struct Case {
    const char* name;
    std::string version;
    bool takes_schemas;
    std::vector<std::string> formats;  // per request sent
  } cases[] = {
      {"a current release", "0.12.6", true, {"schema"}},
      {"a release before structured outputs", "0.4.7", false, {"json"}},
      {"a server that names a new release but refuses the schema", "0.12.6", false, {"json"}},
      {"a server that does not say its version", "", true, {"json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaptopSettings settings = fast();
    settings.version = c.version;
    settings.takes_schemas = c.takes_schemas;
    LaptopOllama laptop(always(R"({"overview": "crowded"})"), settings);
    TestContext tc(laptop.base());
    JsonGeneration answer =
        ollama_generate_json(*tc.ctx, run_ollama_settings(*tc.ctx), "prompt", {"Regulatory synthesis", &schema});
    ASSERT_TRUE(answer.ok()) << answer.failure().text;
    EXPECT_EQ(member_text(*answer, "overview"), "crowded");
    std::vector<std::string> formats;
    for (const auto& served : laptop.served()) formats.push_back(served.format);
    EXPECT_EQ(formats, c.formats);
  }
}

TEST(LocalModel, AnInvalidJsonAnswerIsAskedOnceMoreUnstreamed) {
  testing::LoopbackServer server;
  testing::FakeOllama ollama(server);
  ollama.then_answer("Here is the JSON you asked for: {").then_answer(R"({"overview": "crowded"})");
  TestContext tc(server.base());
  JsonGeneration answer =
      ollama_generate_json(*tc.ctx, run_ollama_settings(*tc.ctx), "prompt", {"Regulatory synthesis"});
  ASSERT_TRUE(answer.ok()) << answer.failure().text;
  const auto bodies = ollama.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["stream"], true);
  EXPECT_EQ(bodies[1]["stream"], false);
  EXPECT_EQ(bodies[1]["prompt"], "prompt");
  EXPECT_TRUE(tc.lines().empty()) << tc.printed();  // the step prints its own line when it fails

  // A second invalid answer is the step's failure; no third request.
  testing::LoopbackServer again_server;
  testing::FakeOllama again(again_server);
  again.then_answer("no JSON here");
  TestContext again_tc(again_server.base());
  EXPECT_FALSE(ollama_generate_json(*again_tc.ctx, run_ollama_settings(*again_tc.ctx), "p").ok());
  EXPECT_EQ(again.bodies().size(), 2u);
}

TEST(LocalModel, TheRunsCostAddsUpItsAnswersAndTheModelIsReleasedAfter) {
  LaptopOllama laptop(always("An answer of some length."), fast());
  TestContext tc(laptop.base());
  EXPECT_FALSE(model_cost_line(*tc.ctx).has_value());
  release_model(*tc.ctx);  // nothing asked: nothing to release
  ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), std::string(4000, 'a'), false);
  ollama_generate(*tc.ctx, run_ollama_settings(*tc.ctx), std::string(4000, 'a') + "b", false);
  long long read = 0, written = 0;
  double seconds = 0;
  for (const auto& served : laptop.served()) {
    read += served.evaluated;
    written += served.answer_tokens;
    seconds += served.model_seconds;
  }
  EXPECT_GT(laptop.served()[1].cached, 0) << "the second prompt's front was in the server's cache";
  EXPECT_EQ(model_cost_line(*tc.ctx).value_or(""), "Local AI cost: 2 requests to llama3, " + std::to_string(read) +
                                                       " prompt tokens, " + std::to_string(written) +
                                                       " generated tokens, " + std::to_string(std::lround(seconds)) +
                                                       " s of model time.");
  const Json record = model_cost_record(*tc.ctx);
  EXPECT_EQ(record["requests"], 2);
  EXPECT_EQ(record["prompt_tokens"], read);
  EXPECT_EQ(record["generated_tokens"], written);

  // Every request kept the model loaded between steps; the release asks only briefly after.
  for (const auto& served : laptop.served()) EXPECT_EQ(served.keep_alive, "\"10m\"");
  testing::LoopbackServer server;
  testing::FakeOllama ollama(server);
  ollama.then_answer("x");
  TestContext released(server.base());
  ollama_generate(*released.ctx, run_ollama_settings(*released.ctx), "p", false);
  release_model(*released.ctx);
  const auto bodies = ollama.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1].dump(), R"({"model":"llama3","keep_alive":"1m","stream":false})");

  // A server that reports no token counts: unknown, not a run that cost nothing.
  const std::string line = model_cost_line(*released.ctx).value_or("");
  EXPECT_NE(line.find("1 request to llama3, prompt tokens not reported by the server, generated tokens not reported by "
                      "the server, "),
            std::string::npos)
      << line;
  EXPECT_TRUE(model_cost_record(*released.ctx)["prompt_tokens"].is_null());
  // One answer with counts among answers without: the count says what it covers.
  LaptopOllama mixed_laptop(always("An answer."), fast());
  TestContext mixed(mixed_laptop.base());
  mixed.ctx->model_use = std::make_shared<ModelUse>(*released.ctx->model_use);
  ollama_generate(*mixed.ctx, run_ollama_settings(*mixed.ctx), "p", false);
  EXPECT_NE(model_cost_line(*mixed.ctx).value_or("").find(" prompt tokens (counted on 1 of 2 requests), "),
            std::string::npos)
      << model_cost_line(*mixed.ctx).value_or("");
}

}  // namespace
}  // namespace torvane
