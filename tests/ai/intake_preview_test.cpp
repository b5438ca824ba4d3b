#include <gtest/gtest.h>

#include <stdexcept>

#include "ai/intake_preview.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::FakeOllama;
using testing::LoopbackServer;
using testing::TestContext;

const std::string TYPED = "GLP-1 receptor agonist, weekly injectable for adolescent obesity, phase 2, humans.";
const std::string PARSE = "regulatory-intake form";
const std::string EXPANSION = "pharmaceutical regulatory research assistant";
const std::string VERIFICATION = "strict fact-checking reviewer";
const std::string PHRASES = "precise search phrases";

const std::string PARSED = R"({"molecule": "GLP-1 receptor agonist", "entity_type_guess": "peptide",
  "entity_type_confidence": "medium", "stage_guess": "clinical", "stage_confidence": "high",
  "species_guess": "human", "species_confidence": "high", "moa_guess": "GLP-1 receptor activation",
  "moa_confidence": "high", "context_summary": "Weekly injectable for adolescent obesity."})";

void script_model(FakeOllama& ollama) {
  ollama.answer_when(PARSE, PARSED);
  ollama.answer_when(EXPANSION, R"({"is_specific_product": false, "class_description": "GLP-1 receptor agonists",
    "candidate_products": ["semaglutide", "liraglutide", "dulaglutide", "exenatide", "weekly dosing",
                           "tirzepatide", "lixisenatide", "efpeglenatide"],
    "candidates_prioritized_for_indication": true, "context_named_indications": ["adolescent obesity"]})");
  ollama.answer_when(VERIFICATION, R"({"results": []})");
  ollama.answer_when(PHRASES, "GLP-1 agonism\nweekly dosing\nadolescent obesity");
}

TEST(IntakePreview, WithoutAnEntityTypeOnlyTheParse) {
  LoopbackServer server;
  FakeOllama ollama(server);
  script_model(ollama);
  TestContext tc(server.base());
  PreviewRequest request;
  request.freetext = TYPED;
  Json envelope = build_intake_preview(*tc.ctx, request);
  EXPECT_EQ(dump_protocol_json(envelope),
            "{\"parsed\": {\"molecule\": \"GLP-1 receptor agonist\", \"entity_type_guess\": \"peptide\", "
            "\"entity_type_confidence\": \"medium\", \"stage_guess\": \"clinical\", \"stage_confidence\": \"high\", "
            "\"species_guess\": \"human\", \"species_confidence\": \"high\", \"moa_guess\": \"GLP-1 receptor "
            "activation\", \"moa_confidence\": \"high\", \"context_summary\": \"Weekly injectable for adolescent "
            "obesity.\"}, \"keywords_preview\": null, \"keywords_note\": null}");
  EXPECT_EQ(ollama.prompts().size(), 1u);
}

TEST(IntakePreview, KeywordsAreNameTermsThenCandidatesDeduplicatedAndCutToTen) {
  LoopbackServer server;
  FakeOllama ollama(server);
  script_model(ollama);
  TestContext tc(server.base());
  PreviewRequest request;
  request.freetext = TYPED;
  request.entity_type = "peptide";
  request.moa = "GLP-1R agonism \n";
  Json envelope = build_intake_preview(*tc.ctx, request);

  // Three name terms and eight candidates, one of them a name term again: ten after de-duplication.
  EXPECT_EQ(envelope["keywords_preview"],
            Json({"GLP-1 receptor agonist", "GLP-1 agonism", "weekly dosing", "semaglutide", "liraglutide",
                  "dulaglutide", "exenatide", "tirzepatide", "lixisenatide", "efpeglenatide"}));
  const std::string note = envelope["keywords_note"];
  EXPECT_EQ(note.rfind("'GLP-1 receptor agonist' was recognized as a mechanism/class description (GLP-1 receptor "
                       "agonists), not a specific product name, so this report also searched 8 known products",
                       0),
            0u);

  // The class expansion runs first, the name terms second; both see the parsed context plus the mechanism.
  auto prompts = ollama.prompts();
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_NE(prompts[1].find(EXPANSION), std::string::npos);
  EXPECT_NE(prompts[2].find(VERIFICATION), std::string::npos);
  EXPECT_NE(prompts[3].find(PHRASES), std::string::npos);
  const std::string context =
      "Weekly injectable for adolescent obesity.\n\nMechanism of action (as entered): GLP-1R agonism";
  EXPECT_NE(prompts[1].find("Additional context they gave: \"" + context + "\"\n"), std::string::npos);
  EXPECT_NE(prompts[3].find("\"\"\"" + context + "\"\"\""), std::string::npos);
  EXPECT_EQ(tc.lines().front(),
            "  [Context extracted] indications=['adolescent obesity'] mechanism=None (candidates "
            "prioritized for these: True)");
}

TEST(IntakePreview, TheEnteredMoleculeWinsOverTheParsedOne) {
  LoopbackServer server;
  FakeOllama ollama(server);
  script_model(ollama);
  TestContext tc(server.base());
  PreviewRequest request;
  request.freetext = TYPED;
  request.entity_type = "peptide";
  request.molecule = "semaglutide";
  Json envelope = build_intake_preview(*tc.ctx, request);
  EXPECT_EQ(envelope["keywords_preview"].at(0), "semaglutide");
  EXPECT_EQ(envelope["parsed"]["molecule"], "GLP-1 receptor agonist");
  EXPECT_NE(ollama.prompts().at(1).find("field: \"semaglutide\""), std::string::npos);
}

TEST(IntakePreview, WithoutTheModelEveryFallbackAppears) {
  LoopbackServer server;
  FakeOllama ollama(server);
  TestContext tc(server.base());
  PreviewRequest request;
  request.entity_type = "small_molecule";
  request.use_ollama = false;
  Json envelope = build_intake_preview(*tc.ctx, request);
  EXPECT_EQ(envelope["parsed"]["molecule"], "Not specified");
  EXPECT_EQ(envelope["parsed"]["context_summary"], "");
  EXPECT_EQ(envelope["keywords_preview"], Json({"Not specified"}));
  EXPECT_EQ(std::string(envelope["keywords_note"]).rfind("Local AI wasn't available, so this report searched", 0), 0u);
  EXPECT_EQ(tc.lines(), (std::vector<std::string>{"Expanding molecule/target: 'Not specified'",
                                                  "  Using as typed: 'Not specified'"}));
  EXPECT_TRUE(server.requests().empty());
}

// Lets the parse through and then fails the way an unexpected fault inside the preview would.
class FailingAfterFirst : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request) override {
    // The first generation goes through; the server's version and model facts are asked before it.
    if (request.url.find("/api/generate") != std::string::npos && ++calls > 1)
      throw std::runtime_error("connection pool exhausted");
    return real.send(request);
  }
  CurlHttpClient real;
  int calls = 0;
};

TEST(IntakePreview, AFailureInsideTheKeywordStepIsReportedInTheNote) {
  LoopbackServer server;
  FakeOllama ollama(server);
  script_model(ollama);
  TestContext tc(server.base());
  FailingAfterFirst http;
  Context ctx{http, tc.clock, tc.sleeper, tc.out, tc.ctx->bases, {}};
  PreviewRequest request;
  request.freetext = TYPED;
  request.entity_type = "peptide";
  Json envelope = build_intake_preview(ctx, request);
  EXPECT_EQ(envelope["parsed"]["stage_guess"], "clinical");
  EXPECT_EQ(envelope["keywords_preview"], nullptr);
  EXPECT_EQ(envelope["keywords_note"], "Keyword preview failed: connection pool exhausted");
}

}  // namespace
}  // namespace torvane
