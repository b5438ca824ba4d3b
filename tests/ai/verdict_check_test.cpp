// The AI steps against the computed verdicts: the scorecard block in their prompts, and the one
// re-ask of an answer that contradicts a verdict.
#include "ai/verdict_check.h"

#include <gtest/gtest.h>

#include "ai/development_plan.h"
#include "ai/synthesis.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::FakeOllama;
using testing::LoopbackServer;
using testing::TestContext;

// The demo's human run: competition Watch (2 approval records, 1 sponsor), safety Challenging.
Profile demo_profile() {
  // A saved run wraps its profile in a "profile" member, so only that member goes to read_profile.
  // The parsed fixture is dereferenced without a check, so the file must hold valid JSON.
  return read_profile((*parse_json(testing::fixture("saved_runs/human_demo.json")))["profile"]);
}

// Only the argument varies. The other four texts raise no conflict with the demo's verdicts, so a
// re-ask in the test can come only from competitive_positioning.
Json synthesis_answer(const std::string& competitive_positioning) {
  return Json{{"overview", "A GLP-1 class."},
              {"competitive_positioning", competitive_positioning},
              {"manufacturing_and_regulatory_considerations", "NDA precedent."},
              {"clinical_trial_considerations", "Large trials."},
              {"bottom_line", "Orientation only."}};
}

// The demo's first recorded synthesis, kept here because it contradicts the demo's own data.
const char* const CONTRADICTING =
    "The comparator landscape is crowded and advanced, with several approved once-daily and once-weekly agents "
    "from large sponsors.";
// The counts are the demo's own, 2 approval records and 1 sponsor, so this text fits the Watch
// verdict and must cost no second request.
const char* const AGREEING = "Two approval records from one sponsor: some competition.";

// Each case queues the model's replies in order, runs the synthesis once, and then checks three
// things: the text kept, the prompts sent and the lines printed.
TEST(VerdictCheck, ContradictingSynthesisIsAskedOnceMoreThenKeptUnderANote) {
  // This is compared as a whole line, two leading spaces included. Its counts are computed from
  // the demo profile, so a change to that fixture means a change here.
  const std::string conflict_line =
      "  [Regulatory synthesis: the AI reading differs from the computed verdicts after one re-ask (the text says "
      "\"crowded\", the computed competition verdict is Watch (2 comparable approval records, 1 distinct sponsor, 4 "
      "comparables searched)); kept under a note in the document]";
  struct Case {
    const char* name;
    // One reply for each expected request, in the order in which they are served.
    std::vector<CannedResponse> replies;
    size_t requests;
    const char* kept;  // competitive_positioning of the record
    bool line;
  };
  // The "Still " prefix in the third case tells the second answer from the first; with two equal
  // texts the test could not show which one was kept. In the fourth case the 500 leaves no second
  // answer, so the first one stands and the conflict line is still printed.
  const Case cases[] = {
      {"agreeing answer: one request",
       {{200, FakeOllama::envelope(synthesis_answer(AGREEING).dump())}},
       1,
       AGREEING,
       false},
      {"contradiction, then an agreeing answer",
       {{200, FakeOllama::envelope(synthesis_answer(CONTRADICTING).dump())},
        {200, FakeOllama::envelope(synthesis_answer(AGREEING).dump())}},
       2,
       AGREEING,
       false},
      {"contradiction twice: the second kept, one line",
       {{200, FakeOllama::envelope(synthesis_answer(CONTRADICTING).dump())},
        {200, FakeOllama::envelope(synthesis_answer(std::string("Still ") + CONTRADICTING).dump())}},
       2,
       "Still The comparator landscape is crowded and advanced, with several approved once-daily and once-weekly "
       "agents from large sponsors.",
       true},
      {"contradiction, then a failed re-ask: the first kept, one line",
       {{200, FakeOllama::envelope(synthesis_answer(CONTRADICTING).dump())}, {500, "{\"error\":\"boom\"}"}},
       2,
       CONTRADICTING,
       true},
  };
  for (const Case& c : cases) {
    // A new server, model and context for each case, so that prompts and printed lines start empty
    // and the counts below belong to one case.
    LoopbackServer server;
    FakeOllama model(server);
    // The replies must be queued before the synthesis runs, because it sends its requests during
    // that call.
    for (const CannedResponse& reply : c.replies) model.then_reply(reply);
    TestContext tc(server.base());
    const Synthesis record = generate_regulatory_synthesis(*tc.ctx, demo_profile(), true);
    EXPECT_EQ(record.competitive_positioning, c.kept) << c.name;
    const std::vector<std::string> prompts = model.prompts();
    // An assertion that stops the test, because prompts[0] and prompts[1] are indexed below.
    ASSERT_EQ(prompts.size(), c.requests) << c.name;
    EXPECT_NE(prompts[0].find("COMPUTED VERDICTS"), std::string::npos) << c.name;
    if (c.requests == 2) {
      // rfind with position 0 returns 0 only when the text starts with the prefix, so the second
      // prompt must be the first one, unchanged, with anything new after it.
      EXPECT_EQ(prompts[1].rfind(prompts[0], 0), 0u) << c.name << ": the re-ask repeats the prompt";
      EXPECT_NE(prompts[1].find("the text says \"crowded\", the computed competition verdict is Watch"),
                std::string::npos)
          << c.name;
    }
    const std::vector<std::string> lines = tc.lines();
    // Counting instead of searching makes a line printed twice fail as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), conflict_line), c.line ? 1 : 0) << c.name;
  }
}

// The same rule on the two other AI steps, each with its own way to end: the insight is corrected
// by the re-ask, the plan contradicts the verdict both times.
TEST(VerdictCheck, InsightAndPlanAreCheckedTheSameWay) {
  LoopbackServer server;
  FakeOllama model(server);
  // "Clear safety record" contradicts the demo's Challenging safety verdict and the second answer
  // does not, so the second becomes the insight.
  model.then_answer("The comparators have a clear safety record.").then_answer("Serious reports lead the signal.");
  TestContext tc(server.base());
  const Insight insight = generate_section_insight(*tc.ctx, demo_profile(), "FDA Approvals, Safety Signals & Labeling",
                                                   "Total FAERS adverse event reports: 41237", true);
  EXPECT_EQ(insight.text, "Serious reports lead the signal.");
  ASSERT_EQ(model.prompts().size(), 2u);
  EXPECT_NE(model.prompts()[1].find("the computed safety signal verdict is Challenging"), std::string::npos);

  // A plan that calls the class crowded twice is kept as written, with its line.
  LoopbackServer plan_server;
  // A separate server and context keep the plan's prompts and lines apart from the insight's, so
  // the count of 2 below is the plan's alone.
  FakeOllama plan_model(plan_server);
  // Only key_risks holds the contradicting word: "crowded" against a computed Watch. The conflict
  // must therefore be found in that member.
  const Json plan = Json{{"regulatory_pathway_summary", "NDA."},
                         {"development_stages", "Phase 2 -> Phase 3"},
                         {"manufacturing_considerations", "Peptide synthesis."},
                         {"timeline_estimate", "Years."},
                         {"key_risks", "A crowded class of approved, well-funded comparators."}};
  // Both replies are the same text, so the check on key_risks shows that it is kept unaltered, not
  // which of the two was taken.
  plan_model.then_answer(plan.dump()).then_answer(plan.dump());
  TestContext plan_tc(plan_server.base());
  const Json record = generate_product_development_plan(*plan_tc.ctx, demo_profile(), std::nullopt, true);
  EXPECT_EQ(record["key_risks"], "A crowded class of approved, well-funded comparators.");
  EXPECT_EQ(plan_model.prompts().size(), 2u);
  const std::vector<std::string> lines = plan_tc.lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           // Only the start of the line is matched; the wording of the conflict
                           // itself is pinned by the synthesis test above.
                           return line.rfind("  [Product development plan: the AI reading differs", 0) == 0;
                         }),
            lines.end());
}

// The label tells the model where the mechanism came from. With no entered mechanism the text is
// taken from the profile's context and marked so; an entered one is passed on under its own label.
TEST(VerdictCheck, PlanFindingsNameTheMechanismReadFromTheContextWithoutMoa) {
  const Profile profile = demo_profile();
  EXPECT_NE(_condense_profile_for_plan(profile, std::nullopt)
                .find("Mechanism of action (read from the user's context): GLP-1 receptor agonism for appetite and "
                      "glycemic control"),
            std::string::npos);
  EXPECT_NE(_condense_profile_for_plan(profile, std::string("Dual agonist"))
                .find("Mechanism of action (as entered by user): Dual agonist"),
            std::string::npos);
}

}  // namespace
}  // namespace torvane
