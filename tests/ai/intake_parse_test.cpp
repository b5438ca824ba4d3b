#include <gtest/gtest.h>

#include "ai/intake_parse.h"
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

const std::string TYPED =
    "Osteocalcin -- bone-derived peptide hormone, preclinical.\nActs on GPRC6A to improve \"muscle function\" in aging "
    "adults.";
const std::string TYPED_CLEANED =
    "Osteocalcin -- bone-derived peptide hormone, preclinical. Acts on GPRC6A to improve \"muscle function\" in aging "
    "adults.";

Json fallback_for(const std::string& molecule, const std::string& summary) {
  return Json{{"molecule", molecule},        {"entity_type_guess", nullptr}, {"entity_type_confidence", "low"},
              {"stage_guess", nullptr},      {"stage_confidence", "low"},    {"species_guess", nullptr},
              {"species_confidence", "low"}, {"moa_guess", nullptr},         {"moa_confidence", "low"},
              {"context_summary", summary}};
}

TEST(IntakeParse, SendsTheExactPromptAndBuildsTheRecordFromAFencedAnswer) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_answer(R"(```json
{
  "molecule": "Osteocalcin",
  "entity_type_guess": "peptide",
  "entity_type_confidence": "high",
  "stage_guess": "preclinical",
  "stage_confidence": "high",
  "species_guess": null,
  "species_confidence": "low",
  "moa_guess": "GPRC6A agonism improving  muscle function",
  "moa_confidence": "medium",
  "context_summary": "Bone-derived peptide hormone;\nmuscle function in aging adults."
}
```)");
  TestContext tc(server.base());
  Json record = parse_freetext_intake(*tc.ctx, TYPED, true);

  ASSERT_EQ(ollama.prompts().size(), 1u);
  EXPECT_EQ(ollama.prompts()[0], fixture("ollama/expected_prompts/intake_parse.txt"));
  EXPECT_EQ(ollama.bodies()[0]["format"]["properties"]["entity_type_guess"]["type"], Json::array({"string", "null"}));
  EXPECT_EQ(record.dump(), Json({{"molecule", "Osteocalcin"},
                                 {"entity_type_guess", "peptide"},
                                 {"entity_type_confidence", "high"},
                                 {"stage_guess", "preclinical"},
                                 {"stage_confidence", "high"},
                                 {"species_guess", nullptr},
                                 {"species_confidence", "low"},
                                 {"moa_guess", "GPRC6A agonism improving muscle function"},
                                 {"moa_confidence", "medium"},
                                 {"context_summary", "Bone-derived peptide hormone; muscle function in aging adults."}})
                               .dump());
  EXPECT_TRUE(tc.lines().empty());
}

TEST(IntakeParse, FallbackWithoutARequest) {
  const std::string long_text = std::string(250, 'a') + "   \n  " + std::string(250, 'b');
  const std::string long_cleaned = std::string(250, 'a') + " " + std::string(250, 'b');
  struct Case {
    const char* name;
    std::string text;
    bool use_ollama;
    Json expected;
  } cases[] = {
      {"empty text", "", true, fallback_for("Not specified", "")},
      {"only white space", " \n\t ", true, fallback_for("Not specified", "")},
      {"AI off keeps the whole text", TYPED, false, fallback_for(TYPED_CLEANED, TYPED_CLEANED)},
      {"AI off cuts the molecule at 300 characters", long_text, false,
       fallback_for(long_cleaned.substr(0, 300), long_cleaned)},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    FakeOllama ollama(server);
    TestContext tc(server.base());
    EXPECT_EQ(parse_freetext_intake(*tc.ctx, c.text, c.use_ollama).dump(), c.expected.dump()) << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
    EXPECT_TRUE(tc.lines().empty()) << c.name;
  }
}

TEST(IntakeParse, OddAnswersAreReadByTheMemberConventions) {
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::pair<std::string, Json>> expected;  // members to compare
  } cases[] = {
      {"a trial phase is the clinical stage",
       R"({"stage_guess": "Phase 2", "stage_confidence": "high"})",
       {{"stage_guess", "clinical"}, {"stage_confidence", "high"}}},
      {"a roman phase with a sub-phase", R"({"stage_guess": "phase IIa"})", {{"stage_guess", "clinical"}}},
      {"a combined phase", R"({"stage_guess": "Phase 1/2"})", {{"stage_guess", "clinical"}}},
      {"approved is post-market", R"({"stage_guess": "Approved"})", {{"stage_guess", "post_market"}}},
      {"marketed is post-market", R"({"stage_guess": "marketed"})", {{"stage_guess", "post_market"}}},
      {"IND-enabling is preclinical", R"({"stage_guess": "IND-enabling"})", {{"stage_guess", "preclinical"}}},
      {"a key written as words", R"({"stage_guess": "Post-market"})", {{"stage_guess", "post_market"}}},
      {"a phase past the three", R"({"stage_guess": "Phase 5"})", {{"stage_guess", nullptr}}},
      {"a stage word inside a sentence", R"({"stage_guess": "not yet approved"})", {{"stage_guess", nullptr}}},
      {"a stage outside the vocabulary", R"({"stage_guess": "discovery"})", {{"stage_guess", nullptr}}},
      {"a label instead of a key",
       R"({"entity_type_guess": "Small molecule", "entity_type_confidence": "High"})",
       {{"entity_type_guess", nullptr}, {"entity_type_confidence", "High"}}},
      {"animal with high confidence",
       R"({"species_guess": "animal", "species_confidence": "high"})",
       {{"species_guess", "animal"}, {"species_confidence", "high"}}},
      {"empty molecule takes the fallback's",
       R"({"molecule": "  ", "context_summary": ""})",
       {{"molecule", TYPED_CLEANED}, {"context_summary", TYPED_CLEANED}}},
      {"null mechanism keeps its confidence",
       R"({"moa_guess": null, "moa_confidence": "high"})",
       {{"moa_guess", nullptr}, {"moa_confidence", "high"}}},
      {"mechanism written as a word for nothing",
       R"({"moa_guess": "None", "moa_confidence": "low"})",
       {{"moa_guess", nullptr}}},
      {"confidences not set",
       R"({"stage_confidence": "", "species_confidence": null, "moa_confidence": false})",
       {{"stage_confidence", "low"}, {"species_confidence", "low"}, {"moa_confidence", "low"}}},
      {"members of unexpected kinds",
       R"({"molecule": 42, "stage_guess": ["clinical"], "stage_confidence": 0.9,
           "moa_guess": ["GPRC6A agonism", "insulin secretion"], "context_summary": {"note": "x"}})",
       {{"molecule", "42"},
        {"stage_guess", nullptr},
        {"stage_confidence", "0.9"},
        {"moa_guess", "GPRC6A agonism, insulin secretion"},
        {"context_summary", R"({"note":"x"})"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeOllama ollama(server);
    ollama.then_answer(c.answer);
    TestContext tc(server.base());
    Json record = parse_freetext_intake(*tc.ctx, TYPED, true);
    for (const auto& [key, value] : c.expected) EXPECT_EQ(record[key], value) << key;
    EXPECT_EQ(record.size(), 10u);
    EXPECT_TRUE(tc.lines().empty());
  }
}

TEST(IntakeParse, EveryFailureEndsInTheFallbackWithOneLine) {
  struct Case {
    const char* name;
    CannedResponse reply;
    std::string error_start;
  } cases[] = {
      {"prose before the JSON",
       {200, FakeOllama::envelope("Here is the JSON you asked for:\n{\"molecule\": \"x\"}")},
       "the model's answer is not valid JSON (syntax error at byte 1)]"},
      {"trailing commas",
       {200, FakeOllama::envelope("{\"molecule\": \"x\", \"stage_guess\": null,}")},
       "the model's answer is not valid JSON (syntax error at byte 39)]"},
      {"cut-off answer",
       {200, FakeOllama::envelope("{\"molecule\": \"Osteocalcin\", \"entity_type_gu")},
       "the model's answer is not valid JSON (cut off after byte 43)]"},
      {"a list", {200, FakeOllama::envelope("[{\"molecule\": \"x\"}]")}, "the model's answer is not a JSON object"},
      {"empty answer", {200, FakeOllama::envelope("")}, "the model's answer is not valid JSON (empty text)]"},
      {"model not found", {404, fixture("ollama/error_generate_model_not_found_v0.1.x.json")}, "HTTP 404 Not Found"},
      // Silent for longer than the 1 s setting once the answer has begun.
      {"silent past the limit",
       {200, FakeOllama::envelope("{}"), "application/json", {}, false, std::chrono::milliseconds(1500)},
       "timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeOllama ollama(server);
    ollama.then_reply(c.reply);
    TestContext tc(server.base());
    tc.ctx->ollama_timeout = 1;
    EXPECT_EQ(parse_freetext_intake(*tc.ctx, TYPED, true).dump(), fallback_for(TYPED_CLEANED, TYPED_CLEANED).dump());
    // The step's own line (the client's "[AI]" lines on a slow first answer aside).
    std::vector<std::string> lines;
    for (const auto& line : tc.lines())
      if (line.rfind("  [AI] ", 0) != 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "  [Free-text intake parsing skipped: " + c.error_start;
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), ']');
  }

  TestContext down("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  EXPECT_EQ(parse_freetext_intake(*down.ctx, TYPED, true)["molecule"], TYPED_CLEANED);
  EXPECT_EQ(down.lines().at(0).rfind("  [Free-text intake parsing skipped: could not connect", 0), 0u);
}

}  // namespace
}  // namespace torvane
