/*
 * Exercises the orphan drug lookup through MyChem.info, from the combined query to the record a
 * profile writes. A single request covers all search terms, its hits are flattened into
 * designations, and the status record adds a note when there are none. The central rule is that a
 * failed lookup must never read like a search that found nothing: the two have different notes,
 * and a failure is also listed in failed_queries and printed. The animal-health record is built
 * without any lookup and carries its own fixed texts.
 */
#include "evidence/orphan.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "loopback_server.h"
#include "platform/unicode.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::fixture;
using testing::LoopbackServer;
using testing::TestContext;

// Both notes quote the molecule as it was entered, so a test that expects one of them has to ask
// for examplinib.
const std::string NOT_FOUND_NOTE =
    "No orphan drug designation found for 'examplinib' in the MyChem.info mirror -- this may mean none exists, or "
    "that the mirror hasn't caught up with a recent FDA update. Confirm directly at the official database below.";
// A failed lookup found nothing out: the record says the finding is unknown and names the failed query.
const std::string FAILED_NOTE =
    "The MyChem.info orphan-drug lookup failed in this run, so whether 'examplinib' holds an orphan drug "
    "designation is unknown -- confirm directly at the official database below.";

// Two terms with two fields each give four clauses joined by OR in a single request. The quotes
// around XR are removed because they would close the quoted phrase. Since one call covers all
// terms, no pause is needed afterwards.
TEST(OrphanLookup, SendsOneQueryWithTwoClausesPerTermAndNoPause) {
  LoopbackServer server;
  server.on("/v1/query", CannedResponse{200, fixture("mychem/query_zero_hits_max_score_null.json")});
  TestContext tc(server.base());
  query_mychem_orphan_drug(*tc.ctx, {"examplinib", "EXAMPLO \"XR\""});

  auto seen = server.requests_to("/v1/query");
  ASSERT_EQ(seen.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"q",
       "fda_orphan_drug.generic_name:\"examplinib\" OR fda_orphan_drug.trade_name:\"examplinib\" OR "
       "fda_orphan_drug.generic_name:\"EXAMPLO XR\" OR fda_orphan_drug.trade_name:\"EXAMPLO XR\""},
      {"fields", "fda_orphan_drug"},
      {"size", "5"}};
  EXPECT_EQ(seen[0].params, expected);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_TRUE(tc.sleeper.pauses.empty());
  EXPECT_TRUE(tc.lines().empty());
}

// The designations as a profile writes them.
Json written(const std::vector<Designation>& designations) {
  // The designations are put into an otherwise default record so that they pass through the same
  // to_json as a real profile.
  OrphanRecord record;
  record.designations = designations;
  return to_json(record)["designations"];
}

TEST(OrphanLookup, HitsWithObjectOrListGiveOneRecordPerEntry) {
  LoopbackServer server;
  server.on("/v1/query", CannedResponse{200, fixture("mychem/query_orphan_object_and_list_handwritten.json")});
  TestContext tc(server.base());
  const Json records = written(query_mychem_orphan_drug(*tc.ctx, {"examplinib"}));

  ASSERT_EQ(records.size(), 4u);  // one object, a list of three, a hit without the member
  EXPECT_EQ(records[0], (Json{{"generic_name", "examplinib"},
                              {"trade_name", "EXAMPLO"},
                              {"sponsor", "Example Pharma Inc."},
                              {"designated_date", "2014-05-12"},
                              {"designation_status", "Designated/Approved"},
                              {"marketing_approval_date", "2014-10-27"},
                              {"exclusivity_end_date", "2021-10-27"},
                              {"orphan_designation", "treatment of idiopathic pulmonary fibrosis"}}));
  // The key order is checked apart from the values, because it decides how the record reads once
  // written.
  std::vector<std::string> keys;
  for (auto it = records[0].begin(); it != records[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"generic_name", "trade_name", "sponsor", "designated_date", "designation_status",
                                      "marketing_approval_date", "exclusivity_end_date", "orphan_designation"}));
  // Empty parsed text falls back to the original; no wording at all reads "Not specified".
  EXPECT_EQ(records[1]["orphan_designation"], "Treatment of acromegaly");
  EXPECT_EQ(records[2]["orphan_designation"], "Not specified");
  EXPECT_EQ(records[3]["orphan_designation"], "prevention of graft versus host disease");
  // Fields the source leaves out appear as "N/A", so readers of the record find every key present.
  EXPECT_EQ(records[1]["trade_name"], "N/A");
  EXPECT_EQ(records[1]["marketing_approval_date"], "N/A");
  EXPECT_EQ(records[3]["trade_name"], "SAMPLA");
}

// The fixture is altered in memory, with one invalid byte placed inside the sponsor's name. That
// byte must turn into U+FFFD and cost neither the record nor its three neighbours, and nothing is
// printed about it.
TEST(OrphanLookup, AnInvalidByteInsideATextKeepsTheDesignations) {
  std::string answer = fixture("mychem/query_orphan_object_and_list_handwritten.json");
  const std::string sponsor = "Example Pharma Inc.";
  // If the name were gone from the fixture, find would return npos and replace would throw, so
  // this stops the test with a clearer message.
  ASSERT_NE(answer.find(sponsor), std::string::npos);
  answer.replace(answer.find(sponsor), sponsor.size(), "Example Pharma\xff Inc.");
  LoopbackServer server;
  server.on("/v1/query", CannedResponse{200, answer});
  TestContext tc(server.base());
  const Json records = written(query_mychem_orphan_drug(*tc.ctx, {"examplinib"}));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]["sponsor"], "Example Pharma\xEF\xBF\xBD Inc.");
  EXPECT_TRUE(tc.lines().empty());
}

// An empty object still counts as a designation, one made up of default values, whereas a missing
// member or a bare text counts as none. In the mixed list the text, the number and the null are
// skipped, leaving 1 of 4. A hit that is itself a list gives nothing.
TEST(OrphanLookup, NormalizeTakesObjectsOnly) {
  EXPECT_EQ(_normalize_orphan_records(Json{{"_id", "x"}}).size(), 0u);
  EXPECT_EQ(_normalize_orphan_records(Json{{"fda_orphan_drug", Json::object()}}).size(), 1u);
  EXPECT_EQ(_normalize_orphan_records(Json{{"fda_orphan_drug", Json::array({Json::object(), "x", 3, nullptr})}}).size(),
            1u);
  EXPECT_EQ(_normalize_orphan_records(Json{{"fda_orphan_drug", "text"}}).size(), 0u);
  EXPECT_EQ(_normalize_orphan_records(Json::array()).size(), 0u);
}

TEST(OrphanStatus, FoundDesignationsClearTheNote) {
  LoopbackServer server;
  server.on("/v1/query", CannedResponse{200, fixture("mychem/query_orphan_object_and_list_handwritten.json")});
  TestContext tc(server.base());
  // The molecule is used for the wording and the term list for the query; they are separate
  // arguments because the terms may include other names.
  const Json record = to_json(enrich_orphan_drug_status(*tc.ctx, "examplinib", {"examplinib", "samplumab"}));

  // This progress line is printed on each lookup, which is why the failure tests below expect two
  // lines and look at the second.
  EXPECT_EQ(tc.lines(), (std::vector<std::string>{"Checking Orphan Drug Designation status..."}));
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"live_lookup_available", "source_note", "designations", "search_url",
                                            "note", "failed_queries"}));
  EXPECT_EQ(record["live_lookup_available"], true);
  EXPECT_EQ(record["failed_queries"], Json::array());
  EXPECT_EQ(record["designations"].size(), 4u);
  EXPECT_EQ(record["search_url"], OOPD_SEARCH_URL);
  // With designations found there is nothing to explain, so the note is null and not an empty
  // text.
  EXPECT_TRUE(record["note"].is_null());
  const std::string source = record["source_note"];
  // The start and the end of the source note are pinned, while the wording between them may
  // change.
  EXPECT_EQ(source.rfind("Source: MyChem.info (BioThings API, ", 0), 0u);
  const std::string ending = "Verify any finding directly against FDA's own database before relying on it.";
  EXPECT_EQ(source.substr(source.size() - ending.size()), ending);
}

// One answer has no hits and the other has hits without the orphan member. Both mean that the
// lookup worked and found nothing, so they must give the same note.
TEST(OrphanStatus, RealAnswersWithoutDesignationsGiveTheNoteForTheMoleculeAsEntered) {
  for (const char* body : {"mychem/query_zero_hits_max_score_null.json",
                           "mychem/query_daraxonrasib_no_orphan_field_first_hit_bare.json"}) {
    LoopbackServer server;
    server.on("/v1/query", CannedResponse{200, fixture(body)});
    TestContext tc(server.base());
    // Without terms the molecule alone is searched.
    const Json record = to_json(enrich_orphan_drug_status(*tc.ctx, "examplinib", {}));
    EXPECT_EQ(record["designations"], Json::array()) << body;
    EXPECT_EQ(record["note"], NOT_FOUND_NOTE) << body;
    EXPECT_EQ(server.requests()[0].param("q"),
              "fda_orphan_drug.generic_name:\"examplinib\" OR fda_orphan_drug.trade_name:\"examplinib\"");
  }
}

// An error status, unparseable JSON and valid JSON of the wrong shape all end in the same record
// and differ only in the printed line. The deeply nested row has balanced brackets, so its depth
// is the sole reason for refusal. The random-bytes row passes its length of 5 because the second
// byte is NUL and would otherwise end the string.
TEST(OrphanStatus, FailuresAreRecordedWithTheirNoteAndOneLine) {
  const std::string failed = "  [MyChem.info orphan-drug lookup failed, degrading to manual-check pointer: ";
  const std::string unparseable = "  [MyChem.info orphan-drug lookup returned unparseable JSON, degrading: ";
  struct Case {
    const char* name;
    CannedResponse answer;
    std::string line_start;  // "" for no line
  } cases[] = {
      {"server error", CannedResponse{503, "{\"success\": false}"}, failed + "503 Service Unavailable for url: "},
      {"bad request", CannedResponse{400, "{\"code\": 400, \"success\": false, \"error\": \"bad q\"}"},
       failed + "400 "},
      {"not JSON", CannedResponse{200, "<html>oops</html>", "text/html"}, unparseable},
      // Wrong shapes are failures, never "none found" in silence.
      {"hits missing", CannedResponse{200, "{\"took\": 2, \"total\": 0}"},
       failed + "the answer holds no list of hits]"},
      {"hits not a list", CannedResponse{200, "{\"hits\": {\"fda_orphan_drug\": {}}}"},
       failed + "the answer holds no list of hits]"},
      {"body a list", CannedResponse{200, "[1, 2]"}, failed + "the answer holds no list of hits]"},
      {"nested too deep", CannedResponse{200, std::string(100000, '[') + std::string(100000, ']')},
       unparseable + "nested deeper than 256 levels]"},
      {"random bytes", CannedResponse{200, std::string("\x8f\x00\xff{\x01", 5), "application/octet-stream"},
       unparseable},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.on("/v1/query", c.answer);
    TestContext tc(server.base());
    const Json record = to_json(enrich_orphan_drug_status(*tc.ctx, "examplinib", {"examplinib"}));
    // This stays true on failure: it says that the record comes from a live lookup, not that the
    // lookup succeeded. The animal record has false here.
    EXPECT_EQ(record["live_lookup_available"], true) << c.name;
    EXPECT_EQ(record["designations"], Json::array()) << c.name;
    // Every case here failed: none may read as "none found".
    const bool lookup_failed = !c.line_start.empty();
    EXPECT_EQ(record["note"], lookup_failed ? FAILED_NOTE : NOT_FOUND_NOTE) << c.name;
    EXPECT_EQ(record["failed_queries"], lookup_failed ? Json::array({"v1/query"}) : Json::array()) << c.name;
    auto lines = tc.lines();
    if (c.line_start.empty()) {
      EXPECT_EQ(lines.size(), 1u) << c.name;
    } else {
      ASSERT_EQ(lines.size(), 2u) << c.name;
      EXPECT_EQ(lines[1].rfind(c.line_start, 0), 0u) << c.name << ": " << lines[1];
      // sanitize_utf8 leaves valid text as it is, so an unchanged line is valid UTF-8. This
      // matters for the random-bytes row, where a parser message could quote the input.
      EXPECT_EQ(sanitize_utf8(lines[1]), lines[1]) << c.name << ": printed bytes that are not UTF-8";
      EXPECT_EQ(lines[1].back(), ']') << c.name;
    }
  }
}

// Here no HTTP answer exists at all, unlike in the table above, yet the record must be the same:
// the unknown-finding note and the failed query by name.
TEST(OrphanStatus, NoAnswerIsAFailureToo) {
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  const Json record = to_json(enrich_orphan_drug_status(*tc.ctx, "examplinib", {"examplinib"}));
  EXPECT_EQ(record["note"], FAILED_NOTE);
  EXPECT_EQ(record["failed_queries"], Json::array({"v1/query"}));
  ASSERT_EQ(tc.lines().size(), 2u);
  EXPECT_EQ(tc.lines()[1].rfind(
                "  [MyChem.info orphan-drug lookup failed, degrading to manual-check pointer: could not connect", 0),
            0u);
}

// The record is made without a context, so it cannot send a request. Its keys are compared in
// order; failed_queries is not among them, as no query is made, so code reading both kinds of
// record cannot count on that key.
TEST(OrphanStatus, AnimalRecordHasTheHumanRecordsKeysInItsOwnOrder) {
  const Json record = to_json(not_applicable_orphan_record());
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"live_lookup_available", "designations", "note", "search_url", "source_note"}));
  // False marks the difference from a human record with an empty list: here nobody looked, and the
  // search address points to the animal program instead.
  EXPECT_EQ(record["live_lookup_available"], false);
  EXPECT_EQ(record["designations"], Json::array());
  EXPECT_EQ(record["search_url"], MUMS_INFO_URL);
  EXPECT_EQ(record["source_note"], "N/A for animal-health assets -- see note below.");
  EXPECT_EQ(record["note"],
            "The human Orphan Drug Designation program (queried via MyChem.info elsewhere in this report) is a "
            "different framework than FDA-CVM's Minor Use in Major Species / Minor Species (MUMS) designation for "
            "animal drugs. MUMS status isn't queried live here yet -- check FDA-CVM's MUMS program page directly.");
}

}  // namespace
}  // namespace torvane
