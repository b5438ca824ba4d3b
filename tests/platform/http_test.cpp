#include <gtest/gtest.h>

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
  server.on("/slow", testing::CannedResponse{200, "{}", "application/json", std::chrono::milliseconds(2500)});
  for (const char* method : {"GET", "POST"}) {
    HttpRequest slow;
    slow.method = method;
    slow.url = server.base() + "/slow";
    slow.body = std::string(method) == "POST" ? R"({"prompt": "x"})" : "";
    slow.data_timeout_s = 1;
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

}  // namespace
}  // namespace torvane
