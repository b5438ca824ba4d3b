/*
 * Runs fetch_json and fetch_text against a loopback server and checks what the caller gets back: a
 * value, or a Failure with its kind, text, URL, status and body. The main test is a table in which
 * each row scripts one answer and states the whole expected failure. The smaller tests cover what
 * does not fit it: a port with no listener, a bad byte that is repaired, and text handed over raw.
 */
#include "core/fetch.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::LoopbackServer;
using testing::TestContext;

// Every source reads its answers through these two, so one status rule and one set of failure
// words hold for all of them: 2xx is an answer, anything else a failure that keeps what arrived.
TEST(FetchJson, ClassifiesEveryWayAnAnswerCanGoWrong) {
  // Two rows can be checked by counting. The cut-off body is 10 bytes long, hence "after byte 10".
  // The large one is 2002 bytes, two brackets around 2000 digits, against a limit of 1000.
  struct Case {
    const char* name;
    CannedResponse answer;
    size_t max_body_bytes;
    bool ok;
    // Not looked at when ok is true; the success row leaves it value-initialized.
    FailureKind kind;
    std::string text;  // the failure's text, with PORT for the server's port; a trailing "*" matches any rest
    int status;
    std::string body;  // kept only for a status outside 2xx
  } cases[] = {
      // clang-format off
      {"200 with JSON", {200, R"({"a": 1})"}, MAX_ANSWER_BYTES, true, {}, "", 0, ""},
      {"204 with nothing", {204, ""}, MAX_ANSWER_BYTES, false,
       FailureKind::not_json, "not valid JSON (empty text)", 0, ""},
      {"200 with an HTML page", {200, "<html>busy</html>", "text/html"}, MAX_ANSWER_BYTES, false,
       FailureKind::not_json, "not valid JSON (syntax error at byte 1)", 0, ""},
      {"200 cut off", {200, R"({"a": [1, )"}, MAX_ANSWER_BYTES, false,
       FailureKind::not_json, "not valid JSON (cut off after byte 10)", 0, ""},
      // A redirect the client did not follow is no answer to read, as an error status is not.
      {"301 without a place to go", {301, "moved"}, MAX_ANSWER_BYTES, false,
       FailureKind::http_status, "301 Moved Permanently for url: http://127.0.0.1:PORT/x?q=a+b", 301, "moved"},
      {"404", {404, R"({"error": "none"})"}, MAX_ANSWER_BYTES, false,
       FailureKind::http_status, "404 Not Found for url: http://127.0.0.1:PORT/x?q=a+b", 404, R"({"error": "none"})"},
      {"500 with a body", {500, "the database is down"}, MAX_ANSWER_BYTES, false,
       FailureKind::http_status, "500 Internal Server Error for url: http://127.0.0.1:PORT/x?q=a+b", 500,
       "the database is down"},
      {"503 without a body", {503, ""}, MAX_ANSWER_BYTES, false,
       FailureKind::http_status, "503 Service Unavailable for url: http://127.0.0.1:PORT/x?q=a+b", 503, ""},
      {"no answer in time", {.stall = true}, MAX_ANSWER_BYTES, false,
       FailureKind::timed_out, "timed out: no data for 1 s", 0, ""},
      {"too large", {200, "[" + std::string(2000, '1') + "]"}, 1000, false,
       FailureKind::too_large, "answer too large: *", 0, ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so that the request count below covers this row alone.
    LoopbackServer server;
    server.on("/x", c.answer);
    TestContext tc(server.base());
    HttpRequest request;
    request.url = server.base() + "/x";
    // The space is sent as "+", which is why the expected URLs end in "?q=a+b".
    request.params = {{"q", "a b"}};
    // Keeps the stalled row short, and is the number in its expected text, "no data for 1 s".
    request.data_timeout_s = 1;
    request.max_body_bytes = c.max_body_bytes;
    Result<Json> result = fetch_json(*tc.ctx, request);
    ASSERT_EQ(result.ok(), c.ok);
    // Exactly one request in every row: fetch_json does not retry by itself, not even after a 500
    // or 503.
    EXPECT_EQ(server.requests().size(), 1u);
    if (c.ok) {
      EXPECT_EQ(*result, Json({{"a", 1}}));
      // The success row ends here, as the rest reads the failure.
      continue;
    }
    const Failure& failure = result.failure();
    EXPECT_EQ(failure.kind, c.kind);
    std::string text = c.text;
    // The port is known only once the server is running, so the table holds the word PORT and its
    // four letters are replaced here.
    if (auto port = text.find("PORT"); port != std::string::npos) text.replace(port, 4, std::to_string(server.port()));
    // back() needs a text that is not empty, so each failing row must state one. With the star
    // removed, the rest is compared as a prefix.
    if (text.back() == '*') {
      text.pop_back();
      EXPECT_EQ(failure.text.rfind(text, 0), 0u) << failure.text;
    } else {
      EXPECT_EQ(failure.text, text);
    }
    EXPECT_EQ(failure.url, server.base() + "/x?q=a+b");
    // Status and body are filled only for http_status failures. The 204 row, for one, keeps status
    // 0 although a status did arrive.
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.body, c.body);
    // True only where a 2xx answer arrived whole but could not be parsed. The row over the size
    // limit was a 200 too, yet does not count as answered.
    EXPECT_EQ(failure.answered_ok(), c.kind == FailureKind::not_json);
  }
}

TEST(FetchJson, ARefusedConnectionIsNoAnswer) {
  // Nothing listens on this port, so the connection itself is refused and no status ever exists.
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  HttpRequest request;
  request.url = tc.ctx->bases.openfda + "/x";
  Result<Json> refused = fetch_json(*tc.ctx, request);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().kind, FailureKind::could_not_connect);
  // Only the prefix is compared, since the reason after it can differ between systems.
  EXPECT_EQ(refused.failure().text.rfind("could not connect: ", 0), 0u) << refused.failure().text;
  EXPECT_FALSE(refused.failure().answered_ok());
}

// One stray invalid byte inside a text costs that character, not the whole answer.
TEST(FetchJson, InvalidUtf8InsideAStringIsReplaced) {
  LoopbackServer server;
  // In UTF-8 the byte E9 opens a three-byte sequence, but a quote follows it, so it is invalid
  // here.
  server.on("/x", CannedResponse{200, "{\"name\": \"caf\xe9\"}"});
  TestContext tc(server.base());
  HttpRequest request;
  request.url = server.base() + "/x";
  Result<Json> result = fetch_json(*tc.ctx, request);
  ASSERT_TRUE(result.ok()) << result.failure().text;
  // EF BF BD is U+FFFD, the replacement character. The closing quote after the bad byte survives,
  // or the text would not have parsed.
  EXPECT_EQ((*result)["name"], "caf\xef\xbf\xbd");
}

TEST(FetchText, GivesTheBodyAsItArrivedAndTheSameFailures) {
  LoopbackServer server;
  server.on("/feed", CannedResponse{200, "<rss>\xff</rss>", "application/rss+xml"});
  server.on("/gone", CannedResponse{410, "gone"});
  TestContext tc(server.base());
  HttpRequest request;
  request.url = server.base() + "/feed";
  Result<std::string> feed = fetch_text(*tc.ctx, request);
  ASSERT_TRUE(feed.ok());
  // The byte FF stays as it is: unlike fetch_json, fetch_text repairs nothing and leaves the
  // encoding to its caller.
  EXPECT_EQ(*feed, "<rss>\xff</rss>");

  // The request is reused with only its URL changed. It has no parameters, so the failure text
  // ends with the bare URL.
  request.url = server.base() + "/gone";
  Result<std::string> gone = fetch_text(*tc.ctx, request);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.failure().kind, FailureKind::http_status);
  EXPECT_EQ(gone.failure().text, "410 Gone for url: " + server.base() + "/gone");
  EXPECT_EQ(gone.failure().body, "gone");
}

}  // namespace
}  // namespace torvane
