/*
 * Covers the openFDA client in three layers: building the search expression, sending one request,
 * and reading totals and buckets out of the answer. openfda_query returns a call object holding
 * either the JSON or a failure, and answer_or_empty turns a failure into the empty result for
 * callers that carry on regardless. The request tests talk to a loopback server and read the
 * pauses and printed lines recorded by the TestContext, so no test really sleeps between calls.
 * The readers are given malformed JSON shapes directly, because they must yield defaults where a
 * field has the wrong type.
 */
#include "evidence/openfda.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "openfda_replay.h"

namespace torvane {
namespace {

using testing::body;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::TestContext;

// The raw query is compared, which fixes both order and encoding: a:"b c" is sent as
// a%3A%22b+c%22. A count expression removes limit and skip even though a limit is passed. A key
// that is set but empty is left out just like an absent one.
TEST(OpenFdaGet, SendsParametersInFixedOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    std::string search, count;
    int limit;
    std::string query;
  } cases[] = {
      {"search with limit", std::nullopt, "openfda.generic_name:\"semaglutide\"", "", 8,
       "search=openfda.generic_name%3A%22semaglutide%22&limit=8&skip=0"},
      {"count drops limit and skip", std::nullopt, "a:\"b c\"", "serious", 1, "search=a%3A%22b+c%22&count=serious"},
      {"key first", std::string("k3y/+"), "x", "", 1, "api_key=k3y%2F%2B&search=x&limit=1&skip=0"},
      {"key first on a count", std::string("KEY"), "x", "serious", 1, "api_key=KEY&search=x&count=serious"},
      {"empty search and key left out", std::string(""), "", "", 10, "limit=10&skip=0"},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    // The served body plays no part in this test; it merely lets the call succeed.
    server.on("/drug/event.json", body("event_count_reactionmeddrapt_pembrolizumab_limit1.json"));
    TestContext tc(server.base());
    tc.ctx->openfda_api_key = c.key;
    openfda_query(*tc.ctx, "drug/event", c.search, c.count, c.limit);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].path, "/drug/event.json") << c.name;
    EXPECT_EQ(seen[0].raw_query, c.query) << c.name;
  }
}

// A successful call is followed by one pause of 0.25 seconds.
TEST(OpenFdaGet, ReturnsTheAnswerUnchangedAndPausesAfterIt) {
  LoopbackServer server;
  server.on("/drug/drugsfda.json", body("drugsfda_search_generic_tirzepatide_limit1.json"));
  TestContext tc(server.base());
  testing::ShortLimitHttp http(25);
  // The derived context sends through the wrapper but still sleeps and prints through tc, which is
  // why the pauses and lines are read from there.
  Context ctx = testing::context_with(tc, http);
  OpenFdaCall call = openfda_query(ctx, "drug/drugsfda", "x", "", 1);
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(*call, *parse_json(testing::fixture("openfda/drugsfda_search_generic_tirzepatide_limit1.json")));
  EXPECT_EQ(tc.sleeper.pauses, std::vector<double>{0.25});
  EXPECT_TRUE(tc.lines().empty());
  ASSERT_EQ(http.asked.size(), 1u);
  // The wrapper stores each request before it shortens the limits, so these are the 25 seconds
  // openfda_query itself asked for and not the value given to the wrapper.
  EXPECT_EQ(http.asked[0].connect_timeout_s, 25);
  EXPECT_EQ(http.asked[0].data_timeout_s, 25);
}

// openFDA answers 404 when a search matches nothing, so this body counts as a successful answer
// with no results. ok() must stay true, or callers would report a finding of none as a failed
// lookup.
TEST(OpenFdaGet, NoMatchesIsASilentEmptyAnswerWithoutPause) {
  LoopbackServer server;
  server.on("/drug/label.json", body("error_404_no_matches_found.json", 404));
  TestContext tc(server.base());
  OpenFdaCall call = openfda_query(*tc.ctx, "drug/label", "x");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(*call, openfda_empty_result());
  EXPECT_TRUE(tc.lines().empty());
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// Every failure: the empty result, flagged as failed, one bracketed line, and no pause unless a
// 2xx arrived.
TEST(OpenFdaGet, FailuresGiveTheEmptyResultAndOneLine) {
  const std::string lexical = testing::fixture("openfda/error_500_lexical_error.json");
  // The body must be longer than the 200 characters that get printed, or the cut would go
  // untested.
  ASSERT_GT(lexical.size(), 200u);
  // The excerpt is printed on one line: its line breaks become spaces.
  std::string excerpt = lexical.substr(0, 200);
  // Without a line break inside the excerpt the replacement by spaces would not be exercised.
  ASSERT_NE(excerpt.find('\n'), std::string::npos);
  std::replace(excerpt.begin(), excerpt.end(), '\n', ' ');
  struct Case {
    const char* name;
    CannedResponse answer;
    std::string expected_line;  // exact, with PORT replaced; or a prefix when ending in "*"
    // A 200 or 204 with an unusable body still costs one pause; an error status costs none.
    size_t pauses;
  } cases[] = {
      {"500 with a long body",
       {500, lexical},
       "  [openFDA drug/event returned an error, skipping: 500 Internal Server Error for url: "
       "http://127.0.0.1:PORT/drug/event.json?search=x&limit=10&skip=0 -- " +
           excerpt + "]",
       0},
      {"400 with an empty body",
       {400, ""},
       "  [openFDA drug/event returned an error, skipping: 400 Bad Request for url: "
       "http://127.0.0.1:PORT/drug/event.json?search=x&limit=10&skip=0 -- ]",
       0},
      {"HTML instead of JSON",
       {200, "<html><body>Service Unavailable</body></html>", "text/html"},
       "  [openFDA drug/event request failed: the answer is not valid JSON (*",
       1},
      {"truncated JSON",
       {200, "{\"meta\": {\"results\": {\"total\": 5"},
       "  [openFDA drug/event request failed: the answer is not valid JSON (*",
       1},
      {"a JSON list", {200, "[1, 2]"}, "  [openFDA drug/event request failed: the answer is not a JSON object]", 1},
      {"an empty 204", {204, ""}, "  [openFDA drug/event request failed: the answer is not valid JSON (*", 1},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.on("/drug/event.json", c.answer);
    TestContext tc(server.base());
    OpenFdaCall call = openfda_query(*tc.ctx, "drug/event", "x");
    EXPECT_FALSE(call.ok()) << c.name;
    // A caller that does not look at the failure sees the same value as for a search without
    // matches, so ok() is what tells the two apart.
    EXPECT_EQ(answer_or_empty(call), openfda_empty_result()) << c.name;
    auto lines = tc.lines();
    std::string expected = c.expected_line;
    // The loopback port differs from run to run, so it is filled in once the server is up.
    auto port = expected.find("PORT");
    if (port != std::string::npos) expected.replace(port, 4, std::to_string(server.port()));
    // Rows ending in "*" leave the parser's own wording open: the star is cut off, the rest must
    // be a prefix, and the closing bracket is checked separately.
    if (expected.back() == '*') {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0].rfind(expected.substr(0, expected.size() - 1), 0), 0u) << c.name << ": " << lines[0];
      EXPECT_EQ(lines[0].back(), ']') << c.name;
    } else {
      // Comparing the whole output, final newline included, also proves that nothing else was
      // printed.
      EXPECT_EQ(tc.printed(), expected + "\n") << c.name;
    }
    EXPECT_EQ(tc.sleeper.pauses.size(), c.pauses) << c.name;
  }
}

// With no answer at all there is no status to report, so the failure is identified by its kind. No
// pause follows, since no 2xx arrived.
TEST(OpenFdaGet, RefusedConnectionIsARequestFailure) {
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  OpenFdaCall call = openfda_query(*tc.ctx, "drug/label", "x");
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.failure().kind, FailureKind::could_not_connect);
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("  [openFDA drug/label request failed: could not connect: ", 0), 0u) << lines[0];
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// Same outcome as a refused connection except for the kind and the message, so callers can tell a
// slow service from an unreachable one.
TEST(OpenFdaGet, StallPastTheLimitIsARequestFailure) {
  LoopbackServer server;
  server.on("/drug/label.json", CannedResponse{.stall = true});
  TestContext tc(server.base());
  testing::ShortLimitHttp http(3);  // far below the stalls, far above a slow machine's answer
  Context ctx = testing::context_with(tc, http);
  OpenFdaCall call = openfda_query(ctx, "drug/label", "x");
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.failure().kind, FailureKind::timed_out);
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("  [openFDA drug/label request failed: timed out: ", 0), 0u) << lines[0];
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// The key can leak by two routes: the request URL, and an error body that quotes it. Both end up
// in the printed line and in the failure object, so both places are searched. The lambda holds the
// key by reference, which works because the key is declared before the server and outlives it.
TEST(OpenFdaGet, NeverPrintsTheApiKey) {
  const std::string key = "s3cr3tKEYs3cr3tKEY";
  LoopbackServer server;
  // A service that echoes the key back must not get it printed either.
  server.on("/drug/drugsfda.json", [&](const testing::RecordedRequest&) {
    return CannedResponse{403, "{\"error\": {\"code\": \"API_KEY_INVALID\", \"message\": \"bad key " + key + "\"}}"};
  });
  TestContext tc(server.base());
  tc.ctx->openfda_api_key = key;
  const OpenFdaCall call = openfda_query(*tc.ctx, "drug/drugsfda", "x");
  ASSERT_FALSE(call.ok());
  // The failure is handed on: it carries the status, and the key no more than the printed line does.
  EXPECT_EQ(call.failure().status, 403);
  for (const std::string* text : {&call.failure().url, &call.failure().text, &call.failure().body})
    EXPECT_EQ(text->find(key), std::string::npos) << *text;
  // The masking must not touch the request itself: the server has to receive the real key.
  EXPECT_EQ(server.requests().at(0).param("api_key"), key);
  std::string printed = tc.printed();
  EXPECT_EQ(printed.find(key), std::string::npos) << printed;
  // The URL stays in the message with the key replaced by ***, so the line remains useful for
  // tracing a failed call.
  EXPECT_NE(printed.find("403 Forbidden for url: http://127.0.0.1:" + std::to_string(server.port()) +
                         "/drug/drugsfda.json?api_key=***&search=x&limit=10&skip=0 -- "),
            std::string::npos)
      << printed;
}

// Each bad byte becomes one replacement character (U+FFFD, three bytes in UTF-8), so \xff\xfe
// turns into two of them and the rest of the answer survives.
TEST(OpenFdaGet, InvalidUtf8InsideATextKeepsTheAnswer) {
  LoopbackServer server;
  server.on("/drug/label.json",
            CannedResponse{200, "{\"results\": [{\"effective_time\": \"2024\xff\xfe\"}], \"meta\": {}}"});
  TestContext tc(server.base());
  OpenFdaCall call = openfda_query(*tc.ctx, "drug/label", "x");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ((*call)["results"][0]["effective_time"], "2024\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(OpenFdaSearch, ClausesAndExpressions) {
  const std::vector<std::string> fields = {"openfda.generic_name", "openfda.brand_name"};
  EXPECT_EQ(_search_clause("semaglutide", fields),
            "(openfda.generic_name:\"semaglutide\" OR openfda.brand_name:\"semaglutide\")");
  // Quotes inside a term are dropped, since they would end the quoted phrase early.
  EXPECT_EQ(_search_clause("\"GLP-1\" agonist", {"f"}), "(f:\"GLP-1 agonist\")");
  EXPECT_EQ(_build_search({"a", "b"}, {"f", "g"}), "(f:\"a\" OR g:\"a\") OR (f:\"b\" OR g:\"b\")");
  EXPECT_EQ(_build_search({}, fields), "");
  // openFDA answers 400 to characters outside plain ASCII: it is asked with the folded form.
  EXPECT_EQ(_search_clause("TNF-\u03b1 inhibitor", {"f"}), "(f:\"TNF-alpha inhibitor\")");
  EXPECT_EQ(_search_clause("back\\slash", {"f"}), "(f:\"backslash\")");
  // A term that has no plain ASCII form yields an empty clause, and _build_search then skips it,
  // so neither empty parentheses nor a dangling OR is sent.
  EXPECT_EQ(_search_clause("\u6f22\u5b57", {"f"}), "");
  EXPECT_EQ(_build_search({"\u6f22", "b"}, {"f"}), "(f:\"b\")");
  EXPECT_EQ(_build_search({"\u6f22"}, {"f"}), "");
  testing::FixedClock clock(2026, 3, 31);
  // A date alone does not make a search: with nothing to search for, the result stays empty.
  EXPECT_EQ(_apply_date_range("", "receivedate", "2025-01-01", std::nullopt, clock), "");
  EXPECT_EQ(_iso_to_fda_date("2025-01-09"), "20250109");
  // The conversion merely removes hyphens and does not check that its input is a date.
  EXPECT_EQ(_iso_to_fda_date("garbage-in"), "garbagein");
}

// A missing end date becomes the clock's today and a missing start becomes 19040101; with neither,
// the search is returned as it was. The parentheses around the search matter: it may be a chain of
// ORs, and without them AND would bind to the last clause alone.
TEST(OpenFdaSearch, DateRangeFilter) {
  testing::FixedClock clock(2026, 3, 31);
  struct Case {
    std::optional<std::string> from, to;
    std::string expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "B"},
      {"2025-01-01", std::nullopt, "(B) AND receivedate:[20250101 TO 20260331]"},
      {std::nullopt, "2024-06-30", "(B) AND receivedate:[19040101 TO 20240630]"},
      {"2024-01-01", "2024-12-31", "(B) AND receivedate:[20240101 TO 20241231]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_apply_date_range("B", "receivedate", c.from, c.to, clock), c.expected)
        << c.from.value_or("-") << " " << c.to.value_or("-");
}

// Wrong types read as zero or as no buckets, while a number written as text is still read. Totals
// too large for a long long are held at its maximum, because converting an out-of-range double to
// an integer is undefined in C++. List entries that are not objects are skipped.
TEST(OpenFdaReaders, DegradeOnMalformedShapes) {
  struct Case {
    const char* name;
    const char* answer;
    long long total;
    size_t buckets;
  } cases[] = {
      {"real shape", R"({"meta": {"results": {"total": 7}}, "results": [{"term": "A", "count": 3}]})", 7, 1},
      {"meta a list", R"({"meta": [], "results": {}})", 0, 0},
      {"total a text number", R"({"meta": {"results": {"total": "12"}}, "results": "x"})", 12, 0},
      {"huge total", R"({"meta": {"results": {"total": 1e300}}, "results": [1, null, "x"]})",
       std::numeric_limits<long long>::max(), 0},
      {"integer past 64 bits", R"({"meta": {"results": {"total": 99999999999999999999999}}})",
       std::numeric_limits<long long>::max(), 0},
      {"not an object", R"([1, 2, 3])", 0, 0},
  };
  for (const auto& c : cases) {
    Json answer = *parse_json(c.answer);
    EXPECT_EQ(_answer_total(answer), c.total) << c.name;
    EXPECT_EQ(_term_buckets(answer, 10).size(), c.buckets) << c.name;
    EXPECT_EQ(_flag_buckets(answer).size(), c.buckets) << c.name;
  }
  // The two readers treat a bad term differently. The text reader turns 5, a missing term and an
  // object into "Unknown"; the flag reader keeps 5 as it is and gives null for the other two.
  // Their counts agree: "many" becomes 0, and 1.5e30 is held at the maximum.
  Json odd =
      *parse_json(R"({"results": [{"term": 5, "count": "many"}, {"count": 2}, {"term": {"a": 1}, "count": 1.5e30}]})");
  const long long most = std::numeric_limits<long long>::max();
  std::vector<std::pair<std::string, long long>> terms;
  // A limit of -1 sets no cap, so all three buckets come back.
  for (const auto& bucket : _term_buckets(odd, -1)) terms.emplace_back(bucket.term, bucket.count);
  EXPECT_EQ(terms, (std::vector<std::pair<std::string, long long>>{{"Unknown", 0}, {"Unknown", 2}, {"Unknown", most}}));
  std::vector<std::pair<Json, long long>> flags;
  for (const auto& bucket : _flag_buckets(odd)) flags.emplace_back(bucket.serious_flag, bucket.count);
  EXPECT_EQ(flags, (std::vector<std::pair<Json, long long>>{{5, 0}, {nullptr, 2}, {nullptr, most}}));
}

}  // namespace
}  // namespace torvane
