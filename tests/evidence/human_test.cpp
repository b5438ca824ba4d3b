/*
 * Checks how enrich_openfda_profile turns drug terms into openFDA requests and folds the answers
 * into one JSON profile, and how the single-record parsers treat odd input. The profile tests
 * mostly start a LoopbackServer, load it with canned answers, point a TestContext at its base
 * address and run the function. They then compare four things: the requests the server recorded,
 * the pauses, the printed lines and the profile. Handlers have to be in place before the call, and
 * a handler set later for a path takes over from the default one. The parser tests skip HTTP and
 * feed JSON straight in, comparing the result after to_json.
 */
#include "evidence/human.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "evidence/openfda.h"
#include "openfda_replay.h"
#include "platform/unicode.h"

namespace torvane {
namespace {

using testing::body;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::TestContext;
using Params = std::vector<std::pair<std::string, std::string>>;

// The search strings are compared character for character, so field order, quotes and parentheses
// all count. Each data set has its own list of fields: approvals alone also look in
// products.brand_name, and labels use the same list without it.
const std::string APPROVAL_SEARCH =
    "(openfda.generic_name:\"semaglutide\" OR openfda.brand_name:\"semaglutide\" OR "
    "openfda.substance_name:\"semaglutide\" OR products.brand_name:\"semaglutide\")";
// Stored with one pair of parentheses, the form sent when there is no date window. With a window
// the tests wrap it in a second pair before the AND part.
const std::string EVENT_CLAUSE =
    "(patient.drug.openfda.generic_name:\"semaglutide\" OR patient.drug.openfda.brand_name:\"semaglutide\" OR "
    "patient.drug.medicinalproduct:\"semaglutide\")";
const std::string RECALL_CLAUSE =
    "(openfda.generic_name:\"semaglutide\" OR openfda.brand_name:\"semaglutide\" OR "
    "product_description:\"semaglutide\")";
const std::string LABEL_SEARCH =
    "(openfda.generic_name:\"semaglutide\" OR openfda.brand_name:\"semaglutide\" OR "
    "openfda.substance_name:\"semaglutide\")";

// The start date is given and the end date is left out, yet the expected windows close at
// 20260331, so the end is filled in without the caller. The dashes of 2025-01-01 must be gone in
// the query, giving 20250101.
TEST(EnrichOpenFdaProfile, OneTermMakesSixCallsWithTheWindowOnEventsAndRecallsOnly) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  TestContext tc(server.base());
  const Json profile =
      to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide"}, 8, std::string("2025-01-01"), std::nullopt));

  const std::string window = " AND receivedate:[20250101 TO 20260331]";
  // One entry per request, in the order the server must see them. Params is a vector of pairs, so
  // the order of the query parameters is checked as well as their values.
  struct Expected {
    std::string path;
    Params params;
  } expected[] = {
      {"/drug/drugsfda.json", {{"search", APPROVAL_SEARCH}, {"limit", "1000"}, {"skip", "0"}}},
      {"/drug/event.json", {{"search", "(" + EVENT_CLAUSE + ")" + window}, {"limit", "1"}, {"skip", "0"}}},
      {"/drug/event.json",
       {{"search", "(" + EVENT_CLAUSE + ")" + window}, {"count", "patient.reaction.reactionmeddrapt.exact"}}},
      {"/drug/event.json", {{"search", "(" + EVENT_CLAUSE + ")" + window}, {"count", "serious"}}},
      {"/drug/enforcement.json",
       {{"search", "(" + RECALL_CLAUSE + ") AND recall_initiation_date:[20250101 TO 20260331]"},
        {"limit", "8"},
        {"skip", "0"}}},
      {"/drug/label.json", {{"search", LABEL_SEARCH}, {"limit", "8"}, {"skip", "0"}}},
  };
  // The three event calls share one search: the first reads the total with limit 1, the other two
  // ask for counts by reaction and by seriousness and carry no limit or skip.
  auto seen = server.requests();
  // Stops the test on a wrong number of calls, because the loop below indexes expected with the
  // position in seen and would run past its end if there were more.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].path, expected[i].path) << i;
    EXPECT_EQ(seen[i].params, expected[i].params) << i;
  }
  // A pause of 0.25 follows each of the six answered calls, the last one included.
  EXPECT_EQ(tc.sleeper.pauses, std::vector<double>(6, 0.25));
  // The wording follows the numbers: three applications match but two were read, so the line says
  // both, and a single label takes the singular "record".
  EXPECT_EQ(tc.lines(), (std::vector<std::string>{
                            "Querying openFDA for: ['semaglutide']",
                            "  Drugs@FDA: 2 applications found (the first 2 of 3 read)",
                            "  FAERS: 41,237 adverse event reports found",
                            "  Enforcement: 2 recalls found",
                            "  Labeling: 1 current label record found",
                        }));

  // The expected order is not alphabetical, so this pins the order in which the members are
  // written as well as their names.
  std::vector<std::string> keys;
  for (auto it = profile.begin(); it != profile.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"search_terms", "approvals", "adverse_events", "recalls", "labels",
                                            "failed_queries", "totals"}));
  // The totals keep matches and records apart: applications is the 3 the service reports,
  // applications_read the 2 that arrived.
  EXPECT_EQ(profile["totals"], *parse_json(R"({"applications": 3, "applications_read": 2,
      "generic_applications": 0, "recalls": 2, "labels": 1})"));
  EXPECT_EQ(profile["search_terms"], Json::array({"semaglutide"}));
  EXPECT_EQ(profile["failed_queries"], Json::array());
  // With one term per_term_totals stays empty, since total_reports already is that term's total
  // and no extra call is made for it.
  EXPECT_EQ(profile["adverse_events"], *parse_json(R"({
      "total_reports": 41237,
      "top_reactions": [{"term": "MALIGNANT NEOPLASM PROGRESSION", "count": 12016}],
      "serious_breakdown": [{"serious_flag": 1, "count": 30012}, {"serious_flag": 2, "count": 11225}],
      "per_term_totals": [], "reaction_terms": {"count": 1, "at_least": false}})"));
  // Shows the two dates being picked separately: the latest submission is a supplement from
  // 20241209, while the original approval stays at 20190920. The link carries the application
  // number without its NDA prefix.
  EXPECT_EQ(profile["approvals"][0], *parse_json(R"({
      "application_number": "NDA213051", "application_type_prefix": "NDA", "sponsor_name": "NOVO",
      "brand_names": ["RYBELSUS"], "generic_names": ["ORAL SEMAGLUTIDE"], "substance_names": ["SEMAGLUTIDE"],
      "dosage_forms": ["TABLET"], "routes": ["ORAL"], "marketing_statuses": ["Prescription"],
      "latest_submission_type": "SUPPL", "latest_submission_status": "AP", "latest_submission_date": "20241209",
      "original_approval_date": "20190920",
      "url": "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm?event=overview.process&ApplNo=213051",
      "product_ndcs": ["0169-4303", "0169-4307", "0169-4314", "0169-4815", "0169-4804", "0169-4809"]})"));
  EXPECT_EQ(profile["approvals"][1]["original_approval_date"], "20210604");
  EXPECT_EQ(profile["approvals"][1]["latest_submission_date"], "20241127");
  // The second recall dates from 20231103, before the window opens, and is still expected: the
  // window acts only through the search text, and returned records are not filtered again. The
  // same record shows the defaults for missing fields, such as "Unclassified" and "Not specified".
  EXPECT_EQ(profile["recalls"], *parse_json(R"([
      {"recall_number": "D-0421-2025", "classification": "Class II", "status": "Ongoing",
       "product_description": "Semaglutide injection, 2.5 mg/mL, 1 mL vial",
       "reason_for_recall": "Lack of Assurance of Sterility: sterility testing not performed.",
       "recall_initiation_date": "20250212", "voluntary_mandated": "Voluntary: Firm initiated",
       "distribution_pattern": "Nationwide in the USA",
       "product": {"brand_names": ["OZEMPIC"], "application_numbers": [], "product_ndcs": []},
       "recalling_firm": "Example Compounding Pharmacy"},
      {"recall_number": "D-0088-2024", "classification": "Unclassified", "status": "Unknown",
       "product_description": "Semaglutide tablets 7 mg", "reason_for_recall": "Not specified",
       "recall_initiation_date": "20231103", "voluntary_mandated": "N/A", "distribution_pattern": "N/A",
       "product": {"brand_names": [], "application_numbers": [], "product_ndcs": []}, "recalling_firm": ""}])"));
  // The boxed warning is kept whole, up to a sentence end: the contraindication is not cut off.
  Json label = profile["labels"][0];
  const std::string boxed = label["boxed_warning_snippet"].get<std::string>();
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  EXPECT_EQ(boxed.rfind("WARNING: RISK OF THYROID C-CELL TUMORS In rodents, semaglutide causes", 0), 0u) << boxed;
  EXPECT_NE(boxed.find("MEN 2"), std::string::npos) << boxed;
  // The warning text was checked by its start and one later phrase, so it is taken out of this
  // copy to let the remaining members be compared exactly.
  label.erase("boxed_warning_snippet");
  // The long indications text is shortened and ends in a single ellipsis character, in contrast to
  // the boxed warning above.
  EXPECT_EQ(label, *parse_json(R"({
      "brand_names": ["OZEMPIC"], "generic_names": ["SEMAGLUTIDE"], "route": "SUBCUTANEOUS",
      "product_type": "HUMAN PRESCRIPTION DRUG", "has_boxed_warning": true,
      "indications_and_usage": "1 INDICATIONS AND USAGE OZEMPIC is indicated: as an adjunct to diet and exercise to improve glycemic control in adults with type 2 diabetes mellitus. to reduce the risk of major adverse cardiovascular events (cardiovascular death, non-fatal myocardial infarction, or non-fatal stroke) in adults with type 2 diabetes mellitus and established cardiovascular disease. to reduce the risk of sustained eGFR decline, end-stage kidney disease and cardiovascular death in adults with type 2 diabetes\u2026",
      "effective_time": "20250115"})"));
}

TEST(EnrichOpenFdaProfile, TwoTermsAddOneTotalCallPerTerm) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  // Ozempic alone matches nothing; semaglutide alone and the blend answer the real total.
  server.on("/drug/event.json", [](const testing::RecordedRequest& r) {
    // The combined query names both terms, so only the separate Ozempic query lacks "semaglutide"
    // and gets the 404.
    bool ozempic_only = r.param("search").find("semaglutide") == std::string::npos;
    return ozempic_only ? body("error_404_no_matches_found.json", 404) : testing::faers_answer(r);
  });
  TestContext tc(server.base());
  const Json profile = to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide", "Ozempic"}));

  // Six calls as for one term, plus one event total for each of the two terms.
  EXPECT_EQ(server.requests().size(), 8u);
  // Event calls 0 to 2 are the combined ones, so the per-term totals sit at 3 and 4, in the order
  // the terms were passed.
  auto events = server.requests_to("/drug/event.json");
  ASSERT_EQ(events.size(), 5u);
  // No window was passed, so the clause goes out bare, without the second pair of parentheses.
  EXPECT_EQ(events[3].params, (Params{{"search", EVENT_CLAUSE}, {"limit", "1"}, {"skip", "0"}}));
  EXPECT_EQ(events[4].param("search"),
            "(patient.drug.openfda.generic_name:\"Ozempic\" OR patient.drug.openfda.brand_name:\"Ozempic\" OR "
            "patient.drug.medicinalproduct:\"Ozempic\")");
  // A 404 that says nothing matched is an answer of zero: Ozempic keeps its entry with 0 instead
  // of being dropped, and failed_queries stays empty below.
  EXPECT_EQ(
      profile["adverse_events"]["per_term_totals"],
      *parse_json(R"([{"term": "semaglutide", "total_reports": 41237}, {"term": "Ozempic", "total_reports": 0}])"));
  EXPECT_EQ(tc.lines().at(0), "Querying openFDA for: ['semaglutide', 'Ozempic']");
  EXPECT_EQ(tc.sleeper.pauses.size(), 7u);  // the 404 is not followed by a pause
  EXPECT_EQ(profile["failed_queries"], Json::array());
}

TEST(EnrichOpenFdaProfile, NoWindowLeavesSearchesUnfilteredAndLimitCapsRecordsButNotApplications) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  TestContext tc(server.base());
  const Json profile = to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide"}, 1));
  for (const auto& r : server.requests()) {
    // The alternatives within a clause are joined by OR, so an AND in a search could only come
    // from a date filter.
    EXPECT_EQ(r.param("search").find(" AND "), std::string::npos) << r.path;
    // Count queries have no limit parameter and are left out of this check. The event total asks
    // for 1 whatever the limit is, which here happens to equal the limit passed.
    if (r.param("count").empty()) {
      // Applications are read in full pages: the comparables need all of them, not `limit`.
      EXPECT_EQ(r.param("limit"), r.path == "/drug/drugsfda.json" ? "1000" : "1") << r.path;
    }
  }
  // The service sends two records each; only `limit` recalls are kept, every application.
  EXPECT_EQ(profile["approvals"].size(), 2u);
  EXPECT_EQ(profile["recalls"].size(), 1u);
  // The total still says 2 after the list was cut to 1, and the printed line tells both numbers:
  // "1 recall found (of 2)".
  EXPECT_EQ(profile["totals"]["recalls"], 2);
  EXPECT_EQ(tc.lines().at(3), "  Enforcement: 1 recall found (of 2)");
}

// One data set failing leaves its member empty, records the failed path and keeps every other member.
TEST(EnrichOpenFdaProfile, AFailingDataSetLeavesTheOthersIntact) {
  // A run in which nothing fails gives the values the untouched members must keep. Its server
  // lives in its own block and is gone before the cases start theirs.
  Json baseline;
  {
    LoopbackServer server;
    testing::serve_human_openfda(server);
    TestContext tc(server.base());
    baseline = to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide"}));
  }
  // A failed event query yields the zero total and empty lists but no reaction_terms member, which
  // a successful one does have.
  const Json empty_events =
      *parse_json(R"({"total_reports": 0, "top_reactions": [], "serious_breakdown": [], "per_term_totals": []})");
  // Each case breaks one path and says which member must become empty, what that empty value looks
  // like, which paths are recorded as failed and which count line is still printed.
  struct Case {
    const char* name;
    std::string path;
    CannedResponse answer;
    std::string member;
    Json emptied;
    // Holds one entry per failed call, not per path, so broken events list "drug/event" three
    // times. A no-match 404 and well-formed JSON of the wrong shape (results as an object, not a
    // list) record nothing: they count as zero records.
    Json failed;
    std::string count_line;
  } cases[] = {
      {"approvals 500",
       "/drug/drugsfda.json",
       {500, testing::fixture("openfda/error_500_lexical_error.json")},
       "approvals",
       Json::array(),
       Json::array({"drug/drugsfda"}),
       "  Drugs@FDA: 0 applications found"},
      {"events not JSON",
       "/drug/event.json",
       {200, "<html>busy</html>", "text/html"},
       "adverse_events",
       empty_events,
       Json::array({"drug/event", "drug/event", "drug/event"}),
       "  FAERS: 0 adverse event reports found"},
      {"recalls stall",
       "/drug/enforcement.json",
       {.stall = true},
       "recalls",
       Json::array(),
       Json::array({"drug/enforcement"}),
       "  Enforcement: 0 recalls found"},
      {"labels no match", "/drug/label.json", body("error_404_no_matches_found.json", 404), "labels", Json::array(),
       Json::array(), "  Labeling: 0 current label records found"},
      {"labels a wrong shape",
       "/drug/label.json",
       {200, R"({"results": {"0": {}}, "meta": "x"})"},
       "labels",
       Json::array(),
       Json::array(),
       "  Labeling: 0 current label records found"},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    testing::serve_human_openfda(server);
    // Must come after serve_human_openfda so that this answer replaces the default for the one
    // path, while the other paths keep theirs.
    server.on(c.path, c.answer);
    TestContext tc(server.base());
    testing::ShortLimitHttp http(3);  // far below the stalls, far above a slow machine's answer
    // Runs with the short-limit client so that the stalled recall request gives up soon instead of
    // holding up the test.
    Context ctx = testing::context_with(tc, http);
    const Json profile = to_json(enrich_openfda_profile(ctx, {"semaglutide"}));
    for (const char* key : {"search_terms", "approvals", "adverse_events", "recalls", "labels"}) {
      // Only the member fed by the broken path may differ from the baseline. A difference anywhere
      // else means that one failure leaked into another data set.
      if (c.member == key)
        EXPECT_EQ(profile[key], c.emptied) << c.name;
      else
        EXPECT_EQ(profile[key], baseline[key]) << c.name << " changed " << key;
    }
    EXPECT_EQ(profile["failed_queries"], c.failed) << c.name;
    auto lines = tc.lines();
    // Searched for in the whole list because failure lines are printed in between and shift the
    // position of the count lines from case to case.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.count_line), lines.end()) << c.name;
  }
}

TEST(EnrichOpenFdaProfile, UnreachableServiceGivesAnEmptyProfileAndSixFailures) {
  // Nothing listens on this port, so each request fails while connecting and no HTTP status is
  // ever received.
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  const Json profile = to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide"}));
  EXPECT_EQ(profile["approvals"], Json::array());
  EXPECT_EQ(profile["adverse_events"]["total_reports"], 0);
  EXPECT_EQ(profile["recalls"], Json::array());
  EXPECT_EQ(profile["labels"], Json::array());
  // The function still tries all six calls after the first failure, and lists the failures in call
  // order.
  EXPECT_EQ(profile["failed_queries"],
            Json::array({"drug/drugsfda", "drug/event", "drug/event", "drug/event", "drug/enforcement", "drug/label"}));
  auto lines = tc.lines();
  ASSERT_EQ(lines.size(), 11u);  // heading, six failure lines, four count lines
  EXPECT_EQ(lines[1].rfind("  [openFDA drug/drugsfda request failed: could not connect", 0), 0u);
  EXPECT_EQ(lines[2], "  Drugs@FDA: 0 applications found");
  // Pauses follow successful answers only, so a run in which every call fails does not wait at
  // all.
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// openFDA refuses a search holding characters outside plain ASCII with 400; a Greek-letter class
// name is asked by its spelt-out form, a term with nothing plain left is not sent, and the
// records keep the user's own form.
TEST(EnrichOpenFdaProfile, NonAsciiTermsAreAskedInTheirPlainForm) {
  LoopbackServer server;
  // Wraps a handler so that it rejects what the real service rejects. The inner handler is
  // captured by value because it is called later, when requests arrive, after this function has
  // returned.
  auto refusing = [](std::function<CannedResponse(const testing::RecordedRequest&)> answer) {
    return [answer](const testing::RecordedRequest& r) {
      // The bytes are read as unsigned char because plain char may be signed, in which case a byte
      // of 0x80 or more would be negative and the test below would never be true.
      for (unsigned char c : r.param("search"))
        if (c >= 0x80) return body("error_500_lexical_error.json", 400);
      return answer(r);
    };
  };
  // Captures just the pointer, which is fine for the string literals passed below, as they last
  // for the whole program.
  auto fixed = [](const char* name) { return [name](const testing::RecordedRequest&) { return body(name); }; };
  server.on("/drug/drugsfda.json", refusing(fixed("drugsfda_search_generic_semaglutide_limit2.json")));
  server.on("/drug/event.json", refusing(testing::faers_answer));
  server.on("/drug/enforcement.json", refusing(fixed("drug_enforcement_search_handwritten.json")));
  server.on("/drug/label.json", refusing(fixed("drug_label_boxed_warning_handwritten.json")));
  TestContext tc(server.base());
  // The first term has one non-ASCII letter with a spelt-out form, the second is made of non-ASCII
  // characters only, so they cover the two outcomes: replaced and not sent.
  const std::string greek = "TNF-\u03b1 inhibitor", han = "\u6f22\u5b57";
  const Json profile = to_json(enrich_openfda_profile(*tc.ctx, {greek, han}));

  // Any non-ASCII byte in a search would have drawn a 400 from the wrapped handlers, so an empty
  // list shows that plain text alone was sent.
  EXPECT_EQ(profile["failed_queries"], Json::array());
  const auto approvals = server.requests_to("/drug/drugsfda.json");
  ASSERT_EQ(approvals.size(), 1u);
  const std::string search = approvals[0].param("search");
  EXPECT_NE(search.find("openfda.generic_name:\"TNF-alpha inhibitor\""), std::string::npos) << search;
  // Two asked terms would give two parenthesised groups joined by OR. One group alone shows that
  // the second term was left out.
  EXPECT_EQ(search.find(") OR ("), std::string::npos) << "the Han term is not asked: " << search;
  // One total per term: the Han term's is no request and reads 0 under its own name.
  EXPECT_EQ(server.requests_to("/drug/event.json").size(), 4u);
  EXPECT_EQ(profile["adverse_events"]["per_term_totals"][0]["term"], greek);
  EXPECT_EQ(profile["adverse_events"]["per_term_totals"][1], (Json{{"term", han}, {"total_reports", 0}}));
  const auto lines = tc.lines();
  EXPECT_EQ(lines.at(1),
            "  openFDA asked for 'TNF-alpha inhibitor' in place of '" + greek + "' (it takes plain ASCII)");
  EXPECT_EQ(lines.at(2), "  openFDA not asked for '" + han + "': it takes plain ASCII, and none is left");
}

// The rules for dates: the original approval prefers an ORIG entry with status AP, so 20010101
// beats the earlier 19990101, but falls back to an unapproved ORIG if there is no other. The
// latest submission has the highest date, and on a tie the first listed wins: SUPPL over LABELING
// at 20200101. A blank date does not win, and a date given as a number is ignored.
TEST(ParseApproval, SubmissionRulesAndDefaults) {
  struct Case {
    const char* name;
    const char* result;
    // A partial record: members left out here are not checked for that case. For the product lists
    // note the difference in handling: brand names keep order and repeats (B, A, B), while dosage
    // forms come out sorted and without duplicates (TABLET, CAPSULE becomes CAPSULE, TABLET).
    const char* expected;  // the members to compare
  } cases[] = {
      {"ORIG not approved still dates the original",
       R"({"application_number": "BLA125057", "submissions": [
            {"submission_type": "ORIG", "submission_status": "TA", "submission_status_date": "20030101"},
            {"submission_type": "SUPPL", "submission_status": "AP", "submission_status_date": "20100505"}]})",
       R"({"application_type_prefix": "BLA", "original_approval_date": "20030101", "latest_submission_type": "SUPPL",
           "url": "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm?event=overview.process&ApplNo=125057"})"},
      {"approved ORIG preferred over an earlier unapproved one; equal dates keep order",
       R"({"application_number": "ANDA078503", "submissions": [
            {"submission_type": "ORIG", "submission_status": "TA", "submission_status_date": "19990101"},
            {"submission_type": "ORIG", "submission_status": "AP", "submission_status_date": "20010101"},
            {"submission_type": "SUPPL", "submission_status": "AP", "submission_status_date": "20200101"},
            {"submission_type": "LABELING", "submission_status": "TA", "submission_status_date": "20200101"},
            {"submission_type": "ORIG", "submission_status": "AP", "submission_status_date": ""}]})",
       R"({"application_type_prefix": "ANDA", "original_approval_date": "20010101", "latest_submission_type": "SUPPL",
           "latest_submission_status": "AP", "latest_submission_date": "20200101",
           "url": "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm?event=overview.process&ApplNo=078503"})"},
      {"no application number", R"({"submissions": [{"submission_type": "SUPPL"}]})",
       R"({"application_number": "N/A", "application_type_prefix": null, "sponsor_name": "Unknown sponsor",
           "latest_submission_type": "N/A", "latest_submission_date": "N/A", "original_approval_date": "N/A",
           "url": "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm"})"},
      {"number without letters", R"({"application_number": "021234"})",
       R"({"application_type_prefix": null,
           "url": "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm?event=overview.process&ApplNo=021234"})"},
      {"no products and no openfda data", R"({"application_number": "NDA1"})",
       R"({"brand_names": [], "generic_names": [], "substance_names": [], "dosage_forms": [], "routes": [],
           "marketing_statuses": []})"},
      {"brand names from the products when openfda has none",
       R"({"openfda": {"brand_name": []}, "products": [
            {"brand_name": "B", "route": "ORAL", "dosage_form": "TABLET", "marketing_status": "Discontinued"},
            {"brand_name": "", "route": "ORAL", "dosage_form": "CAPSULE"},
            {"brand_name": "A", "route": "", "marketing_status": "Prescription"},
            {"brand_name": "B"}]})",
       R"({"brand_names": ["B", "A", "B"], "dosage_forms": ["CAPSULE", "TABLET"], "routes": ["ORAL"],
           "marketing_statuses": ["Discontinued", "Prescription"]})"},
      {"wrong types everywhere",
       R"({"application_number": 213051, "sponsor_name": ["X"], "openfda": ["brand_name"], "products": "TABLET",
           "submissions": {"submission_type": "ORIG"}})",
       R"({"application_number": "N/A", "application_type_prefix": null, "sponsor_name": "Unknown sponsor",
           "brand_names": [], "dosage_forms": [], "latest_submission_type": "N/A", "original_approval_date": "N/A"})"},
      {"lists holding non-texts and submissions holding junk",
       R"({"openfda": {"generic_name": ["A", 1, null, {"x": 1}]}, "products": [7, null, {"brand_name": 5}],
           "submissions": [3, {"submission_status_date": 20200101, "submission_type": "ORIG"}]})",
       R"({"generic_names": ["A"], "brand_names": [], "original_approval_date": "N/A"})"},
  };
  for (const auto& c : cases) {
    const Json record = to_json(_parse_approval(*parse_json(c.result)));
    // The record has the same 15 members whatever the input lacks. This catches a member added or
    // dropped, which the partial comparison below would not notice.
    ASSERT_EQ(record.size(), 15u) << c.name;
    Json expected = *parse_json(c.expected);
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_EQ(record[it.key()], it.value()) << c.name << ": " << it.key();
  }
  // Input that is not even an object gives a record with no number set. The "N/A" seen in the
  // cases above appears only once the record goes through to_json.
  EXPECT_FALSE(_parse_approval(Json(42)).application_number);
}

TEST(ParseRecallAndLabel, DefaultsAndCleaning) {
  // A real food recall is used because it has the same fields as a drug recall; its lack of
  // openfda data leaves the product lists empty.
  Json real = *parse_json(testing::fixture("openfda/food_enforcement_search_peanut_butter_limit3_schema_proxy.json"));
  // The distribution pattern keeps its run of four spaces, so recall texts pass through as they
  // came, unlike label texts, whose whitespace is collapsed.
  EXPECT_EQ(to_json(_parse_recall(real["results"][0])), *parse_json(R"({
      "recall_number": "F-2473-2016", "classification": "Class I", "status": "Terminated",
      "product_description": "1.5 oz PEANUT BUTTER COOKIES, 80/case",
      "reason_for_recall": "Savory Foods Inc. has initiated a voluntary recall due to the potential for contamination with Listeria monocytogenes.",
      "recall_initiation_date": "20160211", "voluntary_mandated": "Voluntary: Firm initiated",
      "distribution_pattern": "Domestic: Jackson, MI; Toledo, OH; Grand Rapids, MI; Urbana, OH; Hudsonville, MI; Columbus, OH; Lansdale, PA; and Charlton, MA.    No Foreign or DOD/VA",
      "product": {"brand_names": [], "application_numbers": [], "product_ndcs": []},
      "recalling_firm": "Savory Foods, Inc."})"));
  const Json recall_defaults = *parse_json(R"({
      "recall_number": "N/A", "classification": "Unclassified", "status": "Unknown", "product_description": "",
      "reason_for_recall": "Not specified", "recall_initiation_date": "N/A", "voluntary_mandated": "N/A",
      "distribution_pattern": "N/A", "product": {"brand_names": [], "application_numbers": [], "product_ndcs": []},
      "recalling_firm": ""})");
  EXPECT_EQ(to_json(_parse_recall(Json::object())), recall_defaults);
  // An array in place of the record, and fields holding a number or null, are treated just like
  // missing fields, so the caller gets the same defaults and no error.
  EXPECT_EQ(to_json(_parse_recall(Json::array({1, 2}))), recall_defaults);
  EXPECT_EQ(to_json(_parse_recall(*parse_json(R"({"reason_for_recall": 12, "status": null})"))), recall_defaults);

  Json tylenol = *parse_json(testing::fixture("openfda/label_search_tylenol_otc_no_boxed_warning_limit1.json"));
  EXPECT_EQ(to_json(_parse_label(tylenol["results"][0])), *parse_json(R"({
      "brand_names": ["TYLENOL Extra Strength"], "generic_names": ["ACETAMINOPHEN"], "route": "ORAL",
      "product_type": "HUMAN OTC DRUG", "has_boxed_warning": false, "boxed_warning_snippet": "",
      "indications_and_usage": "Uses temporarily relieves minor aches and pains due to: the common cold headache backache minor pain of arthritis toothache muscular aches premenstrual and menstrual cramps temporarily reduces fever",
      "effective_time": "20241107"})"));
  const Json label_defaults = *parse_json(R"({
      "brand_names": [], "generic_names": [], "route": "N/A", "product_type": "N/A", "has_boxed_warning": false,
      "boxed_warning_snippet": "", "indications_and_usage": "Not stated in label.", "effective_time": "N/A"})");
  EXPECT_EQ(to_json(_parse_label(Json::object())), label_defaults);
  EXPECT_EQ(to_json(_parse_label(Json("label"))), label_defaults);
  // Values that are present but useless also read as missing: text of whitespace only, an empty
  // warning list, an empty product_type list, and a route given as a bare string where a list is
  // expected.
  EXPECT_EQ(to_json(_parse_label(*parse_json(R"({"indications_and_usage": [" \n\t "], "boxed_warning": [],
                                          "openfda": {"route": "ORAL", "product_type": []}})"))),
            label_defaults);
  // Several routes are joined with a comma, only the first paragraph of the indications is used,
  // and its line break becomes a space. A warning list holding a non-text still counts as having a
  // boxed warning, though there is no text to show, so flag and snippet can disagree.
  const Label odd = _parse_label(*parse_json(R"({"openfda": {"route": ["ORAL", "TOPICAL"]}, "boxed_warning": [7],
                                          "indications_and_usage": ["First\nparagraph.", "Second."]})"));
  EXPECT_EQ(odd.route, "ORAL, TOPICAL");
  EXPECT_TRUE(odd.has_boxed_warning);
  EXPECT_EQ(odd.boxed_warning_snippet, "");
  EXPECT_EQ(odd.indications_and_usage, "First paragraph.");
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// Real FAERS searches (2023 with null members; 2015 without meta.terms, with an @epoch float) and
// real labels with a boxed warning, each served for its call of one human profile.
TEST(EnrichOpenFdaProfile, RealSearchesAndBoxedWarningLabels) {
  // The two bodies of a case are unrelated records put together for one run; the *_start members
  // hold just the opening words, as the full texts are long.
  struct Case {
    const char* event_body;
    long long total;
    const char* label_body;
    const char* brand;
    const char* boxed_start;
    const char* indications_start;
    const char* effective_time;
  } cases[] = {
      {"event_search_limit1_2023_duragesic_receiver_null_patientdeath_nulls.json", 16364554,
       "label_search_brand_generic_vyvanse_limit1_2015_boxed_warning.json", "Vyvanse",
       "WARNING: ABUSE AND DEPENDENCE CNS stimulants", "1 INDICATIONS AND USAGE VYVANSE", "20150401"},
      {"event_search_ndc_50242-051_seriousnessdeath_limit1_2015_at_epoch.json", 59744,
       "label_search_substance_alglucosidase_alfa_lumizyme_limit1_2016_boxed_warning.json", "Lumizyme",
       "WARNING: RISK OF ANAPHYLAXIS", "1 INDICATIONS AND USAGE LUMIZYME", "20150116"},
      {"event_search_ndc_65862-659_congenital_anomaly_limit1_2015.json", 5675,
       "label_search_substance_levothyroxine_synthroid_limit1_2016_boxed_warning_original_packager_ndc.json",
       "Synthroid", "Boxed Warning WARNING: Thyroid hormones", "INDICATIONS AND USAGE Levothyroxine", "20130925"},
  };
  for (const auto& c : cases) {
    // Adds the event file name to any failure inside the loop, since the checks below are the same
    // for all cases.
    SCOPED_TRACE(c.event_body);
    LoopbackServer server;
    testing::serve_human_openfda(server);
    const std::string event_body = c.event_body;
    // Only the call for the total gets the real search body. The two count calls expect a list of
    // counts, which a search answer does not contain, so they keep the usual answer.
    server.on("/drug/event.json", [event_body](const testing::RecordedRequest& request) {
      return request.param("count").empty() ? body(event_body) : testing::faers_answer(request);
    });
    server.on("/drug/label.json", body(c.label_body));
    TestContext tc(server.base());
    const Json profile = to_json(enrich_openfda_profile(*tc.ctx, {"semaglutide"}, 8, std::nullopt, std::nullopt));

    EXPECT_EQ(profile["adverse_events"]["total_reports"], c.total);
    EXPECT_EQ(profile["failed_queries"], Json::array());
    // Stops here if the label was not read, because the next line takes element 0.
    ASSERT_EQ(profile["labels"].size(), 1u);
    const Json& label = profile["labels"][0];
    EXPECT_EQ(label["brand_names"], Json::array({c.brand}));
    EXPECT_EQ(label["has_boxed_warning"], true);
    const std::string snippet = label["boxed_warning_snippet"].get<std::string>();
    EXPECT_EQ(snippet.rfind(c.boxed_start, 0), 0u) << snippet;
    // A boxed warning is kept longer than other label text but not without bound: 2000, as
    // measured by length_cp, is the ceiling.
    EXPECT_LE(length_cp(snippet), 2000u);
    EXPECT_EQ(label["indications_and_usage"].get<std::string>().rfind(c.indications_start, 0), 0u);
    EXPECT_EQ(label["effective_time"], c.effective_time);
    // The printed total has its digits grouped, as in "41,237" above, while the profile holds the
    // plain number, so the expected text goes through grouped first.
    EXPECT_NE(tc.printed().find("  FAERS: " + grouped(c.total) + " adverse event reports found"), std::string::npos)
        << tc.printed();
  }
}

}  // namespace
}  // namespace torvane
