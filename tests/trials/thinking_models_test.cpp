// Every AI step against the two real thinking-model answers (qwen3, deepseek-r1): each step gives
// the same result and prints the same lines as against a plain model. Kept with the registry tests
// because the trial snapshot and the registry's phrase expansion are the highest steps here.
#include <gtest/gtest.h>

#include <functional>

#include "ai/attachments.h"
#include "ai/class_expansion.h"
#include "ai/development_plan.h"
#include "ai/intake_parse.h"
#include "ai/intake_preview.h"
#include "ai/narrative_summary.h"
#include "ai/search_terms.h"
#include "ai/synthesis.h"
#include "core/text.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"
#include "trials/clinicaltrials_agent.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::FakeOllama;
using testing::fixture;
using testing::LoopbackServer;
using testing::TestContext;

// Recorded answers whose response text includes the thinking block. The comparison test runs each
// step against both; the cut-off test uses only the first.
const char* const THINKING_CAPTURES[] = {"ollama/api_generate_nonstream_qwen3_8b_think_tags_in_response.json",
                                         "ollama/api_generate_nonstream_deepseek_r1_1.5b_think_tags_in_response.json"};

// The capture's envelope with the step's answer after the capture's own thinking block.
std::string thinking_envelope(const std::string& capture, const std::string& answer) {
  // The optional is dereferenced unchecked, so the capture must be valid JSON, and its response
  // must contain a closing tag for the search below.
  Json envelope = *parse_json(fixture(capture));
  const std::string response = envelope["response"].get<std::string>();
  const size_t close = response.find("</think>");
  // 8 is the length of "</think>". Line breaks after the tag are kept as recorded: for
  // "</think>\n\nHello", `rest` points at the H, so the prefix ends in two line breaks and the
  // step's answer replaces "Hello".
  const size_t rest = response.find_first_not_of("\n", close + 8);
  envelope["response"] = response.substr(0, rest) + answer;
  // Its counts are of the captured prompt, not of this one.
  envelope.erase("prompt_eval_count");
  return envelope.dump();
}

Json profile(const std::string& name) { return *parse_json(fixture("profiles/" + name)); }

// Names three products, of which VERIFY_ANSWER removes pramlintide, so a step that uses both shows
// whether the second answer was read. The candidate names must be spelled alike in the two.
const std::string CLASS_ANSWER = R"({"is_specific_product": false, "class_description": "GLP-1 receptor agonists",
  "candidate_products": ["semaglutide", "liraglutide", "pramlintide"], "candidates_prioritized_for_indication": true,
  "context_named_indications": ["type 2 diabetes"], "context_named_mechanism": "GLP-1 receptor activation"})";
const std::string VERIFY_ANSWER = R"({"results": [
  {"candidate": "semaglutide", "verdict": "keep", "justification": "GLP-1 receptor agonist."},
  {"candidate": "liraglutide", "verdict": "keep", "justification": "GLP-1 receptor agonist."},
  {"candidate": "pramlintide", "verdict": "remove", "justification": "An amylin analogue."}]})";
const std::string PARSE_ANSWER = R"({"molecule": "GLP-1 receptor agonist", "entity_type_guess": "peptide",
  "entity_type_confidence": "medium", "stage_guess": "clinical", "stage_confidence": "high",
  "species_guess": "human", "species_confidence": "high", "moa_guess": "GLP-1 receptor activation",
  "moa_confidence": "high", "context_summary": "Weekly injectable for obesity."})";
// One phrase per line, not JSON, which also checks that plain-text answers are read correctly
// after a thinking block.
const std::string PHRASES_ANSWER = "GLP-1 agonism\nweekly dosing\nadolescent obesity";
const std::string SYNTHESIS_ANSWER = R"({"overview": "A crowded class.", "competitive_positioning": "Many rivals.",
  "manufacturing_and_regulatory_considerations": "Peptide CMC.", "clinical_trial_considerations": "Large trials.",
  "bottom_line": "Orientation only."})";
// The parentheses in 505(b)(1) do not end the raw string, because it closes only at a parenthesis
// directly followed by a quote.
const std::string PLAN_ANSWER = R"({"regulatory_pathway_summary": "A 505(b)(1) NDA typically fits.",
  "development_stages": "Phase 2 -> Phase 3", "manufacturing_considerations": "Peptide synthesis.",
  "timeline_estimate": "Multi-year.", "key_risks": "A crowded class."})";
const std::string SNAPSHOT_ANSWER = R"({"asset": "semaglutide", "moa": "GLP-1 receptor agonism",
  "stage": "Phase 2", "therapeutic_potential": "May help adults with obesity."})";

// One model-backed step. `answers` needs one entry for each request the step makes, because its
// size is also the expected number of requests.
struct Step {
  const char* name;
  std::vector<std::pair<std::string, std::string>> answers;  // prompt needle, plain answer
  // Results have different types, so each step turns its own into text; that lets one string
  // comparison serve them all.
  std::function<std::string(Context&)> run;                  // the step's result as text
};

// The lambdas capture `context` by copy, since they run after this function has returned and a
// reference to the local would dangle.
std::vector<Step> steps() {
  const std::string context = "Weekly injectable for obesity and type 2 diabetes.";
  return {
      {"intake parse",
       {{"regulatory-intake form", PARSE_ANSWER}},
       [](Context& ctx) { return parse_freetext_intake(ctx, "a GLP-1 peptide for obesity", true).dump(); }},
      {"intake preview",
       {{"regulatory-intake form", PARSE_ANSWER},
        {"pharmaceutical regulatory research assistant", CLASS_ANSWER},
        {"strict fact-checking reviewer", VERIFY_ANSWER},
        {"precise search phrases", PHRASES_ANSWER}},
       [](Context& ctx) {
         // The preview chains four prompts: the intake parse, the class expansion, its
         // verification and the search phrases. Hence four answers for this step.
         PreviewRequest request;
         request.freetext = "a GLP-1 peptide for obesity";
         request.entity_type = "peptide";
         return dump_protocol_json(build_intake_preview(ctx, request));
       }},
      {"search phrases",
       {{"precise search phrases", PHRASES_ANSWER}},
       [context](Context& ctx) { return join(build_search_terms(ctx, "GLP-1 receptor agonist", context, true), "|"); }},
      {"class expansion and verification",
       {{"pharmaceutical regulatory research assistant", CLASS_ANSWER},
        {"strict fact-checking reviewer", VERIFY_ANSWER}},
       [context](Context& ctx) {
         return expand_class_to_products(ctx, "GLP-1 receptor agonist", context, "peptide", true).dump();
       }},
      {"attachment summary",
       {{"research context for a pharmaceutical", "Obesity; GLP-1 receptor activation."}},
       [](Context& ctx) {
         // One character over the threshold, so the text is long enough for the model to be asked,
         // as the expected single request demands.
         SummaryResult result =
             summarize_attachment_for_context(ctx, std::string(MIN_CHARS_TO_SUMMARIZE + 1, 'x'), "semaglutide", true);
         // Summary, flag and note are joined, so a difference in any of them shows up in the
         // comparison.
         return result.summary + "|" + (result.was_summarized ? "summarized" : "not") + "|" + result.note.value_or("");
       }},
      {"synthesis",
       {{"helping a small biotech", SYNTHESIS_ANSWER}},
       [](Context& ctx) {
         return to_json(generate_regulatory_synthesis(ctx, read_profile(profile("human_glp1_class_handwritten.json")),
                                                      true))
             .dump();
       }},
      {"section insight",
       {{"ONE section's worth", "Comparators are approved. The class is crowded."}},
       [](Context& ctx) {
         return to_json(generate_section_insight(ctx, read_profile(profile("human_glp1_class_handwritten.json")),
                                                 "openFDA", "2 approvals", true))
             .dump();
       }},
      {"development plan",
       {{"drug-development strategy consultant", PLAN_ANSWER}},
       [](Context& ctx) {
         return generate_product_development_plan(ctx, read_profile(profile("human_glp1_class_handwritten.json")),
                                                  std::nullopt, true)
             .dump();
       }},
      {"trials overview",
       {{"a research analyst. Below", "Three trials test GLP-1 agonists in obesity."}},
       [](Context& ctx) {
         // The list holds a single trial with a default profile, enough for the overview prompt to
         // be sent. An absent summary becomes "(none)", so it still compares as text.
         Json items = Json::array({Json{{"title", "A GLP-1 trial"}, {"profile", default_profile("n/a")}}});
         return generate_narrative_summary(ctx, run_ollama_settings(ctx), "obesity", items, true, "clinical trials")
             .value_or("(none)");
       }},
      {"registry search phrases",
       {{"precise search phrases", PHRASES_ANSWER}},
       [context](Context& ctx) {
         // Passes the run's settings explicitly, unlike the registry tests, where the argument is
         // left out and the module's own model is used.
         return join(clinicaltrials_agent::build_search_terms(ctx, "obesity", context, true, run_ollama_settings(ctx)),
                     "|");
       }},
      {"trial snapshot",
       {{"biomedical research analyst", SNAPSHOT_ANSWER}},
       [](Context& ctx) {
         return extract_translational_profile(ctx, run_ollama_settings(ctx), "A GLP-1 trial", "Adults with obesity.",
                                              true, std::nullopt, "Registered condition(s): Obesity")
             .dump();
       }},
  };
}

// The step's result and printed lines against a model answering through `envelope`.
std::string run_step(const Step& step, const std::function<std::string(const std::string&)>& envelope,
                     size_t* requests) {
  // The server comes first because FakeOllama is built on it and the context needs its address; it
  // is also destroyed last.
  LoopbackServer server;
  FakeOllama ollama(server);
  for (const auto& [needle, answer] : step.answers) ollama.reply_when(needle, CannedResponse{200, envelope(answer)});
  // A prompt that matches no needle gets an error instead of a made-up answer, so a changed prompt
  // shows up as a failing step.
  ollama.then_reply(CannedResponse{500, "no rule for this prompt"});
  TestContext tc(server.base());
  std::string result = step.run(*tc.ctx);
  *requests = ollama.prompts().size();
  // The printed lines are part of the returned text, so the comparison covers messages as well as
  // the result.
  return result + "\n" + tc.printed();
}

TEST(ThinkingModels, EveryStepGivesThePlainModelsResult) {
  for (const Step& step : steps()) {
    size_t plain_requests = 0;
    const std::string plain = run_step(
        step, [](const std::string& answer) { return FakeOllama::envelope(answer); }, &plain_requests);
    // Without this check, a step that stopped early in both runs would give equal text and pass.
    // For the intake preview, for example, it demands four requests.
    EXPECT_EQ(plain_requests, step.answers.size()) << step.name;
    // The plain output must not contain "think" at all; the equality check below then also proves
    // that no thinking tag leaks into the other runs.
    EXPECT_EQ(plain.find("think"), std::string::npos) << step.name << ": " << plain;
    for (const char* capture : THINKING_CAPTURES) {
      size_t requests = 0;
      const std::string thinking = run_step(
          step, [capture](const std::string& answer) { return thinking_envelope(capture, answer); }, &requests);
      EXPECT_EQ(thinking, plain) << step.name << " with " << capture;
      // Equal text alone would hide an extra request, such as a second attempt after an answer
      // that could not be read.
      EXPECT_EQ(requests, plain_requests) << step.name << " with " << capture;
    }
  }
}

// A thinking model cut off while thinking leaves no answer: the step fails as on an empty answer,
// and no part of the thinking reaches a search.
TEST(ThinkingModels, AnUnclosedBlockIsNoAnswer) {
  const std::string capture = fixture(THINKING_CAPTURES[0]);
  Json envelope = *parse_json(capture);
  const std::string response = envelope["response"].get<std::string>();
  // Cuts just before the closing tag, so the opening tag and the reasoning remain with no end and
  // no answer after them.
  envelope["response"] = response.substr(0, response.find("</think>"));
  LoopbackServer server;
  FakeOllama ollama(server);
  // Every prompt gets this same cut-off answer, whatever it asks.
  ollama.then_reply(CannedResponse{200, envelope.dump()});
  TestContext tc(server.base());
  // This is the general build_search_terms, not the one in the registry module. With no phrases
  // from the model it falls back to the typed topic alone.
  EXPECT_EQ(build_search_terms(*tc.ctx, "semaglutide", "weekly injectable", true),
            std::vector<std::string>{"semaglutide"});
  EXPECT_EQ(tc.printed().find("think"), std::string::npos) << tc.printed();
}

}  // namespace
}  // namespace torvane
