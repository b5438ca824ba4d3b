/*
 * Checks how reimbursement records are built from NADAC price lookups and from matched approvals,
 * down to the exact JSON keys and note texts. A network test registers canned answers on a
 * loopback HTTP server, opens a TestContext on that server's base address and runs the lookup. It
 * then compares the result with the expected rows, and the requests the server recorded with the
 * expected queries. The lookup works in two steps, first the metastore listing to find the dataset
 * and then the datastore for rows, so both routes must be registered before the call. The
 * approval-based inferences need no server and run as tables of cases. Results pass through
 * to_json before most comparisons, which makes key names, nulls and number types part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "evidence/reimbursement.h"
#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::fixture;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::TestContext;
using Texts = std::vector<std::string>;

// Path of the dataset listing, the first request of a lookup. If it yields no usable dataset, no
// datastore query follows.
const std::string METASTORE = "/api/1/metastore/schemas/dataset/items";
// Shared by the tests that need a working listing. DATASTORE below holds an identifier taken from
// this fixture, so changing the newest yearly dataset in it means changing that path too.
const std::string LISTING = "nadac/metastore_listing_yearly_and_first_time_handwritten.json";
// The first distribution of the newest yearly dataset in the listing (the first-time-rates one is
// newer), addressed as DKAN does: dataset identifier, then the distribution's index.
const std::string DATASTORE = "/api/1/datastore/query/fbb83258-11c7-47f5-8b18-5f8e79f7e704/0";

// Compared as a whole string. The same note covers both "nothing matched" and "the lookup failed",
// so a reader of the record needs failed_queries to tell the two apart.
const std::string NO_ROWS_NOTE =
    "No NADAC pricing rows matched for this molecule -- either no comparable marketed, NDC-level product exists yet "
    "(expected for an early-stage/investigational asset), or the live lookup didn't succeed this run. Check the "
    "NADAC lookup tool directly below.";

// Returns the keys in the object's own iteration order. The expected lists are not alphabetical
// ("category" comes before "basis"), so comparing against them also pins the order in which fields
// are written.
Texts keys_of(const Json& object) {
  Texts keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

/// Rows per searched value: "%a%" gives 3 rows, "%b%" 4, "%c%" 5, anything else none.
void serve_nadac(LoopbackServer& server) {
  server.on(METASTORE, CannedResponse{200, fixture(LISTING)});
  // The answer depends on the value of the first condition. param gives the decoded text, so "%a%"
  // here is the term "a" between two LIKE wildcards, sent on the wire as %25a%25.
  server.on(DATASTORE, [](const RecordedRequest& request) {
    const std::string value = request.param("conditions[0][value]");
    if (value == "%a%") return CannedResponse{200, fixture("nadac/datastore_rows_3_handwritten.json")};
    if (value == "%b%") return CannedResponse{200, fixture("nadac/datastore_rows_4_handwritten.json")};
    if (value == "%c%") return CannedResponse{200, fixture("nadac/datastore_rows_5_handwritten.json")};
    // An unknown term gets a well-formed empty result with status 200, so it tests "no rows"
    // rather than a failed query.
    return CannedResponse{200, "{\"results\": [], \"count\": 0}"};
  });
}

// Each record as a profile writes it, so the written keys stay checked.
Json written(const std::vector<PricingRow>& rows) {
  // Sets one field of a default record, runs the whole record through to_json and hands back just
  // that part. The overloads below do the same for the other field types, so a test can wrap
  // whatever a function returned in the same call.
  ReimbursementRecord record;
  record.pricing = rows;
  return to_json(record)["pricing"];
}

Json written(const std::vector<ProductPrice>& prices) {
  ReimbursementRecord record;
  record.product_prices = prices;
  return to_json(record)["product_prices"];
}

Json written(const BenefitCategory& category) {
  ReimbursementRecord record;
  record.benefit_category = category;
  return to_json(record)["benefit_category"];
}

Json written(const IraWindow& window) {
  ReimbursementRecord record;
  record.ira_negotiation_window = window;
  return to_json(record)["ira_negotiation_window"];
}

Json written(const CompetitiveLandscape& landscape) {
  ReimbursementRecord record;
  record.competitive_landscape = landscape;
  return to_json(record)["competitive_landscape"];
}

// The LIKE patterns in the order the server holds them. Tests use this to see which terms were
// asked, in what sequence, and where the loop stopped.
Texts searched(const LoopbackServer& server) {
  Texts values;
  for (const auto& r : server.requests_to(DATASTORE)) values.push_back(r.param("conditions[0][value]"));
  return values;
}

// One term from listing to rows, with each request checked in its raw form.
TEST(NadacPricing, PicksTheNewestYearlyDatasetAndSendsTheExactQuery) {
  LoopbackServer server;
  serve_nadac(server);
  TestContext tc(server.base());
  const Json rows = written(query_nadac_pricing(*tc.ctx, {"a"}));

  auto listing = server.requests_to(METASTORE);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].raw_query, "");
  auto queries = server.requests_to(DATASTORE);
  ASSERT_EQ(queries.size(), 1u);
  // The raw string is compared, so parameter order and escaping both count: brackets become %5B
  // and %5D, and the wildcard percent signs around the term become %25.
  EXPECT_EQ(queries[0].raw_query,
            "conditions%5B0%5D%5Bproperty%5D=ndc_description&conditions%5B0%5D%5Bvalue%5D=%25a%25"
            "&conditions%5B0%5D%5Boperator%5D=LIKE&limit=5");
  // One listing request plus one datastore query. A retry or an extra lookup would raise this
  // count.
  EXPECT_EQ(server.requests().size(), 2u);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Json{{"ndc_description", "EXAMPLINIB 100 MG TABLET"},
                           {"nadac_per_unit", "212.45810"},
                           {"pricing_unit", "EA"},
                           {"effective_date", "2026-03-18"},
                           {"pharmacy_type", "C/I"}}));
  EXPECT_EQ(rows[2]["pharmacy_type"], "N/A");
  // A successful lookup logs nothing, and the fake sleeper recorded no waits.
  EXPECT_TRUE(tc.lines().empty());
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// The limit of five rows applies to the whole call, not to each term. In the first case "a" gives
// 3 rows, "b" offers 4 and just 2 of them are kept, and "c" is not asked because the list is full.
// A term without rows does not end the loop, and double quotes are stripped from a term before the
// pattern is built.
TEST(NadacPricing, RowLimitSpansTerms) {
  struct Case {
    const char* name;
    Texts terms;
    Texts searched;
    Texts descriptions;
  } cases[] = {
      {"3 then 4 gives 5",
       {"a", "b", "c"},
       {"%a%", "%b%"},
       {"EXAMPLINIB 100 MG TABLET", "EXAMPLINIB 150 MG TABLET", "EXAMPLINIB 50 MG/ML ORAL SUSP",
        "SAMPLIN 10 MG CAPSULE", "SAMPLIN 20 MG CAPSULE"}},
      {"5 at once ends the loop",
       {"c", "a", "b"},
       {"%c%"},
       {"METFORMIN HCL 500 MG TABLET", "METFORMIN HCL 850 MG TABLET", "METFORMIN HCL 1,000 MG TABLET",
        "METFORMIN HCL ER 500 MG TABLET", "METFORMIN HCL ER 750 MG TABLET"}},
      {"terms without rows go on",
       {"zzz", "a"},
       {"%zzz%", "%a%"},
       {"EXAMPLINIB 100 MG TABLET", "EXAMPLINIB 150 MG TABLET", "EXAMPLINIB 50 MG/ML ORAL SUSP"}},
      {"double quotes removed",
       {"\"a\""},
       {"%a%"},
       {"EXAMPLINIB 100 MG TABLET", "EXAMPLINIB 150 MG TABLET", "EXAMPLINIB 50 MG/ML ORAL SUSP"}},
      {"no terms", {}, {}, {}},
  };
  for (const auto& c : cases) {
    // A fresh server for each case keeps the recorded requests of one case out of the next.
    LoopbackServer server;
    serve_nadac(server);
    TestContext tc(server.base());
    const Json rows = written(query_nadac_pricing(*tc.ctx, c.terms));
    Texts descriptions;
    for (const auto& row : rows) descriptions.push_back(row["ndc_description"]);
    EXPECT_EQ(descriptions, c.descriptions) << c.name;
    EXPECT_EQ(searched(server), c.searched) << c.name;
    // The limit sent stays 5 even when fewer rows are still needed. After 3 rows from "a", the
    // query for "b" asks for 5 again and the surplus is dropped on this side.
    for (const auto& r : server.requests_to(DATASTORE)) EXPECT_EQ(r.param("limit"), "5") << c.name;
  }
}

// Three outcomes are told apart here. A failed request or an unreadable body logs its cause, and a
// readable listing without a matching dataset logs the "No NADAC dataset" line. A matching dataset
// that lacks a usable distribution list or a text identifier gives no rows and no line at all.
TEST(NadacPricing, ListingProblemsGiveNoRowsAndOneLine) {
  // The message names the host being queried, which is the loopback address in these tests.
  const std::string not_found = "  [No NADAC dataset found in the current 127.0.0.1 metastore listing]";
  struct Case {
    const char* name;
    CannedResponse listing;
    std::string line;  // exact, or a beginning when it ends in ": "
  } cases[] = {
      {"server error", CannedResponse{500, "{\"message\": \"boom\"}"}, "  [NADAC dataset lookup failed: 500 "},
      {"not JSON", CannedResponse{200, "<html></html>", "text/html"}, "  [NADAC dataset lookup failed: "},
      {"random bytes", CannedResponse{200, std::string("\xff\x00\x81\x7f", 4)}, "  [NADAC dataset lookup failed: "},
      {"an object, not a list",
       CannedResponse{200, fixture("nadac/metastore_dataset_item_show_reference_ids_mdrp_not_nadac.json")}, not_found},
      {"only first-time rates",
       CannedResponse{
           200, R"([{"title": "NADAC First Time Rates", "modified": "2026", "distribution": [{"identifier": "x"}]}])"},
       not_found},
      {"entries not objects", CannedResponse{200, R"(["NADAC 2026", 3, null, ["NADAC"]])"}, not_found},
      {"empty list", CannedResponse{200, "[]"}, not_found},
      {"no distribution", CannedResponse{200, R"([{"title": "NADAC 2026", "identifier": "d", "distribution": []}])"},
       ""},
      {"distribution not a list",
       CannedResponse{200, R"([{"title": "NADAC 2026", "identifier": "d", "distribution": {"title": "x"}}])"}, ""},
      {"dataset without identifier",
       CannedResponse{200, R"([{"title": "NADAC 2026", "distribution": [{"title": "x"}]}])"}, ""},
      {"identifier not text",
       CannedResponse{200, R"([{"title": "NADAC 2026", "identifier": 7, "distribution": [{"title": "x"}]}])"}, ""},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.on(METASTORE, c.listing);
    TestContext tc(server.base());
    // Two terms are passed on purpose: together with the single request expected below, this shows
    // that a bad listing ends the whole call instead of being fetched again for the second term.
    EXPECT_TRUE(query_nadac_pricing(*tc.ctx, {"a", "b"}).empty()) << c.name;
    EXPECT_EQ(server.requests().size(), 1u) << c.name;  // no datastore query
    auto lines = tc.lines();
    // An empty expectation means silence. The continue also keeps back() further down from being
    // called on an empty string, which would be undefined.
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    // Fatal on purpose, since lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    // The last character of the expectation picks the comparison. A closing bracket means the full
    // line is given. Otherwise it is a beginning, such as "failed: 500 ", because the rest varies
    // with the server's address or with the parser's message.
    if (c.line.back() == ']') {
      EXPECT_EQ(lines[0], c.line) << c.name;
    } else {
      // rfind with start position 0 can match at the beginning of the string alone, so a result of
      // 0 means "starts with". The same idiom is used for the other log lines in these tests.
      EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.name << ": " << lines[0];
      EXPECT_EQ(lines[0].back(), ']') << c.name;
    }
  }
}

// Four datasets all count as NADAC, since the title match ignores case. "first" and "second" share
// the newest date, 2026-01-07, and the one listed earlier wins. The undated entry does not beat a
// dated one, and "old" loses on its 2024 date.
TEST(NadacPricing, NewestModifiedWinsAndTiesKeepListingOrder) {
  LoopbackServer server;
  server.on(METASTORE, CannedResponse{200, R"([
    {"title": "NADAC 2024", "identifier": "old", "modified": "2024-12-30", "distribution": [{"title": "a"}]},
    {"title": "nadac (lower case) 2026", "identifier": "first", "modified": "2026-01-07", "distribution": [{"title": "b"}]},
    {"title": "NADAC no date", "identifier": "undated", "distribution": [{"title": "c"}]},
    {"title": "NADAC 2026 copy", "identifier": "second", "modified": "2026-01-07", "distribution": [{"title": "d"}]}
  ])"});
  TestContext tc(server.base());
  // The result is the identifier of the dataset, not of the distribution inside it. The
  // distributions here have none, and the lookup still succeeds.
  EXPECT_EQ(_find_current_nadac_distribution(*tc.ctx), std::optional<std::string>("first"));
}

// The identifier comes from the listing and ends up in the path of the next request, so its
// special characters have to be escaped. Left as they are, "../" could climb out of the query path
// and "?z" would begin the query string early.
TEST(NadacPricing, AnIdentifierCannotReshapeTheRequestPath) {
  LoopbackServer server;
  // An empty object is enough as a distribution: the address needs the dataset identifier and an
  // index, nothing from inside the entry.
  server.on(METASTORE,
            CannedResponse{200, R"([{"title": "NADAC 2026", "identifier": "../x/y?z", "distribution": [{}]}])"});
  TestContext tc(server.base());
  query_nadac_pricing(*tc.ctx, {"a"});
  auto seen = server.requests();
  // The second request shows that the odd identifier was used rather than refused.
  ASSERT_EQ(seen.size(), 2u);
  // Kept as one path segment: the query string is still ours alone.
  EXPECT_EQ(seen[1].raw_query,
            "conditions%5B0%5D%5Bproperty%5D=ndc_description&conditions%5B0%5D%5Bvalue%5D=%25a%25"
            "&conditions%5B0%5D%5Boperator%5D=LIKE&limit=5");
  // Just the fixed prefix is checked, so the exact escaped spelling of the identifier is left
  // open.
  EXPECT_EQ(seen[1].path.rfind("/api/1/datastore/query/", 0), 0u) << seen[1].path;
}

// Five terms, four of them bad in different ways, and the last one must still deliver its 3 rows.
// An error status and a body that is not JSON count as failures and log a line. Valid JSON of the
// wrong shape counts as an answer without rows and logs nothing.
TEST(NadacPricing, AFailingTermIsSkippedAndTheNextOneAsked) {
  LoopbackServer server;
  server.on(METASTORE, CannedResponse{200, fixture(LISTING)});
  server.on(DATASTORE, [](const RecordedRequest& request) {
    const std::string value = request.param("conditions[0][value]");
    if (value == "%bad%") return CannedResponse{500, "{}"};
    if (value == "%junk%") return CannedResponse{200, "not json"};
    // A proper results list whose entries are not objects: each has to be passed over without
    // giving up on the term or the call.
    if (value == "%odd%") return CannedResponse{200, R"({"results": ["row", 7, null]})"};
    if (value == "%list%") return CannedResponse{200, "[]"};
    return CannedResponse{200, fixture("nadac/datastore_rows_3_handwritten.json")};
  });
  TestContext tc(server.base());
  const Json rows = written(query_nadac_pricing(*tc.ctx, {"bad", "junk", "odd", "list", "a"}));
  EXPECT_EQ(rows.size(), 3u);
  auto lines = tc.lines();
  // One line each for "bad" and "junk", in the order asked. "odd" and "list" add none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0].rfind("  [NADAC pricing lookup for 'bad' failed, skipping: 500 Internal Server Error for url: ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("  [NADAC pricing lookup for 'junk' failed, skipping: ", 0), 0u) << lines[1];
}

TEST(NadacPricing, NoAnswerFromThePortal) {
  // Nothing listens on this port, so the connection itself fails and there is no HTTP status to
  // report. The line must still begin like the other listing failures.
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  EXPECT_TRUE(query_nadac_pricing(*tc.ctx, {"a"}).empty());
  ASSERT_EQ(tc.lines().size(), 1u);
  EXPECT_EQ(tc.lines()[0].rfind("  [NADAC dataset lookup failed: could not connect", 0), 0u);
}

// One product's rows as the datastore answers them; `price` empty leaves the value out.
std::string nadac_rows(const std::vector<std::array<std::string, 3>>& rows, bool with_count = true) {
  Json results = Json::array();
  for (const auto& [description, price, as_of] : rows) {
    // The effective date is the same in each row, so it cannot be what decides the newest week.
    // That leaves as_of_date, which the caller varies.
    Json row{{"ndc_description", description}, {"pricing_unit", "EA"}, {"effective_date", "2026-01-07"}};
    // The marker "#" writes the price as the JSON number 4.5 instead of text, to cover a datastore
    // that answers with numbers.
    if (!price.empty()) row["nadac_per_unit"] = price == "#" ? Json(4.5) : Json(price);
    // An empty date leaves the key out altogether, as opposed to writing an empty string.
    if (!as_of.empty()) row["as_of_date"] = as_of;
    results.push_back(row);
  }
  Json body{{"results", results}};
  // Without a count the lookup reports its row total as null, even though the results list has
  // entries.
  if (with_count) body["count"] = results.size();
  return body.dump();
}

// For each product the rows of the newest file date are found first, and the cheapest among those
// wins. With the dates 12/31/2025, 01/07/2026 and 11/30/2025, a text comparison would pick the
// December row. Compared as dates, January is newest, so 7.00 is chosen although the November row
// costs 1.00. When no row has a file date, all of them compete and 0.75 beats 2.50.
TEST(NadacProducts, EachProductGetsItsCheapestRowOfTheNewestWeek) {
  struct Case {
    const char* name;
    CannedResponse answer;
    // "no_row" means the datastore answered but offered no usable price, which includes a missing,
    // non-numeric or negative one. "failed" means there was no readable answer.
    std::string status;
    std::string description;  // of the chosen row
    // A Json value because the price keeps the type it arrived in: the text "7.00" stays text and
    // the number 4.5 stays a number.
    Json price;
    // The total as the datastore's count field states it, not the number of rows received. Two
    // rows without a count give null, and so does a count sent as the text "3".
    Json rows;
  } cases[] = {
      {"an older, cheaper week loses", CannedResponse{200, fixture("nadac/datastore_product_weeks_handwritten.json")},
       "priced", "OZEMPIC 2 MG/3 ML PEN", "318.62170", 156},
      {"month-first dates compared as dates",
       CannedResponse{200, nadac_rows({{"X 1 MG", "9.00", "12/31/2025"},
                                       {"X 2 MG", "7.00", "01/07/2026"},
                                       {"X 3 MG", "1.00", "11/30/2025"}})},
       "priced", "X 2 MG", "7.00", 3},
      {"no file dates: the cheapest of all",
       CannedResponse{200, nadac_rows({{"X 1 MG", "2.50", ""}, {"X 2 MG", "0.75", ""}}, false)}, "priced", "X 2 MG",
       "0.75", nullptr},
      {"a number, not text", CannedResponse{200, nadac_rows({{"X 1 MG", "#", "2026-01-07"}})}, "priced", "X 1 MG", 4.5,
       1},
      {"rows without a usable price",
       CannedResponse{
           200,
           nadac_rows({{"X 1 MG", "", "2026-01-07"}, {"X 2 MG", "N/A", "2026-01-07"}, {"X 3 MG", "-1", "2026-01-07"}})},
       "no_row", "", nullptr, 3},
      {"no rows", CannedResponse{200, R"({"results": [], "count": 0})"}, "no_row", "", nullptr, 0},
      {"rows not objects", CannedResponse{200, R"({"results": [1, "x", null], "count": "3"})"}, "no_row", "", nullptr,
       nullptr},
      {"server error", CannedResponse{500, "{}"}, "failed", "", nullptr, nullptr},
      {"not JSON", CannedResponse{200, "<html>", "text/html"}, "failed", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.on(METASTORE, CannedResponse{200, fixture(LISTING)});
    server.on(DATASTORE, c.answer);
    TestContext tc(server.base());
    bool failed = false;
    // The third argument is an out flag that must be raised for a failed query but not for a
    // product that merely has no row.
    const Json priced = written(price_products(*tc.ctx, {"OZEMPIC"}, &failed));
    // Even a failed or unpriced product keeps its entry, so the result has one element per name
    // asked.
    ASSERT_EQ(priced.size(), 1u) << c.name;
    EXPECT_EQ(priced[0]["product"], "OZEMPIC") << c.name;
    EXPECT_EQ(priced[0]["status"], c.status) << c.name;
    EXPECT_EQ(priced[0]["rows"], c.rows) << c.name;
    EXPECT_EQ(failed, c.status == "failed") << c.name;
    if (c.description.empty()) {
      EXPECT_TRUE(priced[0]["row"].is_null()) << c.name;
    } else {
      EXPECT_EQ(priced[0]["row"]["ndc_description"], c.description) << c.name;
      EXPECT_EQ(priced[0]["row"]["nadac_per_unit"], c.price) << c.name;
    }
    auto asked = server.requests_to(DATASTORE);
    ASSERT_EQ(asked.size(), 1u) << c.name;
    EXPECT_EQ(asked[0].param("conditions[0][value]"), "%OZEMPIC%") << c.name;
    // Newest file dates are requested first because the limit cuts the answer off, and it is the
    // newest week that decides the price.
    EXPECT_EQ(asked[0].param("sorts[0][property]"), "as_of_date") << c.name;
    EXPECT_EQ(asked[0].param("sorts[0][order]"), "desc") << c.name;
    // Compared with the constant itself, so the limit can be changed in one place without touching
    // this test.
    EXPECT_EQ(asked[0].param("limit"), std::to_string(NADAC_PRODUCT_ROWS)) << c.name;
  }
}

// The old lookup filled five rows from the first terms and never asked for the later products.
TEST(NadacProducts, EveryInnovatorProductIsAskedByNameAndTheUnpricedAreKept) {
  // The first half runs the whole enrichment on approvals with mixed names and outcomes. The
  // second half tests the ceiling on how many products are asked in one call.
  LoopbackServer server;
  server.on(METASTORE, CannedResponse{200, fixture(LISTING)});
  server.on(DATASTORE, [](const RecordedRequest& request) {
    const std::string value = request.param("conditions[0][value]");
    if (value == "%OZEMPIC%") return CannedResponse{200, fixture("nadac/datastore_product_weeks_handwritten.json")};
    if (value == "%RYBELSUS%") return CannedResponse{200, nadac_rows({{"RYBELSUS 7 MG TABLET", "33.1", "2026-03-25"}})};
    // A failure in the middle of the list: BROKEN must be marked as failed while RYBELSUS after it
    // is still asked and priced.
    if (value == "%BROKEN%") return CannedResponse{503, "{}"};
    return CannedResponse{200, R"({"results": [], "count": 0})"};
  });
  TestContext tc(server.base());
  auto product = [](Texts brands, Texts generics) {
    Approval approval;
    approval.brand_names = brands;
    approval.generic_names = generics;
    approval.application_type_prefix = "NDA";
    return approval;
  };
  // Six approvals shrink to four products. The brand name is preferred, so SEMAGLUTIDE does not
  // appear. "Ozempic" repeats OZEMPIC when case is ignored, BROKEN comes from the generic name
  // because that approval has no brand, and the blank name is dropped.
  const std::vector<Approval> approvals = {product({"OZEMPIC"}, {"SEMAGLUTIDE"}),
                                           product({"WEGOVY"}, {"SEMAGLUTIDE"}),
                                           product({"Ozempic"}, {}),
                                           product({}, {"BROKEN"}),
                                           product({"RYBELSUS"}, {}),
                                           product({" "}, {})};
  EXPECT_EQ(innovator_products(approvals), (Texts{"OZEMPIC", "WEGOVY", "BROKEN", "RYBELSUS"}));
  ClassExpansion expansion;
  expansion.candidate_products = {"semaglutide"};
  const Json record = to_json(enrich_cms_reimbursement(*tc.ctx, {"semaglutide"}, approvals, "peptide", expansion));
  Texts statuses, described;
  for (const auto& entry : record["product_prices"])
    statuses.push_back(entry["product"].get<std::string>() + ":" + entry["status"].get<std::string>());
  for (const auto& row : record["pricing"]) described.push_back(row["ndc_description"]);
  // Product and status are joined so that one comparison checks both, along with the order, which
  // follows the approvals.
  EXPECT_EQ(statuses, (Texts{"OZEMPIC:priced", "WEGOVY:no_row", "BROKEN:failed", "RYBELSUS:priced"}));
  // The pricing list holds rows just for the products that were priced. The other two remain
  // visible in product_prices alone.
  EXPECT_EQ(described, (Texts{"OZEMPIC 2 MG/3 ML PEN", "RYBELSUS 7 MG TABLET"}));
  EXPECT_EQ(searched(server), (Texts{"%OZEMPIC%", "%WEGOVY%", "%BROKEN%", "%RYBELSUS%"}));
  // The entry is the query path without the dataset identifier.
  EXPECT_EQ(record["failed_queries"], Json::array({"/api/1/datastore/query/"}));
  // The no-rows note stays null as soon as some product has a price, even though one query failed
  // and another product had no row.
  EXPECT_TRUE(record["note"].is_null());

  // Past the ceiling a product is named as not looked up, and not asked.
  LoopbackServer many;
  many.on(METASTORE, CannedResponse{200, fixture(LISTING)});
  many.on(DATASTORE, CannedResponse{200, R"({"results": [], "count": 0})"});
  TestContext tc2(many.base());
  Texts names;
  // The <= is deliberate: it makes one name more than the ceiling, so exactly the last one falls
  // past it.
  for (int i = 0; i <= NADAC_PRODUCT_CEILING; ++i) names.push_back("P" + std::to_string(i));
  // The failed flag is left out here, so the function has to work without it.
  const Json priced = written(price_products(*tc2.ctx, names));
  ASSERT_EQ(priced.size(), names.size());
  EXPECT_EQ(many.requests_to(DATASTORE).size(), static_cast<size_t>(NADAC_PRODUCT_CEILING));
  EXPECT_EQ(priced.back()["status"], "not_looked_up");
  // The last index still below the ceiling was asked and got a real "no_row", which pins the
  // boundary from both sides.
  EXPECT_EQ(priced[NADAC_PRODUCT_CEILING - 1]["status"], "no_row");
}

// "N/A" stands for a date the application did not give.
Approval approval(Texts routes, const std::string& prefix, const std::string& date,
                  const std::string& sponsor = "Acme") {
  Approval record;
  record.routes = routes;
  if (date != "N/A") record.original_approval_date = date;
  record.sponsor_name = sponsor;
  // An empty prefix leaves the field unset, so the approval points to neither the NDA nor the BLA
  // track.
  if (!prefix.empty()) record.application_type_prefix = prefix;
  return record;
}

using Approvals = std::vector<Approval>;

// The routes of all approvals are merged before any rule applies. Oral alone gives Part D and
// intravenous alone gives Part B. Subcutaneous or intramuscular makes the result ambiguous
// whatever else is present, and everything left over is "Mixed", even a single route such as
// TOPICAL. An empty route name counts as no data.
TEST(BenefitCategory, FromTheUnionOfRoutes) {
  struct Case {
    const char* name;
    Approvals approvals;
    std::string category;
    std::string basis_part;
  } cases[] = {
      {"no approvals", {}, "Not determinable", "No approved comparable products"},
      {"no routes",
       {approval({}, "NDA", "N/A"), approval({""}, "NDA", "N/A")},
       "Not determinable",
       "no route-of-administration data"},
      {"oral only", Approvals{approval({"ORAL"}, "NDA", "N/A"), approval({"ORAL"}, "ANDA", "N/A")}, "Part D (likely)",
       "All comparable approved products are oral"},
      {"intravenous only", Approvals{approval({"INTRAVENOUS"}, "BLA", "N/A")}, "Part B (likely)",
       "All comparable approved products are intravenous"},
      {"oral and intravenous across approvals",
       Approvals{approval({"ORAL"}, "NDA", "N/A"), approval({"INTRAVENOUS"}, "NDA", "N/A")},
       "Mixed across comparable products",
       "Comparable products span multiple administration routes (INTRAVENOUS, ORAL)."},
      {"intravenous and subcutaneous", Approvals{approval({"INTRAVENOUS", "SUBCUTANEOUS"}, "BLA", "N/A")},
       "Ambiguous -- Part B or Part D", "use an injectable route (SUBCUTANEOUS) that can go either way"},
      // Only the routes that make the rule match are named: a class with tablets is not "injectable (ORAL, ...)".
      {"tablets beside a subcutaneous pen",
       Approvals{approval({"ORAL"}, "NDA", "N/A"), approval({"SUBCUTANEOUS"}, "NDA", "N/A")},
       "Ambiguous -- Part B or Part D", "Comparable products use an injectable route (SUBCUTANEOUS) that"},
      {"subcutaneous and intramuscular",
       Approvals{approval({"SUBCUTANEOUS", "ORAL"}, "NDA", "N/A"), approval({"INTRAMUSCULAR"}, "BLA", "N/A")},
       "Ambiguous -- Part B or Part D", "injectable route (INTRAMUSCULAR, SUBCUTANEOUS) that"},
      {"intramuscular alone", Approvals{approval({"INTRAMUSCULAR"}, "BLA", "N/A")}, "Ambiguous -- Part B or Part D",
       "(INTRAMUSCULAR)"},
      {"topical alone", Approvals{approval({"TOPICAL"}, "NDA", "N/A")}, "Mixed across comparable products",
       "(TOPICAL)"},
      {"route names compared exactly", Approvals{approval({"oral"}, "NDA", "N/A")}, "Mixed across comparable products",
       "(oral)"},
  };
  for (const auto& c : cases) {
    const Json result = written(infer_benefit_category(c.approvals));
    EXPECT_EQ(keys_of(result), (Texts{"category", "basis"})) << c.name;
    EXPECT_EQ(result["category"], c.category) << c.name;
    // Only a part of the basis text is compared. Routes inside the parentheses come out sorted,
    // not in input order: ORAL then INTRAVENOUS is written as (INTRAVENOUS, ORAL).
    EXPECT_NE(result["basis"].get<std::string>().find(c.basis_part), std::string::npos)
        << c.name << ": " << result["basis"];
  }
}

// The track comes from the application types, BLA before NDA, and overrides the entity type: an
// asset passed as small_molecule with a BLA match gets 11 years. Without either type the entity
// type decides. The earliest date is taken over all approvals, ANDA included, so 19990101 beats
// 20100601 and the year is 1999 + 7 = 2006.
TEST(NegotiationWindow, TrackYearsAndNote) {
  // Shared ending of the notes that give an estimate. It starts with the full stop, so it fits
  // both after "around 2030" and after "original approval" when no year could be worked out.
  const std::string tail =
      ". Eligibility also requires separately ranking among Medicare's highest total-spend, single-source drugs "
      "with no generic/biosimilar competition at that time -- this estimate covers only the timing piece, not that "
      "separate spend/competition test.";
  // Shared ending when no estimate is possible. It begins with the parenthesis that closes the
  // reason opened in each case's own text.
  const std::string not_estimable_tail =
      "). This also only matters if the drug is later ranked among Medicare's highest total-spend, single-source "
      "drugs with no generic/biosimilar competition -- timing alone doesn't make a drug negotiation-eligible.";
  struct Case {
    const char* name;
    Approvals approvals;
    std::string entity_type;
    std::string track;
    // Null when the track itself is open, as for a peptide with nothing but ANDA approvals. In
    // that case no year is estimated even though a date is known.
    Json years;
    // The date is passed on as the text it came in, including one like "19X10101" that cannot be
    // read.
    Json earliest;
    // Approval year plus the years of the track, for example 2019 + 11 = 2030. With an unreadable
    // year this is null, and the note then leaves out the "around" part but keeps its "Approximate
    // only" wording.
    Json year;
    std::string note;
  } cases[] = {
      {"BLA beats NDA", Approvals{approval({}, "NDA", "20200101"), approval({}, "BLA", "20190315")}, "small_molecule",
       "biologic (BLA)", 11, "20190315", 2030,
       "Approximate only (based on a matched approval's BLA application number): if this asset follows the "
       "biologic (BLA) track, it would become negotiation-ELIGIBLE (not negotiated) roughly 11 years after "
       "original approval -- around 2030" +
           tail},
      {"NDA", Approvals{approval({}, "NDA", "20100601"), approval({}, "ANDA", "19990101")}, "peptide",
       "small molecule (NDA)", 7, "19990101", 2006,
       "Approximate only (based on a matched approval's NDA application number): if this asset follows the small "
       "molecule (NDA) track, it would become negotiation-ELIGIBLE (not negotiated) roughly 7 years after original "
       "approval -- around 2006" +
           tail},
      {"peptide with only ANDA approvals", Approvals{approval({}, "ANDA", "20150101")}, "peptide",
       "peptide -- approval pathway not yet confirmed", nullptr, "20150101", nullptr,
       "IRA negotiation-eligibility timing not estimable yet (no matched approval found yet to confirm NDA vs. BLA "
       "pathway; a peptide of 40 amino acids or fewer is a drug (NDA, the 7-year track) however it is made, a "
       "longer chain a biologic (BLA, the 11-year track), and the amino-acid count is not known here" +
           not_estimable_tail},
      {"small molecule without approvals",
       {},
       "small_molecule",
       "Small molecule (assumed small-molecule/NDA track)",
       7,
       nullptr,
       nullptr,
       "IRA negotiation-eligibility timing not estimable yet (no matched approval found yet -- assumed from entity "
       "type, not confirmed via an actual application number and no original approval date found" +
           not_estimable_tail},
      {"gene therapy with an ANDA date", Approvals{approval({}, "ANDA", "20120505")}, "biologic_gene_cell_therapy",
       "biologic / gene & cell therapy (assumed BLA track)", 11, "20120505", 2023,
       "Approximate only (no matched approval found yet -- assumed from entity type; gene/cell therapies are "
       "approved via BLA, the 11-year track, not the 7-year small-molecule track): if this asset follows the "
       "biologic / gene & cell therapy (assumed BLA track), it would become negotiation-ELIGIBLE (not "
       "negotiated) roughly 11 years after original approval -- around 2023" +
           tail},
      {"small molecule with an ANDA date: the word track once", Approvals{approval({}, "ANDA", "20120505")},
       "small_molecule", "Small molecule (assumed small-molecule/NDA track)", 7, "20120505", 2019,
       "Approximate only (no matched approval found yet -- assumed from entity type, not confirmed via an actual "
       "application number): if this asset follows the Small molecule (assumed small-molecule/NDA track), it would "
       "become negotiation-ELIGIBLE (not negotiated) roughly 7 years after original approval -- around 2019" +
           tail},
      {"natural product label", Approvals{approval({}, "", "N/A")}, "natural_product",
       "Natural product (assumed small-molecule/NDA track)", 7, nullptr, nullptr,
       "IRA negotiation-eligibility timing not estimable yet (no matched approval found yet -- assumed from entity "
       "type, not confirmed via an actual application number and no original approval date found" +
           not_estimable_tail},
      {"unparseable year", Approvals{approval({}, "NDA", "19X10101")}, "small_molecule", "small molecule (NDA)", 7,
       "19X10101", nullptr,
       "Approximate only (based on a matched approval's NDA application number): if this asset follows the small "
       "molecule (NDA) track, it would become negotiation-ELIGIBLE (not negotiated) roughly 7 years after original "
       "approval" +
           tail},
  };
  for (const auto& c : cases) {
    const Json window = written(estimate_ira_negotiation_window(c.approvals, c.entity_type));
    // Keys are compared for every case, so a value that is unknown has to be written as null and
    // not left out.
    EXPECT_EQ(keys_of(window),
              (Texts{"track", "years_after_approval", "earliest_approval_date", "eligible_year_estimate", "note"}))
        << c.name;
    EXPECT_EQ(window["track"], c.track) << c.name;
    EXPECT_EQ(window["years_after_approval"], c.years) << c.name;
    EXPECT_EQ(window["earliest_approval_date"], c.earliest) << c.name;
    EXPECT_EQ(window["eligible_year_estimate"], c.year) << c.name;
    EXPECT_EQ(window["note"], c.note) << c.name;
  }
}

// The signal follows the number of approval records found: none is low, two is some competition,
// four is crowded. Without candidate products nothing is assessed, and the counts stay at 0 even
// though an approval was passed in.
TEST(CompetitiveLandscape, CountsAndSignal) {
  ClassExpansion six;
  six.candidate_products = {"p1", "p2", "p3", "p4", "p5", "p6"};
  struct Case {
    const char* name;
    ClassExpansion expansion;
    Approvals approvals;
    // Sponsors are counted once by name, and "Unknown sponsor" is not counted: three Acme records
    // and an unknown one give 4 found but 1 sponsor.
    int considered, found, sponsors;
    std::string signal;
  } cases[] = {
      {"no candidates", {}, {approval({}, "NDA", "N/A")}, 0, 0, 0, "Not assessed"},
      {"no approvals",
       six,
       {},
       6,
       0,
       0,
       "Low apparent crowding (no approvals found among the AI-suggested comparable products in this run)"},
      {"two approvals",
       six,
       {approval({}, "NDA", "N/A", "A"), approval({}, "NDA", "N/A", "B")},
       6,
       2,
       2,
       "Some competition -- a small number of comparable approved products found"},
      {"one sponsor and an unknown one",
       six,
       {approval({}, "NDA", "N/A", "Acme"), approval({}, "NDA", "N/A", "Acme"), approval({}, "NDA", "N/A", "Acme"),
        approval({}, "NDA", "N/A", "Unknown sponsor")},
       6,
       4,
       1,
       "Crowded class -- several comparable approved products found; formulary tier placement and step-therapy "
       "requirements are more likely for a new entrant"},
  };
  for (const auto& c : cases) {
    const Json landscape = written(assess_competitive_landscape(c.expansion, c.approvals));
    EXPECT_EQ(keys_of(landscape), (Texts{"comparable_products_considered", "comparable_products_with_approvals_found",
                                         "distinct_sponsors_found", "signal", "note"}))
        << c.name;
    EXPECT_EQ(landscape["comparable_products_considered"], c.considered) << c.name;
    EXPECT_EQ(landscape["comparable_products_with_approvals_found"], c.found) << c.name;
    EXPECT_EQ(landscape["distinct_sponsors_found"], c.sponsors) << c.name;
    EXPECT_EQ(landscape["signal"], c.signal) << c.name;
  }
  // A single approval from a single sponsor checks the singular wording, "1 approval record was"
  // and "1 distinct sponsor".
  EXPECT_EQ(assess_competitive_landscape(six, {approval({}, "NDA", "N/A", "A")}).note,
            "Based on 6 AI-suggested comparable products in this class, 1 approval record was found across 1 "
            "distinct sponsor in this run. This reflects products this specific search matched, not a complete "
            "count of every product in the class.");
  // With neither candidates nor approvals, the note explains why nothing was assessed instead of
  // reporting zero counts.
  EXPECT_EQ(assess_competitive_landscape({}, {}).note,
            "Input was treated as a specific product, not a class/mechanism -- no comparable-product set was "
            "generated to assess crowding.");
}

// The approvals of a run on the user's own terms are theirs, not the suggested products'.
TEST(CompetitiveLandscape, SearchTermsChosenByTheUserAreWhatWasConsidered) {
  // Six suggested products are supplied along with two chosen terms, so the count of 2 below shows
  // which list was used.
  ClassExpansion six;
  six.candidate_products = {"p1", "p2", "p3", "p4", "p5", "p6"};
  const Texts chosen = {"Ozempic", "semaglutide"};
  const Json found = written(assess_competitive_landscape(six, {approval({}, "NDA", "N/A", "A")}, chosen));
  EXPECT_EQ(found["comparable_products_considered"], 2);
  EXPECT_EQ(found["note"],
            "Based on 2 search terms chosen by the user, 1 approval record was found across 1 "
            "distinct sponsor in this run. This reflects products this specific search matched, not a complete "
            "count of every product in the class.");
  // The wording of the signal changes too: it names the user's terms where the default text speaks
  // of AI-suggested products.
  EXPECT_EQ(written(assess_competitive_landscape(six, {}, chosen))["signal"],
            "Low apparent crowding (no approvals found among the search terms chosen by the user in this run)");
  // A specific product is still not assessed, whoever chose the terms.
  EXPECT_EQ(written(assess_competitive_landscape({}, {}, chosen))["signal"], "Not assessed");
}

// The human record must have these keys in exactly this order. The animal record is checked for
// the same set, with order set aside.
const Texts RECORD_KEYS = {"live_lookup_available",
                           "reimbursability_scope_note",
                           "source_note",
                           "pricing",
                           "landing_page",
                           "note",
                           "coverage_determinations_note",
                           "coverage_determinations_link",
                           "benefit_category",
                           "ira_negotiation_window",
                           "competitive_landscape",
                           "reasonable_and_necessary_checklist"};

// The human record also says which NADAC lookups got no answer; the animal record asks none.
Texts human_record_keys() {
  Texts keys = RECORD_KEYS;
  keys.push_back("failed_queries");
  return keys;
}

// A full record from a working lookup, with each section checked through the one value that shows
// its input arrived.
TEST(CmsReimbursement, RecordWithRows) {
  LoopbackServer server;
  serve_nadac(server);
  TestContext tc(server.base());
  ClassExpansion expansion;
  expansion.candidate_products = {"p1", "p2"};
  // The approval carries no brand or generic name, so there is no product to ask for by name and
  // the rows come from the search terms "a" and "b".
  const Json record = to_json(enrich_cms_reimbursement(*tc.ctx, {"a", "b"}, {approval({"ORAL"}, "NDA", "20170910")},
                                                       "small_molecule", expansion));
  // The progress message is the only line, so a successful run adds nothing else to the output.
  EXPECT_EQ(tc.lines(), (Texts{"Checking CMS/NADAC reimbursement pricing..."}));
  EXPECT_EQ(keys_of(record), human_record_keys());
  EXPECT_EQ(record["failed_queries"], Json::array());
  EXPECT_EQ(record["live_lookup_available"], true);
  // 3 rows from "a" and the first 2 of the 4 from "b", cut at the limit of five.
  EXPECT_EQ(record["pricing"].size(), 5u);
  EXPECT_TRUE(record["note"].is_null());
  EXPECT_EQ(record["landing_page"], NADAC_LANDING_PAGE);
  EXPECT_EQ(record["coverage_determinations_link"], CMS_COVERAGE_API_NOTES_URL);
  EXPECT_EQ(record["source_note"],
            "Source: NADAC (National Average Drug Acquisition Cost), CMS's weekly Medicaid drug-acquisition-cost "
            "benchmark, queried live from 127.0.0.1. This is an acquisition-cost benchmark for already-marketed "
            "products, not a claims-paid amount and not a reimbursement guarantee -- actual reimbursement varies by "
            "payer, state, and dispensing fee.");
  EXPECT_NE(record["coverage_determinations_note"].get<std::string>().find(
                "via a real, documented API at api.coverage.cms.gov -- but that data"),
            std::string::npos);
  EXPECT_EQ(record["benefit_category"]["category"], "Part D (likely)");
  // The NDA track adds 7 years to the approval date 20170910: 2017 + 7 = 2024.
  EXPECT_EQ(record["ira_negotiation_window"]["eligible_year_estimate"], 2024);
  EXPECT_EQ(record["competitive_landscape"]["comparable_products_with_approvals_found"], 1);
  // A reference into record, which has to stay alive while the checklist is read.
  const Json& checklist = record["reasonable_and_necessary_checklist"];
  ASSERT_EQ(checklist.size(), 4u);
  Texts titles;
  for (const auto& pair : checklist) {
    // Each entry is a two-element array with its title first. The check is fatal because pair[0]
    // is read right after it.
    ASSERT_EQ(pair.size(), 2u);
    titles.push_back(pair[0]);
  }
  EXPECT_EQ(titles, (Texts{"\"Reasonable and necessary\" standard (Part B)",
                           "Coverage with Evidence Development (CED) exposure",
                           "Formulary tier / step-therapy exposure (Part D)",
                           "Medicare-population representativeness of trial data"}));
}

// A failed listing must not stop the record: the sections drawn from approvals, entity type and
// expansion are still filled in, and the pricing part says that nothing was found.
TEST(CmsReimbursement, FailedLookupStillBuildsTheRecord) {
  LoopbackServer server;
  server.on(METASTORE, CannedResponse{502, "bad gateway", "text/plain"});
  TestContext tc(server.base());
  const Json record = to_json(enrich_cms_reimbursement(*tc.ctx, {"a"}, {}, "peptide", {}));
  // The progress message comes first and the failure second, hence index 1 below.
  ASSERT_EQ(tc.lines().size(), 2u);
  EXPECT_EQ(tc.lines()[1].rfind("  [NADAC dataset lookup failed: 502 Bad Gateway for url: ", 0), 0u);
  EXPECT_EQ(keys_of(record), human_record_keys());
  // The failed listing is reported under the datastore path, the same single entry that a failed
  // product query gives.
  EXPECT_EQ(record["failed_queries"], Json::array({"/api/1/datastore/query/"}));
  // An empty array, not null, so a consumer can loop over pricing without checking for its
  // presence.
  EXPECT_EQ(record["pricing"], Json::array());
  EXPECT_EQ(record["note"], NO_ROWS_NOTE);
  EXPECT_EQ(record["benefit_category"]["category"], "Not determinable");
  EXPECT_EQ(record["ira_negotiation_window"]["track"], "peptide -- approval pathway not yet confirmed");
  EXPECT_EQ(record["competitive_landscape"]["signal"], "Not assessed");
}

TEST(CmsReimbursement, AnimalRecordHasTheHumanRecordsKeysInItsOwnOrder) {
  // Built without a context or a server, because animal assets are not looked up at all.
  const Json record = to_json(not_applicable_cms_record());
  auto keys = keys_of(record);
  auto human_keys = RECORD_KEYS;
  // The two records write their keys in different orders, so copies of both lists are sorted and
  // only the sets are compared. RECORD_KEYS is used without failed_queries, which this record does
  // not carry.
  std::sort(keys.begin(), keys.end());
  std::sort(human_keys.begin(), human_keys.end());
  EXPECT_EQ(keys, human_keys);
  // The whole record is compared with one literal, so an added field or a changed text shows up
  // here. Sections that do not apply keep their full structure, with "N/A", null or 0 as values,
  // and can be read like those of the human record.
  EXPECT_EQ(record,
            (Json{{"live_lookup_available", false},
                  {"pricing", Json::array()},
                  {"note",
                   "NADAC is a Medicaid (human) drug-acquisition-cost benchmark and doesn't apply to animal-health "
                   "products -- not queried for an animal/veterinary asset."},
                  {"reimbursability_scope_note", "N/A for animal-health assets."},
                  {"source_note", "N/A for animal-health assets."},
                  {"landing_page", NADAC_LANDING_PAGE},
                  {"coverage_determinations_note", "N/A for animal-health assets."},
                  {"coverage_determinations_link", CMS_COVERAGE_API_NOTES_URL},
                  {"benefit_category",
                   {{"category", "N/A"}, {"basis", "Medicare Part B/D don't apply to animal-health assets."}}},
                  {"ira_negotiation_window",
                   {{"track", "N/A"},
                    {"years_after_approval", nullptr},
                    {"earliest_approval_date", nullptr},
                    {"eligible_year_estimate", nullptr},
                    {"note", "IRA negotiation applies to human Medicare drugs only -- N/A for animal-health assets."}}},
                  {"competitive_landscape",
                   {{"comparable_products_considered", 0},
                    {"comparable_products_with_approvals_found", 0},
                    {"distinct_sponsors_found", 0},
                    {"signal", "N/A"},
                    {"note", "N/A for animal-health assets."}}},
                  {"reasonable_and_necessary_checklist", Json::array()}}));
}

}  // namespace
}  // namespace torvane
