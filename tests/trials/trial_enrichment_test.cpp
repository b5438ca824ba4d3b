// One study into a trial record, and the translational snapshot request.
#include <gtest/gtest.h>

#include <functional>

#include "fake_ollama.h"
#include "trials/clinicaltrials_agent.h"
#include "trials_support.h"

namespace torvane {
namespace {

namespace ct = clinicaltrials_agent;
using testing::CannedResponse;
using testing::fixture;
using testing::LoopbackServer;
using testing::ok;
using testing::RecordedRequest;
using testing::TestContext;
using Lines = std::vector<std::string>;

const std::string FACT = " [from ClinicalTrials.gov registry -- factual, not AI-inferred]";

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// --- enrich_trial ----------------------------------------------------------------------------

TEST(EnrichTrial, FullStudyBecomesTheRecordWithRegistryFactsOverTheModel) {
  const Json study = testing::full_study();
  const Json other = testing::fixture_study(testing::KEYTRUDA, 0);
  LoopbackServer server;
  testing::FakeOllama::serve_facts(server);
  server.on(testing::STUDIES_PATH, [&](const RecordedRequest& request) {
    if (!request.param("query.spons").empty()) return ok(testing::studies_body({study, other}));
    return ok(fixture(testing::NO_STUDIES));
  });
  server.on(
      testing::GENERATE_PATH,
      testing::model_says("```json\n{\"asset\": \"dupilumab\", \"moa\": \"IL-4R\\u03b1 blockade\\n  (IL-4/IL-13)\", "
                          "\"stage\": \"Phase 2\", \"therapeutic_potential\": null}\n```"));
  TestContext tc(server.base());
  tc.ctx->ollama_model = "mistral";

  Json record = ct::enrich_trial(*tc.ctx, study, true, std::nullopt);

  const std::string title =
      "A Randomized, Double-Blind, Placebo-Controlled, Study Investigating Vaccine Responses in Adults With Moderate "
      "to Severe Atopic Dermatitis Treated With Dupilumab";
  const std::string summary = study["protocolSection"]["descriptionModule"]["briefSummary"];
  Json expected = Json::object();
  expected["title"] = title;
  expected["contact_pi"] = "Clinical Trial Management";
  expected["all_pis"] = Json::array({"Clinical Trial Management"});
  expected["org"] = "Regeneron Pharmaceuticals";
  expected["fiscal_year"] = "2014-08-05";
  expected["award_amount"] = nullptr;
  expected["enrollment"] = 194;
  expected["abstract"] = summary;
  expected["url"] = "https://clinicaltrials.gov/study/NCT02210780";
  expected["other_pi_projects"] =
      Json::array({Json{{"title", other["protocolSection"]["identificationModule"]["briefTitle"]},
                        {"url", "https://clinicaltrials.gov/study/NCT05431270"},
                        {"nct_id", "NCT05431270"}}});
  expected["related_projects"] = Json::array();
  expected["profile"] = Json{{"asset", "Dupilumab (DRUG); Placebo (DRUG)" + FACT},
                             {"moa", "IL-4R\u03b1 blockade (IL-4/IL-13)"},
                             {"stage", "Phase 2 (Completed)" + FACT},
                             {"therapeutic_potential", "Not specified"}};
  expected["phase"] = "Phase 2 \u00b7 Completed";
  expected["nct_id"] = "NCT02210780";
  expected["phase_label"] = "Phase 2";
  expected["status_label"] = "Completed";
  expected["conditions"] = Json::array({"Atopic Dermatitis"});
  expected["primary_completion"] = "2015-09-15";
  expected["last_update_posted"] = "2020-05-07";
  EXPECT_EQ(record, expected);
  EXPECT_EQ(keys_of(record), keys_of(expected));
  EXPECT_EQ(keys_of(record["profile"]), keys_of(expected["profile"]));

  // The registry's searches and the snapshot (the model server's version and model facts aside).
  std::vector<RecordedRequest> seen;
  for (const auto& request : server.requests())
    if (request.path != "/api/version" && request.path != "/api/show") seen.push_back(request);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].params, (std::vector<std::pair<std::string, std::string>>{
                                {"query.spons", "Regeneron Pharmaceuticals"}, {"pageSize", "6"}}));
  // Room for the sponsor's trial already linked, which the related trials leave out.
  EXPECT_EQ(seen[1].params,
            (std::vector<std::pair<std::string, std::string>>{{"query.cond", "Atopic Dermatitis"}, {"pageSize", "7"}}));
  EXPECT_EQ(seen[2].path, testing::GENERATE_PATH);
  auto body = parse_json(seen[2].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->dump(), Json({{"model", "llama3"},
                                {"prompt", (*body)["prompt"]},
                                {"stream", true},
                                {"format", (*body)["format"]},
                                {"options", {{"num_ctx", 8192}}},
                                {"keep_alive", "10m"}})
                              .dump());
  const std::string prompt =
      "You are a biomedical research analyst. Based ONLY on the title and\n"
      "abstract below, answer concisely. If something is not stated or cannot be\n"
      "reasonably inferred, write \"Not specified in abstract.\"\n\n"
      "Title: " +
      title +
      "\n"
      "Context: Registered condition(s): Atopic Dermatitis\n"
      "Abstract: " +
      summary +
      "\n\n"
      "Respond with ONLY valid JSON, no commentary, in exactly this shape:\n"
      "{\n"
      "  \"asset\": \"the specific drug/compound/biologic/device/intervention studied, or 'Not specified'\",\n"
      "  \"moa\": \"the mechanism of action / biological pathway targeted, or 'Not specified'\",\n"
      "  \"stage\": \"one short phrase, e.g. preclinical, IND-enabling, Phase 1, Phase 2, Phase 3, "
      "translational/discovery, or 'Not specified'\",\n"
      "  \"therapeutic_potential\": \"2-3 plain-English sentences on the potential for this work to lead to a "
      "therapy, and for whom\"\n"
      "}";
  EXPECT_EQ((*body)["prompt"], prompt);
  EXPECT_EQ(tc.lines(), Lines{"  analyzing with local model: " + title.substr(0, 60) + "..."});
  EXPECT_EQ(tc.sleeper.pauses, (std::vector<double>{0.34, 0.34}));
}

TEST(EnrichTrial, StudyWithoutSummaryPhasesInterventionsOrOfficials) {
  const Json study = testing::fixture_study(testing::ELIVALDOGENE, 0);
  LoopbackServer server;
  testing::FakeOllama::serve_facts(server);
  server.on(testing::STUDIES_PATH, ok(fixture(testing::ELIVALDOGENE)));
  server.on(testing::GENERATE_PATH, testing::model_says("{}"));
  TestContext tc(server.base());

  Json record = ct::enrich_trial(*tc.ctx, study, true, std::nullopt);

  EXPECT_EQ(record["title"],
            "Long-term Follow-up of Participants With Cerebral Adrenoleukodystrophy Who Were Treated "
            "With Lenti-D Drug Product");
  EXPECT_EQ(record["contact_pi"], "Not listed");
  EXPECT_EQ(record["all_pis"], Json::array({"Not listed"}));
  EXPECT_EQ(record["fiscal_year"], "Unknown");
  EXPECT_TRUE(record["enrollment"].is_null());
  EXPECT_EQ(record["abstract"], "No summary available.");
  EXPECT_EQ(record["phase"], "Not specified \u00b7 Active, not recruiting");
  // No abstract: no model request; the asset keeps the unavailable text, the stage is the registry's.
  const std::string unavailable = "Not available (no abstract text available)";
  EXPECT_EQ(record["profile"], (Json{{"asset", unavailable},
                                     {"moa", unavailable},
                                     {"stage", "Not specified (Active, not recruiting)" + FACT},
                                     {"therapeutic_potential", unavailable}}));
  EXPECT_TRUE(server.requests_to(testing::GENERATE_PATH).empty());
  // The same sponsor's and condition's answers hold the trial itself, which is left out.
  ASSERT_EQ(record["other_pi_projects"].size(), 3u);
  EXPECT_EQ(record["other_pi_projects"][0]["url"], "https://clinicaltrials.gov/study/NCT01896102");
  // The condition's answer holds the same three: already linked as the sponsor's, not repeated.
  EXPECT_TRUE(record["related_projects"].empty());
  auto seen = server.requests_to(testing::STUDIES_PATH);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].param("query.cond"), "Cerebral Adrenoleukodystrophy (CALD)");
}

TEST(EnrichTrial, WithoutInterventionsTheAssetIsMarkedAsTheModelsReading) {
  Json study = testing::fixture_study(testing::PHELAN, 0);
  study["protocolSection"].erase("armsInterventionsModule");
  LoopbackServer server;
  server.on(testing::STUDIES_PATH, ok(fixture(testing::NO_STUDIES)));
  server.on(testing::GENERATE_PATH, testing::model_says(R"({"asset": "SHANK3 mutation", "moa": "m"})"));
  TestContext tc(server.base());
  Json record = ct::enrich_trial(*tc.ctx, study, true, std::nullopt);
  EXPECT_EQ(record["profile"]["asset"], std::string("SHANK3 mutation") + ct::MODEL_READ_NOTE);
  // Without the model there is no reading to mark.
  EXPECT_EQ(ct::enrich_trial(*tc.ctx, study, false, std::nullopt)["profile"]["asset"],
            "Not available (Ollama disabled)");
}

TEST(EnrichTrial, AiOffKeepsRegistryFactsAndNamesTheSkipReason) {
  struct Case {
    const char* name;
    std::optional<std::string> reason;
    const char* shown;
  } cases[] = {
      {"reason from the check", "could not connect to Ollama at http://localhost:11434 (refused)",
       "Not available (could not connect to Ollama at http://localhost:11434 (refused))"},
      {"switched off", std::nullopt, "Not available (Ollama disabled)"},
      {"empty reason", std::string(), "Not available (Ollama disabled)"},
  };
  const Json study = testing::fixture_study(testing::KEYTRUDA, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    testing::FakeOllama::serve_facts(server);
    testing::FakeOllama::serve_facts(server);
    server.on(testing::STUDIES_PATH, ok(fixture(testing::NO_STUDIES)));
    TestContext tc(server.base());
    Json record = ct::enrich_trial(*tc.ctx, study, false, c.reason);
    EXPECT_EQ(record["profile"],
              (Json{{"asset",
                     "Mavrostobart (PT199) (UNKNOWN); Tislelizumab (UNKNOWN); Gemcitabine + nab-Paclitaxel "
                     "(UNKNOWN); Docetaxel (UNKNOWN); Pemetrexed (UNKNOWN); Gemcitabine (UNKNOWN); "
                     "Carboplatin + Pemetrexed (UNKNOWN); Pembrolizumab + Carboplatin + Pemetrexed (UNKNOWN)" +
                         FACT},
                    {"moa", c.shown},
                    {"stage", "Phase 1, Phase 2 (Recruiting)" + FACT},
                    {"therapeutic_potential", c.shown}}));
    EXPECT_EQ(record["phase"], "Phase 1, Phase 2 \u00b7 Recruiting");
    EXPECT_EQ(record["enrollment"], 40);
    EXPECT_EQ(tc.lines(), Lines{"  analyzing with local model: Dose Escalation/Expansion Study of Mavrostobart "
                                "(PT199), an ..."});
  }
}

TEST(EnrichTrial, OddlyTypedMembersGiveTheDefaults) {
  auto with = [](const std::function<void(Json&)>& change) {
    Json study = testing::fixture_study(testing::KEYTRUDA, 2);
    change(study["protocolSection"]);
    return study;
  };
  struct Case {
    const char* name;
    Json study;
    const char* key;
    Json expected;
  } cases[] = {
      {"no protocol section", Json::object({{"hasResults", false}}), "phase", "Not specified \u00b7 Unknown"},
      {"study not an object", Json::array({1, 2}), "title", "(untitled)"},
      {"no sponsor", Json("text"), "org", "Unknown sponsor"},
      {"phases not a list", with([](Json& p) { p["designModule"]["phases"] = "PHASE2"; }), "phase",
       "Not specified \u00b7 Active, not recruiting"},
      {"phase codes mixed with junk", with([](Json& p) {
         p["designModule"]["phases"] = {"PHASE2", 3, nullptr, "PHASE9"};
       }),
       "phase", "Phase 2, PHASE9 \u00b7 Active, not recruiting"},
      {"status outside the table", with([](Json& p) { p["statusModule"]["overallStatus"] = "PAUSED_FOR_REVIEW"; }),
       "phase", "Phase 2 \u00b7 PAUSED_FOR_REVIEW"},
      {"status not text", with([](Json& p) { p["statusModule"]["overallStatus"] = 7; }), "phase",
       "Phase 2 \u00b7 Unknown"},
      {"enrollment as text", with([](Json& p) { p["designModule"]["enrollmentInfo"]["count"] = "40"; }), "enrollment",
       nullptr},
      {"enrollment as a fraction", with([](Json& p) { p["designModule"]["enrollmentInfo"]["count"] = 40.5; }),
       "enrollment", nullptr},
      {"interventions without names or types", with([](Json& p) {
         p["armsInterventionsModule"]["interventions"] = {Json{{"type", "DRUG"}}, Json{{"name", "X"}}, "text",
                                                          Json{{"name", 5}, {"type", Json::array()}}};
       }),
       "profile", "Unknown (DRUG); X (UNKNOWN); Unknown (UNKNOWN)" + FACT},
      {"interventions not a list",
       with([](Json& p) { p["armsInterventionsModule"]["interventions"] = "Pembrolizumab"; }), "profile",
       "Not available (Ollama disabled)"},
      {"officials without names", with([](Json& p) {
         p["contactsLocationsModule"]["overallOfficials"] = {Json{{"role", "PRINCIPAL_INVESTIGATOR"}},
                                                             Json{{"name", ""}}, Json{{"name", nullptr}}};
       }),
       "all_pis", Json::array({"Not listed"})},
      {"officials with names", with([](Json& p) {
         p["contactsLocationsModule"]["overallOfficials"] = {Json{{"name", "Ann Lee, MD"}}, Json{{"role", "CHAIR"}},
                                                             Json{{"name", "Bo Chen"}}};
       }),
       "all_pis", Json::array({"Ann Lee, MD", "Bo Chen"})},
      {"blank official title falls to the brief title", with([](Json& p) {
         p["identificationModule"]["officialTitle"] = "   ";
         p["identificationModule"]["briefTitle"] = " Pembrolizumab\n  before surgery ";
       }),
       "title", "Pembrolizumab before surgery"},
      {"start date not text", with([](Json& p) { p["statusModule"]["startDateStruct"]["date"] = 2021; }), "fiscal_year",
       "Unknown"},
      {"summary only white space", with([](Json& p) { p["descriptionModule"]["briefSummary"] = " \n "; }), "abstract",
       "No summary available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    testing::FakeOllama::serve_facts(server);
    testing::FakeOllama::serve_facts(server);
    server.on(testing::STUDIES_PATH, ok(fixture(testing::NO_STUDIES)));
    TestContext tc(server.base());
    Json record = ct::enrich_trial(*tc.ctx, c.study, false, std::nullopt);
    EXPECT_EQ(record.size(), 19u);
    const Json& actual = std::string(c.key) == "profile" ? record["profile"]["asset"] : record[c.key];
    EXPECT_EQ(actual, c.expected);
    if (std::string(c.key) == "all_pis") {
      EXPECT_EQ(record["contact_pi"], c.expected[0]);
    }
  }
}

TEST(EnrichTrial, AFailingNeighbourRequestEmptiesOnlyItsList) {
  const Json study = testing::fixture_study(testing::PHELAN, 0);
  LoopbackServer server;
  testing::FakeOllama::serve_facts(server);
  server.on(testing::STUDIES_PATH, [](const RecordedRequest& request) {
    if (!request.param("query.spons").empty()) return CannedResponse{429, "Too many requests", "text/plain"};
    return ok(fixture(testing::PHELAN));
  });
  TestContext tc(server.base());
  Json record = ct::enrich_trial(*tc.ctx, study, false, std::nullopt);
  EXPECT_EQ(record["other_pi_projects"], Json::array());
  EXPECT_EQ(record["related_projects"].size(), 4u);
  EXPECT_EQ(record["phase"], "Phase 2 \u00b7 Completed");
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  [Other-trials-by-sponsor lookup failed: HTTP 429 Too Many Requests for url: " + server.base() +
                          "/api/v2/studies?query.spons=Alexander+Kolevzon&pageSize=6 -- response: Too many requests]");
  EXPECT_EQ(lines[1].rfind("  analyzing with local model: ", 0), 0u);
}

// --- Translational snapshot -------------------------------------------------------------------

Json snapshot(Context& ctx, const std::string& abstract, bool use_ollama = true, int timeout = 90) {
  return extract_translational_profile(ctx, {ctx.ollama_url(), "mistral:7b", timeout}, "A title", abstract, use_ollama,
                                       std::nullopt, "");
}

TEST(TranslationalSnapshot, FailuresGiveTheUnavailableSnapshotWithTheirCause) {
  const std::string long_error(250, 'e');
  const std::string not_json = "model 'mistral:7b' didn't reply with valid JSON -- try a different OLLAMA_MODEL";
  struct Case {
    const char* name;
    CannedResponse response;
    std::string reason;  // a trailing "*" matches any rest
  } cases[] = {
      {"error status with a body",
       {500, long_error, "text/plain"},
       "Ollama returned an error for model 'mistral:7b' -- " + long_error.substr(0, 200)},
      {"error status without a body",
       {404, ""},
       "Ollama returned an error for model 'mistral:7b' -- HTTP 404 Not Found for url: *"},
      {"envelope not JSON", {200, "<html>busy</html>"}, not_json},
      {"answer is prose", testing::model_says("The asset is dupilumab."), not_json},
      {"answer is a list", testing::model_says("[\"dupilumab\"]"), not_json},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    testing::FakeOllama::serve_facts(server);
    testing::FakeOllama::serve_facts(server);
    server.on(testing::GENERATE_PATH, c.response);
    TestContext tc(server.base());
    Json result = snapshot(*tc.ctx, "An abstract.");
    std::string reason = c.reason;
    bool prefix = !reason.empty() && reason.back() == '*';
    if (prefix) reason.pop_back();
    auto lines = tc.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string line_start = "  [Ollama translational-snapshot skipped: " + reason;
    EXPECT_EQ(lines[0].substr(0, line_start.size()), line_start);
    const std::string shown = result["moa"];
    EXPECT_EQ(shown.substr(0, 15 + reason.size()), "Not available (" + reason);
    if (!prefix) {
      EXPECT_EQ(result, default_profile(reason));
      EXPECT_EQ(lines[0], line_start + "]");
    }
  }
  TestContext refused(testing::refusing_base());
  EXPECT_EQ(snapshot(*refused.ctx, "An abstract."),
            default_profile("could not connect to Ollama -- make sure 'ollama serve' is running"));
  EXPECT_EQ(refused.lines(), Lines{"  [Ollama translational-snapshot skipped: could not connect to Ollama -- make sure "
                                   "'ollama serve' is running]"});
}

// Answers every request with one transport failure, as the HTTP client reports it.
class FailingHttp : public HttpClient {
 public:
  FailingHttp(HttpError error, std::string text) : error_(error), text_(std::move(text)) {}
  HttpResponse send(const HttpRequest& request) override {
    HttpResponse response;
    response.error = error_;
    response.error_text = text_;
    response.url = full_url(request);
    return response;
  }

 private:
  HttpError error_;
  std::string text_;
};

TEST(TranslationalSnapshot, TimeoutsAreToldApartByWhatTimedOut) {
  // A slow model cannot be simulated on the loopback server without waiting out a real limit.
  struct Case {
    const char* name;
    HttpError error;
    const char* text;
    const char* reason;
  } cases[] = {
      {"no answer in time", HttpError::timed_out,
       "timed out: Operation too slow. Less than 1 bytes/sec transferred the last 45 seconds",
       "Ollama request to model 'mistral:7b' timed out after 45s -- try a smaller/faster model"},
      {"connecting timed out", HttpError::timed_out, "timed out: Connection timed out after 45001 milliseconds",
       "could not connect to Ollama -- make sure 'ollama serve' is running"},
      {"something else", HttpError::other, "request failed: Failure when receiving data from the peer",
       "unexpected error -- request failed: Failure when receiving data from the peer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext tc;
    FailingHttp http(c.error, c.text);
    Context ctx{http, tc.clock, tc.sleeper, tc.out, tc.ctx->bases, std::nullopt};
    EXPECT_EQ(snapshot(ctx, "An abstract.", true, 45), default_profile(c.reason));
    EXPECT_EQ(tc.lines(), Lines{std::string("  [Ollama translational-snapshot skipped: ") + c.reason + "]"});
  }
}

TEST(TranslationalSnapshot, NoRequestWithAiOffOrWithoutAbstract) {
  LoopbackServer server;
  testing::FakeOllama::serve_facts(server);
  server.on(testing::GENERATE_PATH, testing::model_says("{}"));
  TestContext tc(server.base());
  const OllamaSettings settings{tc.ctx->ollama_url(), "llama3", 90};
  EXPECT_EQ(extract_translational_profile(*tc.ctx, settings, "t", "An abstract.", false, "no models", ""),
            default_profile("no models"));
  EXPECT_EQ(extract_translational_profile(*tc.ctx, settings, "t", "An abstract.", false, std::nullopt, ""),
            default_profile("Ollama disabled"));
  EXPECT_EQ(extract_translational_profile(*tc.ctx, settings, "t", " ", true, std::nullopt, ""),
            default_profile("no abstract text available"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(tc.lines().empty());
}

TEST(TranslationalSnapshot, ReadsTheFourMembersAndDefaultsMissingOnes) {
  LoopbackServer server;
  testing::FakeOllama::serve_facts(server);
  server.on(
      testing::GENERATE_PATH,
      testing::model_says("{\"asset\": \"  PT199\\n\", \"moa\": [\"anti-CD73\"], \"extra\": 1, \"stage\": \"\"}"));
  TestContext tc(server.base());
  EXPECT_EQ(
      snapshot(*tc.ctx, "An abstract."),
      (Json{{"asset", "PT199"}, {"moa", "anti-CD73"}, {"stage", ""}, {"therapeutic_potential", "Not specified"}}));
  auto body = parse_json(server.requests_to(testing::GENERATE_PATH)[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["format"]["required"], Json::array({"asset", "moa", "stage", "therapeutic_potential"}));
  const std::string prompt = (*body)["prompt"];
  EXPECT_NE(prompt.find("\nTitle: A title\nContext: Unknown\nAbstract: An abstract.\n\n"), std::string::npos);
  EXPECT_TRUE(tc.lines().empty());
}

}  // namespace
}  // namespace torvane
