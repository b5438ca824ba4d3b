/*
 * Checks how a profile is condensed into findings, sent to the model and turned into a development
 * plan record. The generator runs against a fake model on a loopback server, so a test sees both
 * the request and the result. A usable answer gives available true and cleaned fields; an absent,
 * skipped or failing model gives available false, null fields and a note with the reason. The
 * findings text is also tested directly, with parts of the profile left out.
 */
#include "ai/development_plan.h"

#include <gtest/gtest.h>

#include "ai/verdict_check.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"
#include "profile_fixture.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::FakeOllama;
using testing::fixture;
using testing::LoopbackServer;
using testing::TestContext;

// Returns the profile by value, so a test can clear parts of its own copy.
Profile load_profile(const std::string& name) { return testing::profile_fixture("report/" + name); }

const std::string MOA = "GLP-1 receptor agonist with a fatty-acid side chain";

// The raw string keeps \n as a JSON escape, so the decoded summary holds a line break as well as a
// run of three spaces. Both must shrink to single spaces, while the arrows in development_stages
// must survive.
const std::string FULL_ANSWER = R"({
  "regulatory_pathway_summary": "A 505(b)(1) NDA   typically fits.\nPrecedent exists.",
  "development_stages": "Phase 2 -> Phase 3 -> NDA filing",
  "manufacturing_considerations": "Peptide synthesis at scale is commonly the main CMC question.",
  "timeline_estimate": "Multi-year, typically 5-8 years.",
  "key_risks": "A crowded class."
})";

// The fallback has the same members as a finished plan, so a reader finds each field and has to
// cope only with null. The note is set here, whereas a finished plan leaves it null.
Json no_plan(const std::string& note) {
  return Json{{"available", false},
              {"regulatory_pathway_summary", nullptr},
              {"development_stages", nullptr},
              {"manufacturing_considerations", nullptr},
              {"timeline_estimate", nullptr},
              {"key_risks", nullptr},
              {"note", note}};
}

TEST(DevelopmentPlan, SendsTheExactPromptInJsonModeAndCleansEachField) {
  LoopbackServer server;
  FakeOllama ollama(server);
  // The fence has to come off before the answer parses, even though the request asks for JSON.
  ollama.then_answer("```json\n" + FULL_ANSWER + "\n```");
  TestContext tc(server.base());
  Json plan = generate_product_development_plan(*tc.ctx, load_profile("human_profile.json"), MOA, true);

  // A good answer needs no second request. The assertion also guards the index 0 used below.
  ASSERT_EQ(ollama.prompts().size(), 1u);
  // The prompt as it stood, with the scorecard block after its findings.
  EXPECT_EQ(ollama.prompts()[0], fixture("ollama/expected_prompts/development_plan.txt") + "\n\n" +
                                     scorecard_prompt_block(build_scorecard(load_profile("human_profile.json"))));
  // The plan's schema: its five members, each a text.
  EXPECT_EQ(ollama.bodies()[0]["format"]["required"],
            Json::array({"regulatory_pathway_summary", "development_stages", "manufacturing_considerations",
                         "timeline_estimate", "key_risks"}));
  EXPECT_EQ(plan.dump(),
            Json({{"available", true},
                  {"regulatory_pathway_summary", "A 505(b)(1) NDA typically fits. Precedent exists."},
                  {"development_stages", "Phase 2 -> Phase 3 -> NDA filing"},
                  {"manufacturing_considerations", "Peptide synthesis at scale is commonly the main CMC question."},
                  {"timeline_estimate", "Multi-year, typically 5-8 years."},
                  {"key_risks", "A crowded class."},
                  {"note", nullptr}})
                .dump());
  // Success is silent; a failed request logs a line, as AnswersThatAreNoPlanFallBackWithTheReason
  // shows.
  EXPECT_EQ(tc.printed(), "");
}

TEST(DevelopmentPlan, FindingsFollowTheAssetsSpecies) {
  // An animal asset has no approval, designation, signal or category lines; a blank mechanism
  // and no named indication read "not specified".
  EXPECT_EQ(_condense_profile_for_plan(load_profile("animal_profile.json"), std::string("  ")),
            "Entity type: Small molecule\n"
            "Development stage: Preclinical\n"
            "Molecule/target as entered: spinosad\n"
            "Mechanism of action (as entered by user): not specified\n"
            "Indication(s) named in context: not specified\n"
            "Related clinical trials found (cross-reference): 0");

  // A human asset whose reimbursement record has no landscape and no category leaves both lines out;
  // a mechanism typed over two lines is one finding.
  Profile human = load_profile("human_profile.json");
  // The cleared parts do not vanish alike: the reimbursement lines disappear, but the product
  // count stays and reads 0 once openfda is unset. The access through benefit_category relies on
  // the fixture having one.
  human.cms_reimbursement.competitive_landscape.reset();
  human.cms_reimbursement.benefit_category->category = "";
  human.openfda.reset();
  // Findings stand one to a line, so a line break kept inside the mechanism would make its second
  // sentence look like a finding of its own.
  EXPECT_EQ(_condense_profile_for_plan(human, std::string("Binds GLP-1R.\nSlows gastric emptying.")),
            "Entity type: Peptide\n"
            "Development stage: Clinical\n"
            "Molecule/target as entered: semaglutide\n"
            "Mechanism of action (as entered by user): Binds GLP-1R. Slows gastric emptying.\n"
            "Indication(s) named in context: obesity\n"
            "Comparable FDA-approved/investigational products found: 0\n"
            "Orphan drug designations found for comparators: 1\n"
            "Related clinical trials found (cross-reference): 2");
}

// Both calls pass false for the model, so they return the same empty plan. Setting model_skipped
// on the context changes only the wording of the note.
TEST(DevelopmentPlan, WithoutTheModelNoRequestIsMade) {
  LoopbackServer server;
  FakeOllama ollama(server);
  TestContext tc(server.base());
  Json plan = generate_product_development_plan(*tc.ctx, load_profile("human_profile.json"), std::nullopt, false);
  EXPECT_EQ(plan.dump(),
            no_plan("Local AI wasn't available, so no development plan was generated for this run.").dump());
  EXPECT_TRUE(ollama.prompts().empty());
  EXPECT_EQ(tc.printed(), "");

  // Switched off by the user: the note says so, not that the model was missing.
  tc.ctx->model_skipped = true;
  plan = generate_product_development_plan(*tc.ctx, load_profile("human_profile.json"), std::nullopt, false);
  EXPECT_EQ(plan.dump(),
            no_plan("Local AI was skipped at your request, so no development plan was generated for this run.").dump());
}

// regulatory_pathway_summary is the one field a plan cannot do without. Missing, blank or false,
// it counts as empty and the whole answer is rejected, even when other fields are filled as in the
// first case.
TEST(DevelopmentPlan, AnswersThatAreNoPlanFallBackWithTheReason) {
  struct Case {
    const char* name;
    CannedResponse response;
    std::string error;  // the text in the log line and the note ("" for any text)
  };
  const std::vector<Case> cases = {
      {"pathway missing",
       {200, FakeOllama::envelope(R"({"development_stages": "Phase 1", "key_risks": "Many."})")},
       "empty regulatory_pathway_summary field"},
      {"pathway blank",
       {200, FakeOllama::envelope(R"({"regulatory_pathway_summary": "  \n "})")},
       "empty regulatory_pathway_summary field"},
      {"pathway false",
       {200, FakeOllama::envelope(R"({"regulatory_pathway_summary": false})")},
       "empty regulatory_pathway_summary field"},
      {"prose around the JSON", {200, FakeOllama::envelope("Here is the plan: {}")}, ""},
      {"a list, not an object", {200, FakeOllama::envelope("[1, 2]")}, ""},
      {"server error", {500, R"({"error": "model crashed"})"}, ""},
      {"undecodable envelope", {200, "not json"}, ""},
  };
  // A new server and context for each case keep replies and log lines from carrying over, so
  // exactly one line can be expected.
  for (const auto& c : cases) {
    LoopbackServer server;
    FakeOllama ollama(server);
    ollama.then_reply(c.response);
    TestContext tc(server.base());
    Json plan = generate_product_development_plan(*tc.ctx, load_profile("human_profile.json"), MOA, true);
    auto lines = tc.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << tc.printed();
    const std::string prefix = "  [Product development plan skipped: ";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << c.name << ": " << lines[0];
    // Cuts off the prefix and the closing bracket. For the empty summary the line has 76
    // characters: 37 of prefix, 38 of error and the bracket, so 76 - 37 - 1 = 38 are taken.
    std::string error = lines[0].substr(prefix.size(), lines[0].size() - prefix.size() - 1);
    // Cases without an expected text still have to give some reason, and the note must repeat it
    // exactly as logged.
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(plan.dump(), no_plan("Local AI's plan step didn't complete (" + error + ").").dump()) << c.name;
  }
}

// Once the summary is present, gaps elsewhere do not spoil the plan. 0, null and empty text become
// null, the blank stage is dropped before the others are joined with arrows, and the member
// unasked does not reach the record.
TEST(DevelopmentPlan, UnsetFieldsAreNullAndListedStagesKeepTheirArrows) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_answer(R"({"regulatory_pathway_summary": "NDA.", "development_stages": ["Phase 2", " ", "Phase 3"],
                         "manufacturing_considerations": 0, "timeline_estimate": null, "key_risks": "",
                         "unasked": "ignored"})");
  TestContext tc(server.base());
  Json plan = generate_product_development_plan(*tc.ctx, load_profile("animal_profile.json"), std::nullopt, true);
  EXPECT_EQ(plan.dump(), Json({{"available", true},
                               {"regulatory_pathway_summary", "NDA."},
                               {"development_stages", "Phase 2 -> Phase 3"},
                               {"manufacturing_considerations", nullptr},
                               {"timeline_estimate", nullptr},
                               {"key_risks", nullptr},
                               {"note", nullptr}})
                             .dump());
}

}  // namespace
}  // namespace torvane
