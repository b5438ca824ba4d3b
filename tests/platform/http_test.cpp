#include <gtest/gtest.h>
#include <zlib.h>

#include "loopback_server.h"
#include "platform/http.h"

namespace torvane {
namespace {

TEST(FormEncode, KeepsUnreservedAndEncodesTheRest) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc-._~XYZ019", "abc-._~XYZ019"},
      {"a b", "a+b"},
      {"openfda.generic_name:\"semaglutide\"", "openfda.generic_name%3A%22semaglutide%22"},
      {"\xC3\xA9", "%C3%A9"},
      {"a+b&c=d/e", "a%2Bb%26c%3Dd%2Fe"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_encode(c.in), c.out) << c.in;
}

TEST(CurlHttpClient, SendsParamsInOrderAndReturnsStatusReasonAndBody) {
  testing::LoopbackServer server;
  server.on("/x.json", testing::CannedResponse{500, "boom"});
  CurlHttpClient client;
  HttpRequest request;
  request.url = server.base() + "/x.json";
  request.params = {{"search", "a b"}, {"limit", "8"}};
  HttpResponse response = client.send(request);
  ASSERT_TRUE(response.answered());
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.reason, "Internal Server Error");
  EXPECT_EQ(response.body, "boom");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].raw_query, "search=a+b&limit=8");
}

TEST(CurlHttpClient, TellsRefusedFromTimedOut) {
  CurlHttpClient client;
  HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
  EXPECT_EQ(client.send(refused).error, HttpError::could_not_connect);

  // A stalled answer times out whether the request carried a body or not (an uploaded body is
  // no answer and must not count as data received).
  testing::LoopbackServer server;
  testing::CannedResponse stalled;
  stalled.stall = true;
  server.on("/slow", stalled);
  for (const char* method : {"GET", "POST"}) {
    HttpRequest slow;
    slow.method = method;
    slow.url = server.base() + "/slow";
    slow.body = std::string(method) == "POST" ? R"({"prompt": "x"})" : "";
    slow.data_timeout_s = 2;
    HttpResponse response = client.send(slow);
    EXPECT_EQ(response.error, HttpError::timed_out) << method;
    EXPECT_EQ(response.error_text.rfind("timed out", 0), 0u) << method << ": " << response.error_text;
    EXPECT_EQ(response.body, "") << method;
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, R"({"prompt": "x"})");
}

std::string gzip(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Answers that never end: each fails as "timed out" however the server holds it, and the
// stalls last far past the limits, so nothing here depends on the machine's speed.
TEST(CurlHttpClient, EveryWayOfHoldingAnAnswerTimesOut) {
  testing::LoopbackServer server;
  struct Case {
    const char* name;
    testing::CannedResponse answer;
    const char* error_text;
  } cases[] = {
      {"nothing ever sent", {.stall = true}, "timed out: no data for 2 s"},
      // One byte every 100 ms never waits the 2 s limit, but 2,000 bytes take 200 s.
      {"trickled body",
       {.body = std::string(2000, 'x'), .trickle = std::chrono::milliseconds(100)},
       "timed out: no complete answer within 8 s"},
  };
  CurlHttpClient client;
  for (const auto& c : cases) {
    server.on("/held", c.answer);
    HttpRequest request;
    request.url = server.base() + "/held";
    request.data_timeout_s = 2;
    HttpResponse response = client.send(request);
    EXPECT_EQ(response.error, HttpError::timed_out) << c.name;
    EXPECT_EQ(response.error_text, c.error_text) << c.name;
    EXPECT_EQ(response.body, "") << c.name;
  }
}

TEST(CurlHttpClient, AnswersAreCappedAfterDecompression) {
  testing::LoopbackServer server;
  const std::string bomb = gzip(std::string(MAX_ANSWER_BYTES + 1, '0'));
  ASSERT_LT(bomb.size(), 100000u);
  struct Case {
    const char* name;
    testing::CannedResponse answer;
    size_t cap;
    bool fits;
  } cases[] = {
      {"gzip answer inflating past 32 MB",
       {.body = bomb, .headers = {{"Content-Encoding", "gzip"}}},
       MAX_ANSWER_BYTES,
       false},
      {"gzip answer inflating to exactly the cap",
       {.body = gzip(std::string(1 << 20, '0')), .headers = {{"Content-Encoding", "gzip"}}},
       1 << 20,
       true},
      {"plain answer one byte past a smaller cap", {.body = std::string((1 << 20) + 1, 'x')}, 1 << 20, false},
  };
  CurlHttpClient client;
  for (const auto& c : cases) {
    server.on("/big", c.answer);
    HttpRequest request;
    request.url = server.base() + "/big";
    request.max_body_bytes = c.cap;
    HttpResponse response = client.send(request);
    if (c.fits) {
      ASSERT_TRUE(response.success()) << c.name << ": " << response.error_text;
      EXPECT_EQ(response.body.size(), c.cap) << c.name;
    } else {
      EXPECT_EQ(response.error, HttpError::too_large) << c.name;
      EXPECT_EQ(response.error_text, "answer too large: more than " + std::to_string(c.cap >> 20) + " MB") << c.name;
      EXPECT_EQ(response.body, "") << c.name;
    }
  }
}

TEST(DeadServiceGuard, AServiceThatDidNotAnswerIsNotCalledAgain) {
  testing::LoopbackServer server;
  server.on("/stalled", testing::CannedResponse{.stall = true});
  server.on("/failing", testing::CannedResponse{500, "boom"});
  server.on("/fine", testing::CannedResponse{200, "{}"});
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  struct Case {
    const char* name;
    std::string url;
    std::string service;
    bool skipped_after;
    bool dead_after_timeout = true;
  } cases[] = {
      {"refused", refused + "/x", "Refusing", true},
      {"timed out", server.base() + "/stalled", "Stalling", true},
      {"error status", server.base() + "/failing", "Failing", false},
      {"no service name: known by its address", refused + "/y", "", true},
      {"timed out, but a slow answer is no dead server", server.base() + "/stalled", "Slow", false, false},
      {"refused, whatever a timeout means", refused + "/z", "Down", true, false},
  };
  CurlHttpClient curl;
  DeadServiceGuard guard(curl);
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = c.url;
    request.service = c.service;
    request.connect_timeout_s = request.data_timeout_s = 1;
    request.dead_after_timeout = c.dead_after_timeout;
    HttpResponse first = guard.send(request);
    const size_t seen = server.requests().size();
    request.url += "/later";
    HttpResponse later = guard.send(request);
    if (c.skipped_after) {
      EXPECT_EQ(later.error, HttpError::skipped) << c.name;
      std::string name = c.service.empty() ? refused : c.service;
      EXPECT_EQ(later.error_text, "skipped: " + name + " did not answer earlier in this run") << c.name;
      EXPECT_EQ(server.requests().size(), seen) << c.name << ": the skipped call went out";
    } else {
      EXPECT_NE(later.error, HttpError::skipped) << c.name << ": " << later.error_text;
    }
  }
  // Other services of the same host are still called.
  HttpRequest fine;
  fine.url = server.base() + "/fine";
  fine.service = "Fine";
  EXPECT_TRUE(guard.send(fine).success());
}

}  // namespace
}  // namespace torvane

namespace torvane {

TEST(CurlHttpClient, StreamsPiecesAndWaitsLongerForTheFirst) {
  testing::LoopbackServer server;
  const std::string ndjson = "{\"response\":\"a\"}\n{\"response\":\"b\"}\n{\"done\":true}\n";
  server.on("/trickle",
            testing::CannedResponse{200, ndjson, "application/x-ndjson", {}, false, std::chrono::milliseconds(5)});
  server.on("/late", testing::CannedResponse{200, "{}", "application/json", std::chrono::milliseconds(1500)});
  server.on("/refused", testing::CannedResponse{404, R"({"error":"model \"x\" not found"})"});
  CurlHttpClient curl;
  struct Case {
    const char* name;
    std::string path;
    double first_wait;  // 0: the data limit
    bool reader_stops;
    HttpError error;
    std::string text_start;
    std::string pieces;  // what the reader was handed
    std::string body;    // what the response kept
  } cases[] = {
      {"pieces go to the reader, not the body", "/trickle", 0, false, HttpError::none, "", ndjson, ""},
      {"a reader that stops ends the transfer", "/trickle", 0, true, HttpError::other,
       "request failed: the answer's "
       "reader stopped it",
       "{", ""},
      {"a first answer later than the data limit, within the first wait", "/late", 3, false, HttpError::none, "", "{}",
       ""},
      {"the first wait still ends", "/late", 0.5, false, HttpError::timed_out, "timed out: no answer within 0.5 s", "",
       ""},
      {"an error status keeps its body whole", "/refused", 0, false, HttpError::none, "", "",
       R"({"error":"model \"x\" not found"})"},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = server.base() + c.path;
    request.connect_timeout_s = 2;
    request.data_timeout_s = 1;
    request.first_data_timeout_s = c.first_wait;
    std::string pieces;
    request.on_data = [&](std::string_view data) {
      pieces.append(data);
      return !c.reader_stops;
    };
    HttpResponse response = curl.send(request);
    EXPECT_EQ(response.error, c.error) << c.name << ": " << response.error_text;
    EXPECT_EQ(response.error_text.rfind(c.text_start, 0), 0u) << c.name << ": " << response.error_text;
    EXPECT_EQ(pieces.substr(0, c.reader_stops ? 1 : std::string::npos), c.pieces) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
  }
}

}  // namespace torvane
