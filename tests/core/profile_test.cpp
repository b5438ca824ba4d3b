/*
 * Checks that a profile survives the way from JSON into typed records and back. Stored profiles
 * are read with read_profile, written with to_json and compared, byte for byte where key order
 * must hold and by value where it may differ. Further tests cover input the reader must tolerate:
 * placeholder texts, members of the wrong kind and unknown species keys. The last one checks the
 * lookup status derived from a profile's fields.
 */
#include "core/profile.h"

#include <gtest/gtest.h>

#include <sstream>

#include "loopback_server.h"

namespace torvane {
namespace {

// Uses EXPECT because the ASSERT macros work only in functions that return void. An unparsable
// fixture is reported and gives a null value, so the caller goes on.
Json fixture_json(const std::string& relative) {
  auto json = parse_json(testing::fixture(relative));
  EXPECT_TRUE(json) << relative;
  return json ? *json : Json();
}

// The first line where two texts differ, with the lines around it: a whole profile in a failure
// message hides the one member that changed.
std::string first_difference(const std::string& written, const std::string& original) {
  std::istringstream a(written), b(original);
  std::string line_a, line_b, before;
  for (int number = 1;; ++number) {
    // Both lines are read before either is tested, so the two streams stay in step.
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) return "";
    if (!more_a || !more_b || line_a != line_b)
      return "line " + std::to_string(number) + " after \"" + before + "\": written \"" + (more_a ? line_a : "<end>") +
             "\", original \"" + (more_b ? line_b : "<end>") + "\"";
    // Remembers the last equal line, which helps to find the place in the file.
    before = line_a;
  }
}

// Both sides go through the same printer with the same indent, so the comparison ignores the
// fixture's own layout but not its key order, number forms or missing members.
void expect_same_bytes(const Json& original, const std::string& name) {
  EXPECT_EQ(first_difference(dump_pretty_json(to_json(read_profile(original)), 1), dump_pretty_json(original, 1)), "")
      << name;
}

// Saved runs written before the records existed, and the profiles the document goldens are
// rendered from, must come back byte for byte: the records are the only way to them now.
TEST(Profile, ReadThenWrittenGivesTheSameBytes) {
  const char* const profiles[] = {
      "report/human_profile.json",
      "report/large_profile.json",
      "hub/human_profile.json",
      "profiles/human_glp1_class_handwritten.json",
  };
  for (const char* name : profiles) {
    expect_same_bytes(fixture_json(name), name);
  }
  // Saved runs hold the profile under "profile"; the fixtures above are profiles themselves.
  const char* const saved_runs[] = {"saved_runs/human_demo.json", "saved_runs/animal_demo.json",
                                    "saved_runs/human_user_terms_demo.json"};
  for (const char* name : saved_runs) {
    expect_same_bytes(fixture_json(name)["profile"], name);
  }
}

// A run's newer members (openFDA's totals, a recall's own product fields and firm, an application's
// NDCs, the sizes of the count lists) come back in the writer's places; older runs lack them.
TEST(Profile, NewerOptionalMembersRoundTripWhereTheWriterPutsThem) {
  Json human = fixture_json("report/human_profile.json");
  // A reference into human, so each assignment below changes the profile that is compared later. A
  // key new to its object goes to the end, and the writer has to put it in that same place.
  Json& openfda = human["openfda"];
  openfda["approvals"][0]["product_ndcs"] = Json::array({"0169-4132"});
  openfda["adverse_events"]["reaction_terms"] = Json{{"count", 100}, {"at_least", true}};
  openfda["recalls"][0]["product"] =
      Json{{"brand_names", {"OZEMPIC"}}, {"application_numbers", Json::array()}, {"product_ndcs", Json::array()}};
  openfda["recalls"][0]["recalling_firm"] = "Example Compounding Pharmacy";
  openfda["totals"] = Json{{"applications", 3400},
                           {"applications_read", 3000},
                           {"generic_applications", 214},
                           {"recalls", 7},
                           {"labels", 12}};
  expect_same_bytes(human, "human with totals");
  const Profile typed = read_profile(human);
  // The round trip alone would not show that the values reached the typed fields, so they are read
  // here too. Both optionals are checked before they are dereferenced.
  ASSERT_TRUE(typed.openfda && typed.openfda->totals);
  EXPECT_EQ(typed.openfda->totals->generic_applications, 214);
  EXPECT_EQ(typed.openfda->recalls[0].product->brand_names, std::vector<std::string>{"OZEMPIC"});

  Json animal = fixture_json("saved_runs/animal_demo.json")["profile"];
  animal["animal_veterinary"]["adverse_events"]["species_terms"] = Json{{"count", 12}, {"at_least", false}};
  expect_same_bytes(animal, "animal with species terms");

  // The counterpart: members an older run lacks must read as absent, not as zero totals or an
  // empty product.
  const Profile older = read_profile(fixture_json("saved_runs/human_demo.json")["profile"]);
  ASSERT_TRUE(older.openfda);
  EXPECT_FALSE(older.openfda->totals);
  for (const Recall& recall : older.openfda->recalls) EXPECT_FALSE(recall.product);
}

// The hand-written animal profiles list their fixed orphan record in the human record's order; a run
// writes its own. Everything else comes back unchanged, and a second pass is stable.
TEST(Profile, HandWrittenAnimalProfilesKeepEveryValue) {
  for (const char* name :
       {"report/animal_profile.json", "hub/animal_profile.json", "profiles/animal_spinosad_handwritten.json"}) {
    const Json original = fixture_json(name);
    const Json written = to_json(read_profile(original));
    // Compared as unordered objects: only the fixed orphan record's key order differs.
    EXPECT_EQ(nlohmann::json::parse(written.dump()), nlohmann::json::parse(original.dump())) << name;
    // The first pass may reorder keys, so the second is compared with the first one's output, in
    // which the order has to be settled.
    EXPECT_EQ(dump_pretty_json(to_json(read_profile(written))), dump_pretty_json(written)) << name;
  }
}

TEST(Profile, SentinelTextsReadAsAbsent) {
  const Profile hub = read_profile(fixture_json("hub/human_profile.json"));
  ASSERT_TRUE(hub.openfda);
  // These flags prove that the fixture holds at least one approval of each kind; without them the
  // loop would pass on data with no placeholder in it.
  bool unknown_sponsor = false, undated = false;
  for (const Approval& approval : hub.openfda->approvals) {
    // Compared with a filled optional, so an absent sponsor passes and only the literal
    // placeholder text fails.
    EXPECT_NE(approval.sponsor_name, std::optional<std::string>("Unknown sponsor"));
    EXPECT_NE(approval.latest_submission_date, std::optional<std::string>("N/A"));
    unknown_sponsor |= !approval.sponsor_name;
    undated |= !approval.latest_submission_date;
  }
  EXPECT_TRUE(unknown_sponsor && undated);
  const Profile report = read_profile(fixture_json("report/human_profile.json"));
  ASSERT_TRUE(report.cms_reimbursement.competitive_landscape);
  EXPECT_FALSE(report.cms_reimbursement.competitive_landscape->signal);
}

TEST(Profile, MalformedMembersReadAsAbsentWithoutThrowing) {
  struct Case {
    const char* name;
    const char* json;
  };
  // The checks after the loop pick entries 2 and 3 by position, so new cases belong at the end.
  const Case cases[] = {
      {"not an object", "[1, 2]"},
      {"null", "null"},
      {"members of the wrong kind",
       R"({"intake": "peptide", "class_expansion": [], "openfda": "none", "animal_veterinary": 3,
           "orphan_drug": {"designations": "none", "failed_queries": 5}, "cms_reimbursement": {"pricing": {},
           "competitive_landscape": [], "reasonable_and_necessary_checklist": [["one"], 2, ["a", 3], "x"]},
           "special_modality_flags": {}, "oversight_guidance": [1, "x"], "related_trials": "none",
           "related_trials_lookup": [], "synthesis": {"available": "yes", "text": 4},
           "section_insights": {"openfda": "text"}, "news": {"articles": [null, {"title": 1}]},
           "reporting_window": "all"})"},
      {"counts as text and lists of mixed items",
       R"({"openfda": {"approvals": [1, {"brand_names": ["A", 2, null]}], "adverse_events": {"total_reports": "12",
           "top_reactions": [{"count": "x"}]}}})"},
  };
  for (const Case& c : cases) {
    auto json = parse_json(c.json);
    ASSERT_TRUE(json) << c.name;
    Profile profile;
    EXPECT_NO_THROW(profile = read_profile(*json)) << c.name;
    // Writing is tried too, since a half-filled profile must be as harmless to the writer as the
    // bad JSON is to the reader.
    EXPECT_NO_THROW(to_json(profile)) << c.name;
  }
  const Profile mixed = read_profile(*parse_json(cases[3].json));
  ASSERT_TRUE(mixed.openfda);
  // The bare 1 in the approvals list is dropped and the object is kept, with only "A" left of its
  // three brand names.
  ASSERT_EQ(mixed.openfda->approvals.size(), 1u);
  EXPECT_EQ(mixed.openfda->approvals[0].brand_names, std::vector<std::string>{"A"});
  // The entry has no "term" and its count is text, yet it stays in the list under a fallback name.
  EXPECT_EQ(mixed.openfda->adverse_events.top_reactions[0].term, "Unknown");

  const Profile wrong = read_profile(*parse_json(cases[2].json));
  EXPECT_FALSE(wrong.openfda);
  EXPECT_FALSE(wrong.animal_veterinary);
  EXPECT_FALSE(wrong.reporting_window);
  EXPECT_FALSE(wrong.section_insights.openfda);
  // None of the four entries is a pair of texts: one is too short, two are not lists, and ["a", 3]
  // has a number in second place.
  EXPECT_TRUE(wrong.cms_reimbursement.reasonable_and_necessary_checklist.empty());
  // The null is dropped, while the object stays although its title is a number.
  EXPECT_EQ(wrong.news.articles.size(), 1u);
  // The intake was a text instead of an object, so the species falls back to human.
  EXPECT_EQ(wrong.intake.species.kind, Species::Kind::human);
}

// The match is exact and case counts: "Animal" is not "animal". A key of kind other is kept as
// given, so writing the intake returns the same word.
TEST(Profile, SpeciesKeepsAKeyOutsideTheVocabulary) {
  struct Case {
    const char* key;
    Species::Kind kind;
  };
  for (const Case& c : {Case{"human", Species::Kind::human}, Case{"animal", Species::Kind::animal},
                        Case{"Animal", Species::Kind::other}, Case{"equine", Species::Kind::other}}) {
    const Species species = Species::from_key(c.key);
    EXPECT_EQ(species.kind, c.kind) << c.key;
    EXPECT_EQ(species.key(), c.key);
  }
  const Intake intake = read_intake(*parse_json(R"({"entity_type": "peptide", "species": "equine"})"));
  EXPECT_EQ(to_json(intake)["species"], "equine");
  // An unknown species is not treated as an animal, even when the word names one.
  EXPECT_FALSE(intake.species.is_animal());
}

TEST(Profile, LookupStatusOfEachSource) {
  Profile human;
  // A fresh profile is human with no failed queries, and both lookups count as answered.
  EXPECT_TRUE(orphan_lookup_status(human).answered());
  EXPECT_TRUE(trials_lookup_status(human).answered());
  // One failed query is enough to turn the orphan lookup from answered to failed.
  human.orphan_drug.failed_queries = std::vector<std::string>{"v1/query"};
  EXPECT_EQ(orphan_lookup_status(human).state, LookupStatus::State::failed);
  human.related_trials.searched = false;
  EXPECT_EQ(trials_lookup_status(human).state, LookupStatus::State::not_searched);
  // The flag is set back first, so that the failed state below comes from the failed query alone.
  human.related_trials.searched = true;
  human.related_trials.failed_queries = {"studies"};
  EXPECT_EQ(trials_lookup_status(human).state, LookupStatus::State::failed);

  Profile animal;
  // For an animal both lookups are not applicable, although the other fields are the same defaults
  // that count as answered for a human.
  animal.intake.species = Species::from_key("animal");
  EXPECT_EQ(orphan_lookup_status(animal).state, LookupStatus::State::not_applicable);
  EXPECT_EQ(trials_lookup_status(animal).state, LookupStatus::State::not_applicable);
}

}  // namespace
}  // namespace torvane
