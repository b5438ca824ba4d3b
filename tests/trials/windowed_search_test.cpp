// The phrase search with a window on the first-posted date: which studies it keeps, when it stops
// paging, and how it tells "nothing found" from "nothing answered".
#include <gtest/gtest.h>

#include "trials/clinicaltrials_agent.h"
#include "trials_support.h"

namespace torvane {
namespace {

namespace ct = clinicaltrials_agent;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::ok;
using testing::RecordedRequest;
using testing::TestContext;
using Strings = std::vector<std::string>;

Json study(const std::string& nct_id, const std::optional<std::string>& posted) {
  Json s = testing::fixture_study(testing::PHELAN, 0);
  s["protocolSection"]["identificationModule"]["nctId"] = nct_id;
  if (posted) s["protocolSection"]["statusModule"]["studyFirstPostDateStruct"] = Json{{"date", *posted}};
  return s;
}

Strings ids(const std::vector<Json>& studies) {
  Strings found;
  for (const auto& s : studies) found.push_back(s["protocolSection"]["identificationModule"]["nctId"]);
  return found;
}

TEST(WindowedSearch, KeepsStudiesPostedWithinTheWindowComparedAsText) {
  const std::string page =
      testing::studies_body({study("NCT1", "2025-05-31"), study("NCT2", "2025-06-01"), study("NCT3", std::nullopt),
                             study("NCT4", "2025-06"), study("NCT5", "2025-07-01"), study("NCT6", "2025-07-02")});
  struct Case {
    const char* name;
    ct::PostedWindow window;
    Strings expected;
  } cases[] = {
      {"from and to: missing dates and dates outside are skipped", {"2025-06-01", "2025-07-01"}, {"NCT2", "NCT5"}},
      {"from only", {"2025-06-01", std::nullopt}, {"NCT2", "NCT5", "NCT6"}},
      {"to only: a missing date is kept", {std::nullopt, "2025-06-30"}, {"NCT1", "NCT2", "NCT3", "NCT4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on(testing::STUDIES_PATH, ok(page));
    TestContext tc(server.base());
    ct::TrialSearch search = ct::search_trials_in_window(*tc.ctx, {"SHANK3"}, 10, c.window);
    EXPECT_EQ(ids(search.studies), c.expected);
    EXPECT_FALSE(search.failed());
    ASSERT_EQ(server.requests().size(), 1u) << "no next-page token ends the paging";
    EXPECT_EQ(server.requests()[0].params, (std::vector<std::pair<std::string, std::string>>{
                                               {"query.term", "SHANK3"}, {"countTotal", "true"}, {"pageSize", "50"}}));
  }
}

TEST(WindowedSearch, StopsAfter500StudiesOfAPhraseAndGoesOnWithTheNext) {
  // Every page is full of old studies and points to a next page.
  LoopbackServer server;
  int served = 0;
  server.on(testing::STUDIES_PATH, [&served](const RecordedRequest& request) {
    if (request.param("query.term") == "second") return ok(testing::studies_body({study("NCT9", "2026-01-01")}));
    std::vector<Json> studies;
    for (int i = 0; i < 50; ++i) studies.push_back(study("NCT" + std::to_string(served * 50 + i), "2001-01-01"));
    ++served;
    Json body = *parse_json(testing::studies_body(studies));
    body["nextPageToken"] = "token" + std::to_string(served);
    return ok(body.dump());
  });
  TestContext tc(server.base());
  ct::TrialSearch search = ct::search_trials_in_window(*tc.ctx, {"first", "second"}, 5, {"2025-01-01", std::nullopt});
  EXPECT_EQ(served, 10);
  EXPECT_EQ(ids(search.studies), (Strings{"NCT9"}));
  EXPECT_EQ(search.requests_made, 11);
}

TEST(WindowedSearch, FailsOnlyWhenNoRequestWasAnswered) {
  struct Case {
    const char* name;
    std::function<CannedResponse(const RecordedRequest&)> answer;
    bool failed;
    std::string last_error_start;
  } cases[] = {
      {"every phrase refused",
       [](const RecordedRequest&) {
         return CannedResponse{500, "down"};
       },
       true, "HTTP 500"},
      {"one phrase answered, with nothing",
       [](const RecordedRequest& r) {
         return r.param("query.term") == "b" ? ok(testing::fixture(testing::NO_STUDIES)) : CannedResponse{429, ""};
       },
       false, "HTTP 429"},
      {"a later page failing keeps what the first found",
       [](const RecordedRequest& r) {
         if (!r.param("pageToken").empty()) return CannedResponse{502, ""};
         Json body = *parse_json(testing::studies_body({study("NCT1", "2026-01-01")}));
         body["nextPageToken"] = "more";
         return ok(body.dump());
       },
       false, "HTTP 502"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.on(testing::STUDIES_PATH, c.answer);
    TestContext tc(server.base());
    ct::TrialSearch search = ct::search_trials_in_window(*tc.ctx, {"a", "b"}, 5, {"2025-01-01", std::nullopt});
    EXPECT_EQ(search.failed(), c.failed);
    EXPECT_EQ(search.last_error.rfind(c.last_error_start, 0), 0u) << search.last_error;
  }
  // Nothing asked is not a failure.
  TestContext idle(testing::refusing_base());
  EXPECT_FALSE(ct::search_trials_in_window(*idle.ctx, {"a"}, 0, {}).failed());
}

}  // namespace
}  // namespace torvane
