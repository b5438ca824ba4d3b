/*
 * Runs the animal adverse-event lookup against a loopback server and checks both ends of it: the
 * requests that arrive and the profile, printed lines and pauses that come out. The search terms
 * become one search expression, which is sent once for the total and three times for the reaction,
 * seriousness and species counts; with two terms, one more total is asked for each. The server
 * needs its handler before the lookup runs, and the TestContext is built on the server's address.
 * The cases cover a plain answer, a date window, no matches at all and counts that fail one by
 * one.
 */
#include "evidence/animal.h"

#include <gtest/gtest.h>

#include "evidence/openfda.h"
#include "openfda_replay.h"

namespace torvane {
namespace {

using testing::body;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::TestContext;
using Params = std::vector<std::pair<std::string, std::string>>;

// The expression for one term without a window: the quoted term matched against the brand name or
// the active ingredients. It carries no outer parentheses, unlike the windowed searches further
// down.
const std::string SPINOSAD = "(drug.brand_name:\"spinosad\" OR drug.active_ingredients.name:\"spinosad\")";

TEST(EnrichAnimalVeterinaryProfile, OneTermMakesFourCalls) {
  LoopbackServer server;
  server.on("/animalandveterinary/event.json", testing::animal_answer);
  TestContext tc(server.base());
  const Json profile = to_json(enrich_animal_veterinary_profile(*tc.ctx, {"spinosad"}));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  // One record is enough here, since the profile shows nothing from the record itself, only the
  // total of 210,521.
  EXPECT_EQ(seen[0].params, (Params{{"search", SPINOSAD}, {"limit", "1"}, {"skip", "0"}}));
  EXPECT_EQ(seen[1].params, (Params{{"search", SPINOSAD}, {"count", "reaction.veddra_term_name.exact"}}));
  EXPECT_EQ(seen[2].params, (Params{{"search", SPINOSAD}, {"count", "serious_ae"}}));
  EXPECT_EQ(seen[3].params, (Params{{"search", SPINOSAD}, {"count", "animal.species"}}));
  // One pause of 0.25 for each of the four answered calls.
  EXPECT_EQ(tc.sleeper.pauses, std::vector<double>(4, 0.25));
  EXPECT_EQ(tc.lines(), (std::vector<std::string>{"Querying FDA-CVM (Animal & Veterinary) for: ['spinosad']",
                                                  "  FDA-CVM adverse events: 210,521 reports found"}));
  // With a single term the per-term list stays empty, as the overall total already is that term's.
  // The count of 3 under reaction_terms and species_terms is the number of entries listed, not a
  // number of reports.
  EXPECT_EQ(profile, *parse_json(R"json({
      "search_terms": ["spinosad"],
      "adverse_events": {
        "total_reports": 210521,
        "top_reactions": [{"term": "Emesis", "count": 60008}, {"term": "Vomiting", "count": 51098},
          {"term": "Lethargy (see also Central nervous system depression in 'Neurological')", "count": 23421}],
        "serious_breakdown": [{"serious_flag": "false", "count": 171204}, {"serious_flag": "true", "count": 39317}],
        "species_breakdown": [{"species": "Dog", "count": 150231}, {"species": "Cat", "count": 40211},
          {"species": "Human", "count": 1022}],
        "per_term_totals": [],
        "reaction_terms": {"count": 3, "at_least": false}, "species_terms": {"count": 3, "at_least": false}},
      "approval_status": {
        "live_lookup_available": false,
        "note": "No confirmed public API for the Animal Drugs @ FDA approvals database as of this writing -- manually check approval status for 'spinosad' at the official database below.",
        "search_url": "https://animaldrugsatfda.fda.gov/adafda/views/#/search"},
      "failed_queries": []})json"));
}

TEST(EnrichAnimalVeterinaryProfile, TwoTermsWithAWindowAddPerTermTotals) {
  LoopbackServer server;
  // The combined search names both drugs and so contains carprofen; only the search for Rimadyl by
  // itself lacks it and gets the 404.
  server.on("/animalandveterinary/event.json", [](const testing::RecordedRequest& r) {
    // Rimadyl alone matches nothing.
    if (r.param("search").find("carprofen") == std::string::npos) return body("error_404_no_matches_found.json", 404);
    return testing::animal_answer(r);
  });
  TestContext tc(server.base());
  const Json profile =
      to_json(enrich_animal_veterinary_profile(*tc.ctx, {"carprofen", "Rimadyl"}, std::string("2025-01-01")));

  auto seen = server.requests();
  // Four calls for the combined search, then one total for each of the two terms.
  ASSERT_EQ(seen.size(), 6u);
  // The start is the argument 2025-01-01 with its dashes removed. The end day is not passed in the
  // call, so it has to agree with the day the lookup works with under TestContext.
  const std::string window = " AND original_receive_date:[20250101 TO 20260331]";
  // The outer parentheses make the window apply to both terms. Without them the AND could bind to
  // the last term alone and let older carprofen reports in.
  EXPECT_EQ(seen[0].param("search"),
            "((drug.brand_name:\"carprofen\" OR drug.active_ingredients.name:\"carprofen\") OR "
            "(drug.brand_name:\"Rimadyl\" OR drug.active_ingredients.name:\"Rimadyl\"))" +
                window);
  EXPECT_EQ(seen[5].params,
            (Params{{"search", "((drug.brand_name:\"Rimadyl\" OR drug.active_ingredients.name:\"Rimadyl\"))" + window},
                    {"limit", "1"},
                    {"skip", "0"}}));
  // A term that matches nothing stays in the list with a zero, in the order the terms were given,
  // so a reader can see that it was asked.
  EXPECT_EQ(
      profile["adverse_events"]["per_term_totals"],
      *parse_json(R"([{"term": "carprofen", "total_reports": 210521}, {"term": "Rimadyl", "total_reports": 0}])"));
  EXPECT_EQ(profile["approval_status"]["note"],
            "No confirmed public API for the Animal Drugs @ FDA approvals database as of this writing -- manually "
            "check approval status for 'carprofen, Rimadyl' at the official database below.");
  EXPECT_EQ(tc.lines().at(0), "Querying FDA-CVM (Animal & Veterinary) for: ['carprofen', 'Rimadyl']");
}

// A 404 saying that nothing matched counts as an answer, not as a failure: the totals are zero, no
// query is listed as failed and no error line is printed.
TEST(EnrichAnimalVeterinaryProfile, NoMatchesGiveZerosSilently) {
  LoopbackServer server;
  server.on("/animalandveterinary/event.json", body("error_404_no_matches_found.json", 404));
  TestContext tc(server.base());
  const Json profile = to_json(enrich_animal_veterinary_profile(*tc.ctx, {"zzqx"}));
  EXPECT_EQ(profile["adverse_events"], *parse_json(R"({"total_reports": 0, "top_reactions": [],
      "serious_breakdown": [], "species_breakdown": [], "per_term_totals": [],
      "reaction_terms": {"count": 0, "at_least": false}, "species_terms": {"count": 0, "at_least": false}})"));
  EXPECT_EQ(profile["failed_queries"], Json::array());
  EXPECT_EQ(tc.lines(), (std::vector<std::string>{"Querying FDA-CVM (Animal & Veterinary) for: ['zzqx']",
                                                  "  FDA-CVM adverse events: 0 reports found"}));
  // Unlike the answered calls of the first test, a no-match answer is followed by no pause.
  EXPECT_TRUE(tc.sleeper.pauses.empty());
}

// Two counts go wrong in different ways, one with a status 500 and one with a status 200 whose
// body has the wrong shape. The total and the reactions must come through unchanged.
TEST(EnrichAnimalVeterinaryProfile, AFailedCountLeavesTheOtherBreakdownsIntact) {
  LoopbackServer server;
  server.on("/animalandveterinary/event.json", [](const testing::RecordedRequest& r) {
    if (r.param("count") == "serious_ae")
      return CannedResponse{500, testing::fixture("openfda/error_500_lexical_error.json")};
    // The results member is a string where a list is expected, so the reader has to check the type
    // before it walks the entries.
    if (r.param("count") == "animal.species") return CannedResponse{200, R"({"results": "Dog", "meta": 3})"};
    return testing::animal_answer(r);
  });
  TestContext tc(server.base());
  const Json profile = to_json(enrich_animal_veterinary_profile(*tc.ctx, {"spinosad"}));
  EXPECT_EQ(profile["adverse_events"]["total_reports"], 210521);
  EXPECT_EQ(profile["adverse_events"]["top_reactions"].size(), 3u);
  EXPECT_EQ(profile["adverse_events"]["serious_breakdown"], Json::array());
  EXPECT_EQ(profile["adverse_events"]["species_breakdown"], Json::array());
  // Two counts gave nothing usable, yet the endpoint is named once.
  EXPECT_EQ(profile["failed_queries"], Json::array({"animalandveterinary/event"}));
  auto lines = tc.lines();
  // Index 0 is the querying line, so the error is reported before the closing total. Only the
  // start is compared, up to the status code.
  EXPECT_EQ(lines.at(1).rfind("  [openFDA animalandveterinary/event returned an error, skipping: 500 ", 0), 0u);
  EXPECT_EQ(lines.back(), "  FDA-CVM adverse events: 210,521 reports found");
  // Searching again from one character past the first match proves that there is no second error
  // line. The check at index 1 above has already shown that the first exists.
  EXPECT_EQ(tc.printed().find("[openFDA", tc.printed().find("[openFDA") + 1), std::string::npos);
}

}  // namespace
}  // namespace torvane
