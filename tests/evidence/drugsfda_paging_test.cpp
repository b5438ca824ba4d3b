// Drugs@FDA read as a paging service: every application up to the ceiling, generics counted apart,
// and the count lines saying what the service holds beyond the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "evidence/human.h"
#include "openfda_replay.h"

namespace torvane {
namespace {

using testing::LoopbackServer;
using testing::TestContext;

const std::string APPROVAL_SEARCH =
    "(openfda.generic_name:\"semaglutide\" OR openfda.brand_name:\"semaglutide\" OR "
    "openfda.substance_name:\"semaglutide\" OR products.brand_name:\"semaglutide\")";

// `count` applications behind one search whose meta names `total`, every `generic_every`-th an
// ANDA (0: none), each shaped like the real record; `repeat_at` repeats the application before it;
// the page at `failing_skip` answers 500.
struct DrugsFdaService {
  long long total = 0;
  long long count = 0;
  int generic_every = 0;
  long long repeat_at = -1;
  long long failing_skip = -1;

  std::string number(long long i) const {
    if (i == repeat_at) --i;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06lld", i);
    return (generic_every > 0 && i % generic_every == 0 ? "ANDA" : "NDA") + std::string(digits);
  }

  // The real record's members, each list cut to its first item: thousands of them are served.
  static Json trimmed_real_record() {
    Json record =
        (*parse_json(testing::fixture("openfda/drugsfda_search_generic_semaglutide_limit2.json")))["results"][0];
    record.erase("submissions");
    for (auto* object : {&record, &record["openfda"]})
      for (auto& [key, value] : object->items())
        if (value.is_array() && value.size() > 1) value = Json::array({value.front()});
    return record;
  }

  testing::CannedResponse answer(const testing::RecordedRequest& request) const {
    static const Json real = trimmed_real_record();
    const long long skip = std::stoll(request.param("skip"));
    const long long limit = std::stoll(request.param("limit"));
    if (skip == failing_skip) return {500, R"({"error": {"code": "SERVER_ERROR"}})"};
    Json results = Json::array();
    for (long long i = skip; i < std::min(count, skip + limit); ++i) {
      Json record = real;
      record["application_number"] = number(i);
      results.push_back(std::move(record));
    }
    Json page = {{"meta", {{"results", {{"skip", skip}, {"limit", limit}, {"total", total}}}}},
                 {"results", std::move(results)}};
    return {200, page.dump()};
  }
};

void serve(LoopbackServer& server, const DrugsFdaService& service) {
  server.on("/drug/drugsfda.json", [service](const testing::RecordedRequest& r) { return service.answer(r); });
}

TEST(EnrichApprovals, PagesThroughTheSearchAndCountsGenericsApart) {
  struct Case {
    const char* name;
    DrugsFdaService service;
    std::vector<std::string> skips;  // the pages asked
    long long read, innovators, generics;
    bool failed;
  } cases[] = {
      {"one short page", {5, 5, 2}, {"0"}, 5, 2, 3, false},
      {"three pages to the total", {2300, 2300, 100}, {"0", "1000", "2000"}, 2300, 2277, 23, false},
      {"a total past the ceiling", {30000, 30000, 0}, {"0", "1000", "2000"}, 3000, 3000, 0, false},
      // The index answered fewer than its total said: the short page ends the reading.
      {"a page shorter than the total", {1800, 1200, 0}, {"0", "1000"}, 1200, 1200, 0, false},
      {"an application repeated across pages", {1500, 1500, 0, 1000}, {"0", "1000"}, 1499, 1499, 0, false},
      {"a later page failing", {1500, 1500, 0, -1, 1000}, {"0", "1000"}, 1000, 1000, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    serve(server, c.service);
    TestContext tc(server.base());
    FailedQueries failed;
    FoundApplications found = enrich_approvals(*tc.ctx, {"semaglutide"}, &failed);

    std::vector<std::string> skips;
    for (const auto& r : server.requests()) {
      skips.push_back(r.param("skip"));
      EXPECT_EQ(r.param("search"), APPROVAL_SEARCH);
      EXPECT_EQ(r.param("limit"), "1000");
    }
    EXPECT_EQ(skips, c.skips);
    EXPECT_EQ(found.total, c.service.total);
    EXPECT_EQ(found.read, c.read);
    EXPECT_EQ(static_cast<long long>(found.innovators.size()), c.innovators);
    EXPECT_EQ(found.generics, c.generics);
    for (const auto& record : found.innovators) EXPECT_NE(record.application_type_prefix, "ANDA");
    EXPECT_EQ(failed, c.failed ? FailedQueries{"drug/drugsfda"} : FailedQueries{});
  }
}

TEST(EnrichOpenFdaProfile, CountLinesAndTotalsSayWhatTheServiceHoldsBeyondTheLists) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  serve(server, DrugsFdaService{3400, 3400, 3});
  TestContext tc(server.base());
  const Json profile = to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide"}, 1));
  EXPECT_EQ(tc.lines().at(1),
            "  Drugs@FDA: 2,000 applications found, plus 1,000 generic (ANDA) applications (the first 3,000 of 3,400 "
            "read)");
  EXPECT_EQ(tc.lines().at(3), "  Enforcement: 1 recall found (of 2)");
  EXPECT_EQ(profile["approvals"].size(), 2000u);
  EXPECT_EQ(profile["totals"], *parse_json(R"({"applications": 3400, "applications_read": 3000,
      "generic_applications": 1000, "recalls": 2, "labels": 1})"));
}

}  // namespace
}  // namespace torvane
