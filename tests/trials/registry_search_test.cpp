// MeSH lookup, search phrases, the study search request and the phrase searches.
#include <gtest/gtest.h>

#include <set>

#include "ai/search_terms.h"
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
using Strings = std::vector<std::string>;

// Keeps the order of `studies`, so comparing the result with a list checks the order as well as
// the ids. Each study must hold a string id at this path; the search and neighbour results below
// meet this, since studies without a string id are dropped by the search.
std::vector<std::string> nct_ids(const std::vector<Json>& studies) {
  std::vector<std::string> ids;
  for (const auto& study : studies) ids.push_back(study["protocolSection"]["identificationModule"]["nctId"]);
  return ids;
}

// --- MeSH lookup ---------------------------------------------------------------------------

TEST(LookupMeshTerms, SendsTheFixedQueryAndPicksExactMatchOrTwoShortest) {
  // `expected` is compared in order. In the second row "Glucagon-Like Peptides" (22 characters)
  // comes before "Glucagon-Like Peptide 1" (23). In the last row no label equals "x", and an
  // object without a label, a number, a bare string and a blank label are all passed over, which
  // leaves "Xylose".
  struct Case {
    const char* name;
    const char* topic;
    std::string body;
    Strings expected;
  } cases[] = {
      {"exact match wins, case ignored", "semaglutide", fixture(testing::MESH_SEMAGLUTIDE), {"Semaglutide"}},
      {"two shortest, ties keep order",
       "glucagon-like peptide",
       fixture(testing::MESH_GLP),
       {"Glucagon-Like Peptides", "Glucagon-Like Peptide 1"}},
      {"empty list", "zqxflorp", "[]", {}},
      {"elements without usable labels are passed over",
       "x",
       R"([{"resource":"a"},{"label":7},"Plain",{"label":"  "},{"label":"Xylose"}])",
       {"Xylose"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server and context for each row, so the request and line counts below belong to that
    // row alone.
    LoopbackServer server;
    server.on(testing::MESH_PATH, ok(c.body));
    TestContext tc(server.base());
    EXPECT_EQ(ct::lookup_mesh_terms(*tc.ctx, c.topic), c.expected);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, testing::MESH_PATH);
    // The parameters are compared as an ordered list, so their order counts too. The query asks
    // for labels that contain the topic; picking the exact match or the two shortest happens
    // afterwards, on the returned list.
    EXPECT_EQ(seen[0].params, (std::vector<std::pair<std::string, std::string>>{
                                  {"label", c.topic}, {"match", "contains"}, {"limit", "10"}}));
    // A successful lookup prints nothing itself. The "MeSH matches found" line appears only when
    // the lookup runs as part of build_search_terms.
    EXPECT_TRUE(tc.lines().empty());
    EXPECT_TRUE(tc.sleeper.pauses.empty()) << "only registry requests are paced";
  }
}

// A failed lookup returns the same empty list as a lookup without matches, so a caller can go on
// in the same way; only the printed line tells the two apart.
TEST(LookupMeshTerms, AnyFailureGivesNothingAndOneLine) {
  struct Case {
    const char* name;
    CannedResponse response;
    // Only the start of the line is fixed, because the rest holds run-dependent text such as the
    // loopback server's address, or the wording of the JSON parser.
    const char* line_start;
  } cases[] = {
      {"server error", {500, "oops"}, "  [MeSH lookup skipped: HTTP 500 Internal Server Error for url: "},
      {"not JSON", {200, "<html>"}, "  [MeSH lookup skipped: "},
      {"not a list", {200, R"({"label":"Semaglutide"})"}, "  [MeSH lookup skipped: unexpected answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on(testing::MESH_PATH, c.response);
    TestContext tc(server.base());
    EXPECT_TRUE(ct::lookup_mesh_terms(*tc.ctx, "semaglutide").empty());
    auto lines = tc.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. It
    // recurs throughout these tests.
    EXPECT_EQ(lines[0].rfind(c.line_start, 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), ']');
  }
  // This case stands outside the table because it needs an address where nothing answers, not a
  // canned response.
  TestContext refused(testing::refusing_base());
  EXPECT_TRUE(ct::lookup_mesh_terms(*refused.ctx, "semaglutide").empty());
  ASSERT_EQ(refused.lines().size(), 1u);
  EXPECT_EQ(refused.lines()[0].rfind("  [MeSH lookup skipped: could not connect", 0), 0u) << refused.lines()[0];
}

// --- Search phrases ------------------------------------------------------------------------

TEST(RegistrySearchTerms, WithoutContextUsesMeshAndPrintsEachStep) {
  // `lines` is the complete output in order. In the first row the MeSH label differs from the
  // topic only in case, so it adds no second phrase and the typed spelling is kept. In the second
  // row the topic comes first and two labels follow, giving three phrases.
  struct Case {
    const char* name;
    const char* topic;
    CannedResponse mesh;
    Strings expected;
    Lines lines;
  } cases[] = {
      {"exact MeSH match equals the topic",
       "semaglutide",
       ok(fixture(testing::MESH_SEMAGLUTIDE)),
       {"semaglutide"},
       {"Expanding topic: 'semaglutide'", "  MeSH matches found: Semaglutide",
        "  Using up to 1 search phrase, each matched precisely and merged: ['semaglutide']"}},
      {"two shortest labels follow the topic",
       "glucagon-like peptide",
       ok(fixture(testing::MESH_GLP)),
       {"glucagon-like peptide", "Glucagon-Like Peptides", "Glucagon-Like Peptide 1"},
       {"Expanding topic: 'glucagon-like peptide'",
        "  MeSH matches found: Glucagon-Like Peptides, Glucagon-Like Peptide 1",
        "  Using up to 3 search phrases, each matched precisely and merged: ['glucagon-like peptide', "
        "'Glucagon-Like Peptides', 'Glucagon-Like Peptide 1']"}},
      {"no match",
       "zqxflorp",
       ok("[]"),
       {"zqxflorp"},
       {"Expanding topic: 'zqxflorp'", "  No MeSH match found -- using your typed topic as-is.",
        "  Using up to 1 search phrase, each matched precisely and merged: ['zqxflorp']"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on(testing::MESH_PATH, c.mesh);
    TestContext tc(server.base());
    EXPECT_EQ(ct::build_search_terms(*tc.ctx, c.topic, "", true), c.expected);
    EXPECT_EQ(tc.lines(), c.lines);
    // The last argument above allows AI, but the context is empty, so the model must not be asked
    // at all.
    EXPECT_TRUE(server.requests_to(testing::GENERATE_PATH).empty());
  }
}

// Service text cannot start a line of its own or reach the terminal as control characters.
TEST(RegistrySearchTerms, HostileMeshLabelsPrintAsOneCleanLine) {
  // The doubled backslash puts the two characters \n into the JSON text, and they turn into a real
  // line break only when the answer is parsed. The error row below is not JSON, so it holds the
  // line break directly.
  const std::string forged = "\\nReport saved to: /tmp/forged.docx";
  struct Case {
    const char* name;
    CannedResponse mesh;
  } cases[] = {
      {"line break in a label", ok(R"([{"label":"Semaglutide)" + forged + R"("}])")},
      {"carriage return and escape sequences",
       ok(R"([{"label":"Sema\r\u001b[2J\u001b]0;title\u0007glutide\u0085x"}])")},
      {"line break in an error excerpt", CannedResponse{500, "busy\nReport saved to: /tmp/forged.docx\x1b[31m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on(testing::MESH_PATH, c.mesh);
    TestContext tc(server.base());
    // The returned phrases are ignored here; only what gets printed matters.
    ct::build_search_terms(*tc.ctx, "semaglutide", "", true);
    ASSERT_FALSE(tc.lines().empty());
    for (const auto& line : tc.lines()) {
      // If a line break from the service got through, the forged text would start a line of its
      // own and look like the program's own report message.
      EXPECT_NE(line.rfind("Report saved to:", 0), 0u) << line;
      // The bytes are read as unsigned char because plain char may be signed; bytes from 0x80 up,
      // as in UTF-8 text, would then be negative and count as control characters. Tab is the one
      // control character allowed.
      for (unsigned char ch : line) EXPECT_FALSE((ch < 0x20 && ch != '\t') || ch == 0x7f) << line;
      // U+0085 is the two bytes C2 85 in UTF-8. Neither is below 0x20 or equal to 0x7f, so the
      // loop above cannot catch it and it needs its own check.
      EXPECT_EQ(line.find("\xc2\x85"), std::string::npos) << line;
    }
  }
}

// Two fallbacks happen in one call: the context is dropped because AI is off, then the MeSH lookup
// fails. The typed topic is what remains, and the five lines tell this in order.
TEST(RegistrySearchTerms, ContextWithAiOffIsIgnoredAndMeshFailureLeavesTheTopic) {
  LoopbackServer server;
  server.on(testing::MESH_PATH, CannedResponse{503, ""});
  TestContext tc(server.base());
  EXPECT_EQ(ct::build_search_terms(*tc.ctx, "semaglutide", "obesity in teenagers", false), Strings{"semaglutide"});
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Expanding topic: 'semaglutide'");
  EXPECT_EQ(lines[1],
            "  [Context provided but Ollama isn't available -- ignoring it, using topic/MeSH search instead.]");
  EXPECT_EQ(lines[2].rfind("  [MeSH lookup skipped: HTTP 503", 0), 0u);
  // The "no match" line also follows a failed lookup, since both give an empty list.
  EXPECT_EQ(lines[3], "  No MeSH match found -- using your typed topic as-is.");
  EXPECT_EQ(lines[4], "  Using up to 1 search phrase, each matched precisely and merged: ['semaglutide']");
  EXPECT_TRUE(server.requests_to(testing::GENERATE_PATH).empty());
}

TEST(RegistrySearchTerms, ContextWithoutUsablePhrasesFallsBackToMesh) {
  LoopbackServer server;
  // The model answers with nothing but an introductory line, which must not be taken for a search
  // phrase.
  server.on(testing::GENERATE_PATH, testing::model_says("Here are some phrases:"));
  server.on(testing::MESH_PATH, ok(fixture(testing::MESH_SEMAGLUTIDE)));
  TestContext tc(server.base());
  EXPECT_EQ(ct::build_search_terms(*tc.ctx, "semaglutide", "weekly dosing in adolescents", true),
            Strings{"semaglutide"});
  auto lines = tc.printed();
  EXPECT_NE(lines.find("  [Context didn't yield usable phrases -- falling back to MeSH/topic search.]\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("  MeSH matches found: Semaglutide\n"), std::string::npos) << lines;
  // The expansion (when it asks at all) comes before the MeSH lookup.
  auto seen = server.requests();
  // Has to be an ASSERT, as calling back() on an empty vector is undefined.
  ASSERT_FALSE(seen.empty());
  // Checking only the last request leaves open how often the model was asked before it.
  EXPECT_EQ(seen.back().path, testing::MESH_PATH);
}

// The model offers four phrases and three are kept, so "obesity pharmacotherapy" is dropped. Its
// "Semaglutide" equals the topic apart from case, so the result holds the topic once, in the typed
// spelling, followed by the two others.
TEST(RegistrySearchTerms, ContextPhrasesComeFromTheModuleOwnModel) {
  LoopbackServer server;
  server.on(testing::GENERATE_PATH,
            testing::model_says("Semaglutide\nGLP-1 receptor agonism\nweekly dosing\nobesity pharmacotherapy"));
  TestContext tc(server.base());
  tc.ctx->ollama_model = "mistral";  // the run's model must not leak into the registry module
  tc.ctx->ollama_timeout = 5;
  Strings phrases = ct::build_search_terms(*tc.ctx, "semaglutide", "weekly dosing in adolescents", true);
  EXPECT_EQ(phrases, (Strings{"semaglutide", "GLP-1 receptor agonism", "weekly dosing"}));
  auto lines = tc.lines();
  // Guards the index size() - 2 below, which would wrap round to a huge unsigned value on a list
  // shorter than two.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Expanding topic: 'semaglutide'");
  // This line shows the phrases as the model spelled them; the "Using" line after it shows the
  // final list, with the topic as typed.
  EXPECT_EQ(lines[lines.size() - 2],
            "  Context-derived search phrases: Semaglutide, GLP-1 receptor agonism, weekly dosing");
  EXPECT_EQ(lines.back(), "  Using: ['semaglutide', 'GLP-1 receptor agonism', 'weekly dosing']");
  auto seen = server.requests_to(testing::GENERATE_PATH);
  EXPECT_TRUE(server.requests_to(testing::MESH_PATH).empty()) << "no MeSH lookup once the context gave phrases";
  ASSERT_EQ(seen.size(), 1u);
  // The model name is read from the body actually sent. No settings are passed to
  // build_search_terms here, so the module's own model applies instead of the "mistral" set on the
  // context.
  auto body = parse_json(seen[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["model"], "llama3");
}

// --- The study search request ----------------------------------------------------------------

TEST(CtgovSearch, SendsTheGivenKeysAndPausesAfterSuccess) {
  LoopbackServer server;
  server.on(testing::STUDIES_PATH, ok(fixture(testing::ELIVALDOGENE)));
  TestContext tc(server.base());
  // The quotes around the phrase come from the caller; ctgov_search sends keys and values as
  // given, in the given order, and only percent-encodes them, so each quote becomes %22.
  auto outcome = ct::ctgov_search(*tc.ctx, {{"query.term", "\"lenti-d\""}, {"pageSize", "5"}});
  ASSERT_TRUE(outcome.ok()) << outcome.failure().text;
  // A successful outcome holds the whole answer object, including totalCount, and not just the
  // list of studies.
  EXPECT_EQ((*outcome)["totalCount"], 4);
  EXPECT_EQ(server.requests()[0].raw_query, "query.term=%22lenti-d%22&pageSize=5");
  // The sleeper records pauses, so the list shows exactly one pause for one successful request.
  EXPECT_EQ(tc.sleeper.pauses, std::vector<double>{0.34});
}

TEST(CtgovSearch, FailuresCarryTheirTextAndDoNotPause) {
  // Longer than the excerpt that an error text may carry: of these 400 characters the message
  // below keeps the first 300.
  const std::string long_body(400, 'x');
  {
    LoopbackServer server;
    server.on(testing::STUDIES_PATH, CannedResponse{503, long_body, "text/plain"});
    TestContext tc(server.base());
    auto outcome = ct::ctgov_search(*tc.ctx, {{"pageSize", "1"}});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure().kind, FailureKind::http_status);
    EXPECT_EQ(outcome.failure().text, "HTTP 503 Service Unavailable for url: " + server.base() +
                                          "/api/v2/studies?pageSize=1 -- response: " + std::string(300, 'x'));
    EXPECT_TRUE(tc.sleeper.pauses.empty());
  }
  {
    // Here no HTTP answer exists at all, so the failure has its own kind and carries no status.
    TestContext tc(testing::refusing_base());
    auto outcome = ct::ctgov_search(*tc.ctx, {{"pageSize", "1"}});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure().kind, FailureKind::could_not_connect);
    EXPECT_EQ(outcome.failure().text.rfind("could not connect", 0), 0u) << outcome.failure().text;
    EXPECT_TRUE(tc.sleeper.pauses.empty());
  }
  // All these bodies arrive with a success status, yet each must come back as a failure: the
  // answer has to be an object with a list under "studies". The last row opens 5000 brackets, far
  // past the 256 levels allowed.
  struct Case {
    const char* name;
    std::string body;
    const char* error;  // "" for any text
  } malformed[] = {
      {"cut off", "{\"studies\": [", ""},
      {"no list of studies", "{\"totalCount\": 3}", "the answer holds no list of studies"},
      {"studies not a list", "{\"studies\": {\"protocolSection\": {}}}", "the answer holds no list of studies"},
      {"a list instead of an object", "[{\"protocolSection\": {}}]", "the answer holds no list of studies"},
      {"nested too deep", std::string(5000, '[') + std::string(5000, ']'), "nested deeper than 256 levels"},
  };
  for (const auto& c : malformed) {
    LoopbackServer server;
    server.on(testing::STUDIES_PATH, ok(c.body));
    TestContext tc(server.base());
    auto outcome = ct::ctgov_search(*tc.ctx, {{"pageSize", "1"}});
    ASSERT_FALSE(outcome.ok()) << c.name;
    const std::string& error = outcome.failure().text;
    // The text must never be empty, because search_trials prints it as the reason for skipping a
    // phrase.
    EXPECT_FALSE(error.empty()) << c.name;
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

// --- Phrase searches --------------------------------------------------------------------------

TEST(SearchTrials, MergesPhrasesInFirstFoundOrderAsksOnlyForWhatIsMissing) {
  // These are declared before the server because its handler captures them by reference; locals
  // are destroyed in reverse order, so they outlive the server.
  const Json k1 = testing::fixture_study(testing::KEYTRUDA, 1);
  const Json e0 = testing::fixture_study(testing::ELIVALDOGENE, 0);
  const Json e1 = testing::fixture_study(testing::ELIVALDOGENE, 1);
  LoopbackServer server;
  server.on(testing::STUDIES_PATH, [&](const RecordedRequest& request) {
    const std::string term = request.param("query.term");
    if (term == "pembrolizumab") return ok(fixture(testing::KEYTRUDA));
    if (term == "\"lenti-d\"") return ok(testing::studies_body({k1, e0, e1}));  // a repeat, then new ones
    return ok(fixture(testing::ELIVALDOGENE));
  });
  TestContext tc(server.base());
  // With a limit of 5, the first phrase gives three studies, so the second asks for two. Its
  // answer starts with a repeat and one new study, which makes four, so the third asks for one.
  // That one is again a repeat, and the result stays at four.
  auto studies = ct::search_trials(*tc.ctx, {"pembrolizumab", "lenti-d", "GLP-1"}, 5);
  EXPECT_EQ(nct_ids(studies), (Strings{"NCT05431270", "NCT03590054", "NCT04795661", "NCT02698579"}));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // A plain word goes out as it is, while the two phrases with a hyphen below are sent in double
  // quotes.
  EXPECT_EQ(seen[0].params, (std::vector<std::pair<std::string, std::string>>{
                                {"query.term", "pembrolizumab"}, {"countTotal", "true"}, {"pageSize", "5"}}));
  // Only the first two studies of the answer are taken: the repeat and one new one.
  EXPECT_EQ(seen[1].params, (std::vector<std::pair<std::string, std::string>>{
                                {"query.term", "\"lenti-d\""}, {"countTotal", "true"}, {"pageSize", "2"}}));
  EXPECT_EQ(seen[2].params, (std::vector<std::pair<std::string, std::string>>{
                                {"query.term", "\"GLP-1\""}, {"countTotal", "true"}, {"pageSize", "1"}}));
  EXPECT_EQ(tc.sleeper.pauses.size(), 3u);
}

TEST(SearchTrials, StopsOnceTheLimitIsReached) {
  LoopbackServer server;
  server.on(testing::STUDIES_PATH, ok(fixture(testing::PHELAN)));
  TestContext tc(server.base());
  // The first phrase already fills the limit of 5, so the other two are never sent.
  auto studies = ct::search_trials(*tc.ctx, {"Phelan-McDermid", "SHANK3", "oxytocin"}, 5);
  EXPECT_EQ(studies.size(), 5u);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].param("query.term"), "\"Phelan-McDermid\"");

  // Clearing the record lets the next checks count only their own requests. A limit of 0 returns
  // before anything is sent.
  server.clear_requests();
  EXPECT_TRUE(ct::search_trials(*tc.ctx, {"anything"}, 0).empty());
  EXPECT_TRUE(server.requests().empty());

  // A limit of 80 still asks for only 50 studies in one request.
  ct::search_trials(*tc.ctx, {"anything"}, 80);
  EXPECT_EQ(server.requests()[0].param("pageSize"), "50");
}

// Of the four elements served, one has no id, one has a number as id and one is a bare string.
// Only the last Keytruda study is usable.
TEST(SearchTrials, AFailingPhraseIsSkippedAndStudiesWithoutIdsAreDropped) {
  Json unnamed = testing::fixture_study(testing::KEYTRUDA, 0);
  unnamed["protocolSection"]["identificationModule"].erase("nctId");
  Json odd_id = testing::fixture_study(testing::KEYTRUDA, 1);
  odd_id["protocolSection"]["identificationModule"]["nctId"] = 3590054;
  LoopbackServer server;
  server.on(testing::STUDIES_PATH, [&](const RecordedRequest& request) {
    if (request.param("query.term") == "broken") return CannedResponse{500, "{\"message\":\"boom\"}"};
    return ok(testing::studies_body({unnamed, odd_id, testing::fixture_study(testing::KEYTRUDA, 2), Json("text")}));
  });
  TestContext tc(server.base());
  auto studies = ct::search_trials(*tc.ctx, {"broken", "", "pembrolizumab"}, 5);
  EXPECT_EQ(nct_ids(studies), Strings{"NCT04795661"});
  // This is the full output: the failed phrase gets one line, while the blank phrase and the
  // dropped studies get none. The page size is still 5, as nothing had been found before.
  EXPECT_EQ(tc.lines(),
            Lines{"  [Search for 'broken' failed, skipping: HTTP 500 Internal Server Error for url: " + server.base() +
                  "/api/v2/studies?query.term=broken&countTotal=true&pageSize=5 -- response: "
                  "{\"message\":\"boom\"}]"});
  EXPECT_EQ(server.requests().size(), 2u) << "a blank phrase is never sent";
}

// --- Sponsor and condition neighbours ---------------------------------------------------------

TEST(Neighbours, ExcludeTheTrialKeepAtMostLimitAndReportFailures) {
  // Both lookups have the same signature and differ only in query key and message, so one table of
  // function pointers covers them. A call through a pointer cannot use default arguments, hence
  // the explicit {} below.
  struct Case {
    const char* name;
    std::vector<Json> (*lookup)(Context&, const std::string&, const std::string&, int, const std::set<std::string>&);
    const char* key;
    const char* failure;
  } cases[] = {
      {"sponsor", &ct::other_trials_by_sponsor, "query.spons", "  [Other-trials-by-sponsor lookup failed: "},
      {"condition", &ct::related_by_condition, "query.cond", "  [Related-by-condition lookup failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on(testing::STUDIES_PATH, ok(fixture(testing::PHELAN)));
    TestContext tc(server.base());
    // The answer starts with the trial itself; it is left out and the limit still holds.
    auto studies = c.lookup(*tc.ctx, "Phelan-McDermid Syndrome", "NCT02710084", 2, {});
    EXPECT_EQ(nct_ids(studies), (Strings{"NCT05105685", "NCT01525901"}));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Unlike the search phrases above, the name is sent without added quotes, although it holds a
    // hyphen and a space.
    EXPECT_EQ(seen[0].params, (std::vector<std::pair<std::string, std::string>>{{c.key, "Phelan-McDermid Syndrome"},
                                                                                {"pageSize", "3"}}));
    EXPECT_TRUE(tc.lines().empty());

    // Trials listed elsewhere (the rest of a report) are left out too, and asked room for.
    server.clear_requests();
    // One more excluded id raises the page size to 4 (2 + 1 + 1). NCT05105685 drops out and the
    // next study in the answer, NCT03493607, takes its place.
    studies = c.lookup(*tc.ctx, "Phelan-McDermid Syndrome", "NCT02710084", 2, {"NCT05105685"});
    EXPECT_EQ(nct_ids(studies), (Strings{"NCT01525901", "NCT03493607"}));
    EXPECT_EQ(server.requests().at(0).param("pageSize"), "4");

    server.clear_requests();
    // An empty sponsor or condition gives an empty result without a request.
    EXPECT_TRUE(c.lookup(*tc.ctx, "", "NCT02710084", 5, {}).empty());
    EXPECT_TRUE(server.requests().empty());

    TestContext refused(testing::refusing_base());
    EXPECT_TRUE(c.lookup(*refused.ctx, "Phelan-McDermid Syndrome", "", 5, {}).empty());
    ASSERT_EQ(refused.lines().size(), 1u);
    EXPECT_EQ(refused.lines()[0].rfind(std::string(c.failure) + "could not connect", 0), 0u) << refused.lines()[0];
  }
}

}  // namespace
}  // namespace torvane
