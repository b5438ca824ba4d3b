// The agent's related-trials cross-reference, end to end against the loopback services.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_ollama.h"
#include "trials/clinicaltrials_agent.h"
#include "trials_support.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::fixture;
using testing::LoopbackServer;
using testing::ok;
using testing::RecordedRequest;
using testing::TestContext;
using Lines = std::vector<std::string>;

// "GET /path key=value" for the one query key that tells the request apart.
std::string describe(const RecordedRequest& request) {
  // A POST is told by its path alone, as its parameters are not looked at.
  if (request.method == "POST") return "POST " + request.path;
  // Without a query the key is "" and param finds nothing, so a bare request reads "GET
  // /api/version =".
  std::string key = request.params.empty() ? "" : request.params.front().first;
  return "GET " + request.path + " " + key + "=" + request.param(key);
}

// Fixes the whole sequence of a successful run: the search, the lookups and model request for each
// trial, the pauses and the printed lines.
TEST(EnrichRelatedTrials, SearchesThenEnrichesEachTrialInOrder) {
  LoopbackServer server;
  server.on(testing::MESH_PATH, ok(fixture(testing::MESH_SEMAGLUTIDE)));
  // One path serves both kinds of studies request. The phrase search carries query.term and gets
  // the trials; the sponsor and condition lookups do not, and get an empty result.
  server.on(testing::STUDIES_PATH, [](const RecordedRequest& request) {
    if (!request.param("query.term").empty()) return ok(fixture(testing::KEYTRUDA));
    return ok(fixture(testing::NO_STUDIES));
  });
  server.on(testing::GENERATE_PATH,
            testing::model_says(R"({"asset": "a", "moa": "m", "stage": "s", "therapeutic_potential": "t"})"));
  testing::FakeOllama::serve_facts(server);
  TestContext tc(server.base());

  const RelatedTrials related = enrich_related_trials(*tc.ctx, "semaglutide", "", true, std::nullopt, 5);
  const std::vector<Json>& trials = related.trials;

  ASSERT_EQ(trials.size(), 3u);
  EXPECT_EQ(related.searched, std::optional<bool>(true));
  EXPECT_TRUE(related.failed_queries.empty());
  // The registry's own total for the phrase, asked for on its search: the three listed are of 2,924.
  ASSERT_TRUE(related.registry_totals);
  ASSERT_EQ(related.registry_totals->size(), 1u);
  EXPECT_EQ(related.registry_totals->at(0).phrase, "semaglutide");
  EXPECT_EQ(related.registry_totals->at(0).total, std::optional<long long>(2924));
  // The first studies request is the phrase search, the one whose total is checked above.
  EXPECT_EQ(server.requests_to(testing::STUDIES_PATH).front().param("countTotal"), "true");
  EXPECT_EQ(trials[0]["url"], "https://clinicaltrials.gov/study/NCT05431270");
  EXPECT_EQ(trials[2]["url"], "https://clinicaltrials.gov/study/NCT04795661");
  EXPECT_EQ(trials[1]["profile"]["moa"], "m");
  // The order of arrival at the server is part of the contract: for each trial the sponsor lookup,
  // the condition lookup and then the model request. The version and model facts requests come
  // once, ahead of the first generate.
  std::vector<std::string> order;
  for (const auto& request : server.requests()) order.push_back(describe(request));
  EXPECT_EQ(order, (std::vector<std::string>{
                       "GET /mesh/lookup/term label=semaglutide",
                       "GET /api/v2/studies query.term=semaglutide",
                       "GET /api/v2/studies query.spons=Phanes Therapeutics",
                       "GET /api/v2/studies query.cond=Non Small Cell Lung Cancer",
                       "GET /api/version =",  // once per run, before the first model request
                       "POST /api/show",
                       "POST /api/generate",
                       "GET /api/v2/studies query.spons=Rahul Aggarwal",
                       "GET /api/v2/studies query.cond=Stage III Cutaneous Melanoma",
                       "POST /api/generate",
                       "GET /api/v2/studies query.spons=Centre Leon Berard",
                       "GET /api/v2/studies query.cond=Localized Resectable Tumor",
                       "POST /api/generate",
                   }));
  // One pause for each request to the studies path: one search plus two lookups for each of three
  // trials makes 7.
  EXPECT_EQ(tc.sleeper.pauses, std::vector<double>(7, 0.34));
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Expanding topic: 'semaglutide'");
  EXPECT_EQ(lines[3], "[ClinicalTrials.gov cross-reference] Searching for: ['semaglutide']");
  // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
  // rest of the title open.
  EXPECT_EQ(lines[4].rfind("  analyzing with local model: Dose Escalation", 0), 0u);
  EXPECT_EQ(lines[7], "  3 related trials found");
}

// Phrase expansion still works here, since the MeSH lookup is served by the loopback server; the
// registry is what refuses. That is why three phrases are searched and three failures are
// expected.
TEST(EnrichRelatedTrials, ARegistryRefusingEveryRequestGivesNoTrials) {
  LoopbackServer server;
  server.on(testing::MESH_PATH, ok(fixture(testing::MESH_GLP)));
  TestContext tc(server.base());
  // Replaces the registry's address alone, after TestContext has pointed the bases at the loopback
  // server.
  tc.ctx->bases.ctgov = testing::refusing_base();

  const RelatedTrials related = enrich_related_trials(*tc.ctx, "glucagon-like peptide", "", false, std::nullopt, 5);

  EXPECT_TRUE(related.trials.empty());
  // A failed phrase has no registry total: it is among the failures instead.
  ASSERT_TRUE(related.registry_totals);
  // The totals are present but empty, which differs from having no value at all; the assertion
  // above guards the dereference.
  EXPECT_TRUE(related.registry_totals->empty());
  // No trial found is no finding here: every search failed, and each says so.
  EXPECT_EQ(related.failed_queries,
            (std::vector<std::string>{"glucagon-like peptide", "Glucagon-Like Peptides", "Glucagon-Like Peptide 1"}));
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3],
            "[ClinicalTrials.gov cross-reference] Searching for: ['glucagon-like peptide', "
            "'Glucagon-Like Peptides', 'Glucagon-Like Peptide 1']");
  EXPECT_EQ(lines[4].rfind("  [Search for 'glucagon-like peptide' failed, skipping: could not connect", 0), 0u)
      << lines[4];
  // The reason for the failure is checked on the first phrase; for the other two the prefix stops
  // before it.
  EXPECT_EQ(lines[5].rfind("  [Search for 'Glucagon-Like Peptides' failed, skipping: ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6].rfind("  [Search for 'Glucagon-Like Peptide 1' failed, skipping: ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7], "  0 related trials found");
  // A refused request is not followed by a pause, unlike the answered ones in the test above.
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// An HTTP client that fails in a way no source expects.
class ThrowingHttp : public HttpClient {
 public:
  HttpResponse send(const HttpRequest&) override { throw std::runtime_error("socket layer exploded"); }
};

// An exception from the client must not escape the cross-reference. It comes back as an empty
// trial list and a single failure named "cross-reference" instead of a search phrase.
TEST(EnrichRelatedTrials, AnythingUnexpectedIsCaughtWithOneLine) {
  TestContext tc;
  ThrowingHttp http;
  // Borrows the clock, sleeper, output and bases of tc and swaps in the throwing client, so the
  // printed lines can still be read through tc.
  Context ctx{http, tc.clock, tc.sleeper, tc.out, tc.ctx->bases, std::nullopt};
  const RelatedTrials related = enrich_related_trials(ctx, "semaglutide", "", false, std::nullopt, 5);
  EXPECT_TRUE(related.trials.empty());
  EXPECT_EQ(related.failed_queries, (std::vector<std::string>{"cross-reference"}));
  auto lines = tc.lines();
  // Two lines show that the run ended before the search was announced: the topic line, then the
  // failure with the exception's own text.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Expanding topic: 'semaglutide'");
  EXPECT_EQ(lines[1], "[ClinicalTrials.gov cross-reference] Failed, skipping: socket layer exploded");
}

// Passes every request on and keeps the model requests' time limits.
class LimitRecorder : public HttpClient {
 public:
  // Holds a reference, so the wrapped client must outlive the recorder.
  explicit LimitRecorder(HttpClient& inner) : inner_(inner) {}
  HttpResponse send(const HttpRequest& request) override {
    // Recorded before sending, so a request that fails is counted too.
    if (request.service == "Ollama") limits.push_back(request.data_timeout_s);
    return inner_.send(request);
  }
  std::vector<double> limits;

 private:
  HttpClient& inner_;
};

// Checks that the model name and time limit set on the context reach the model requests, and that
// trials are still returned when the model answers with an error.
TEST(EnrichRelatedTrials, AsksTheRunsModelWithTheRunsTimeLimit) {
  LoopbackServer server;
  server.on(testing::STUDIES_PATH, [](const RecordedRequest& request) {
    if (!request.param("query.term").empty()) return ok(fixture(testing::KEYTRUDA));
    return ok(fixture(testing::NO_STUDIES));
  });
  // The phrases answer; every snapshot request finds the model gone, so its reason is printed.
  server.on(testing::GENERATE_PATH, [](const RecordedRequest& request) {
    // Both kinds of model request use the same path, so the prompt's wording tells the phrase
    // request from the snapshots.
    if (request.body.find("precise search phrases") != std::string::npos)
      return testing::model_says("weekly injectable");
    return CannedResponse{404, R"({"error":"model \"llama3.2:3b\" not found, try pulling it first"})"};
  });
  TestContext tc(server.base());
  LimitRecorder recorder(tc.http);
  Context ctx = tc.ctx->with_http(recorder);
  ctx.ollama_model = "llama3.2:3b";
  // Differs from the 5 seconds of the version and facts requests, so the recorded limits show
  // which setting each request used.
  ctx.ollama_timeout = 45;

  const std::vector<Json> trials =
      enrich_related_trials(ctx, "semaglutide", "a weekly injectable", true, std::nullopt, 5).trials;

  ASSERT_EQ(trials.size(), 3u);
  std::vector<std::string> models;
  for (const auto& request : server.requests_to(testing::GENERATE_PATH))
    models.push_back(string_member(*parse_json(request.body), "model"));
  // Four requests: one for the phrases and one snapshot for each of the three trials.
  EXPECT_EQ(models, std::vector<std::string>(4, "llama3.2:3b"));
  // The server's version and the model's facts (5 s each), then the model requests.
  EXPECT_EQ(recorder.limits, (std::vector<double>{5, 5, 45, 45, 45, 45}));
  // The reason takes the place of the missing profile text. The error body is quoted as received,
  // so its own backslashes before the inner quotes must appear in the expected string.
  EXPECT_EQ(trials[0]["profile"]["moa"],
            "Not available (Ollama returned an error for model 'llama3.2:3b' -- {\"error\":\"model \\\"llama3.2:3b\\\" "
            "not found, try pulling it first\"})");
}

}  // namespace
}  // namespace torvane
