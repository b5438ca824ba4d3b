/*
 * Checks the JSON that build_report_summary makes from a Profile: its key order, its values, and
 * the difference between a count of 0 and one that is null because it is not known. The tests
 * start from a human or animal fixture profile or an empty one, overwrite the members they are
 * about and compare the result with literals written out in place. The last test also sends the
 * summary through dump_protocol_json and parse_json and expects an equal value back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "documents/renderers.h"
#include "profile_fixture.h"

namespace torvane {
namespace {

Profile human_profile() { return testing::profile_fixture("profiles/human_glp1_class_handwritten.json"); }
Profile animal_profile() { return testing::profile_fixture("profiles/animal_spinosad_handwritten.json"); }

// Collects the keys in iteration order without sorting them, so a comparison with a vector fails
// when a key is moved as well as when one is added or lost.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The order of this list is part of what is checked. Human, animal and failed-lookup summaries are
// all held to it, so a member with nothing to report has to stay in its place, for example as null
// or an empty list, instead of being left out.
const std::vector<std::string> SUMMARY_KEYS = {"entity_type",
                                               "species",
                                               "molecule",
                                               "stage",
                                               "counts",
                                               "oversight_status",
                                               "entity_type_mismatch",
                                               "indication_mismatch",
                                               "removed_candidates_count",
                                               "synthesis_available",
                                               "synthesis_text",
                                               "failed_sources",
                                               "verdicts"};

TEST(ReportSummary, HumanProfile) {
  const Profile profile = human_profile();
  Json summary = build_report_summary(profile);
  EXPECT_EQ(keys_of(summary), SUMMARY_KEYS);
  EXPECT_EQ(keys_of(summary["counts"]),
            (std::vector<std::string>{"approvals_found", "faers_total_reports", "recalls_found", "labels_found",
                                      "orphan_designations_found", "nadac_records_found",
                                      "special_modality_flags_raised", "related_trials_found"}));
  Json expected = Json::parse(R"JSON({
    "entity_type": "Peptide",
    "species": "Human",
    "molecule": "GLP-1 receptor agonist",
    "stage": "Preclinical",
    "counts": {"approvals_found": 3, "faers_total_reports": 48213, "recalls_found": 1, "labels_found": 2,
               "orphan_designations_found": 4, "nadac_records_found": 2, "special_modality_flags_raised": 0,
               "related_trials_found": 2},
    "oversight_status": [
      {"body": "IACUC (Institutional Animal Care and Use Committee)", "status": "Typically required now"},
      {"body": "IRB (Institutional Review Board)", "status": "Not yet typically applicable at this stage"},
      {"body": "OHRP (Office for Human Research Protections)", "status": "Not yet typically applicable at this stage"}],
    "entity_type_mismatch": null,
    "indication_mismatch": {"note": ""},
    "removed_candidates_count": 1,
    "synthesis_available": true,
    "synthesis_text": "",
    "failed_sources": [],
    "verdicts": [
      {"dimension": "Regulatory pathway", "verdict": "Favourable"},
      {"dimension": "Safety signal", "verdict": "Challenging"},
      {"dimension": "Competition", "verdict": "Challenging"},
      {"dimension": "Exclusivity runway", "verdict": "Not assessed"},
      {"dimension": "Reimbursement", "verdict": "Favourable"},
      {"dimension": "Development activity", "verdict": "Favourable"}]})JSON");
  // These two texts are taken from the loaded profile, so the test follows the fixture's wording.
  // The dereference needs a fixture whose synthesis has a text.
  expected["indication_mismatch"]["note"] = profile.indication_alignment.note;
  expected["synthesis_text"] = *profile.synthesis.text;
  EXPECT_EQ(summary, expected);
}

TEST(ReportSummary, AnimalProfileHasThreeCountsAndTwoOversightItems) {
  Json summary = build_report_summary(animal_profile());
  EXPECT_EQ(keys_of(summary), SUMMARY_KEYS);
  EXPECT_EQ(summary["entity_type"], "Small molecule");
  EXPECT_EQ(summary["species"], "Animal / Veterinary");
  EXPECT_EQ(summary["stage"], "Approval & Manufacturing");
  EXPECT_EQ(summary["counts"], Json::parse(R"JSON({"fda_cvm_adverse_events": 210521, "special_modality_flags_raised": 0,
                                               "related_trials_found": 0})JSON"));
  EXPECT_EQ(keys_of(summary["counts"]).front(), "fda_cvm_adverse_events");
  ASSERT_EQ(summary["oversight_status"].size(), 2u);
  EXPECT_EQ(summary["oversight_status"][1]["body"], "FDA-CVM INAD/NADA process (animal-health equivalent of IND/NDA)");
  EXPECT_TRUE(summary["indication_mismatch"].is_null());
  EXPECT_EQ(summary["synthesis_available"], false);
  EXPECT_TRUE(summary["synthesis_text"].is_null());
}

TEST(ReportSummary, RunWithoutTheModelOrAnyFindings) {
  Profile profile = human_profile();
  profile.class_expansion = ClassExpansion{};
  profile.synthesis = Synthesis{};
  profile.synthesis.note = "Local AI wasn't available.";
  profile.openfda = OpenFdaRecord{};
  // The record is present, has a search term and lists no failed query, so its four counts are
  // expected as a real 0, not as null.
  profile.openfda->search_terms = {"x"};
  profile.orphan_drug.designations.clear();
  profile.cms_reimbursement.pricing.clear();
  profile.related_trials.trials.clear();
  Json summary = build_report_summary(profile);
  EXPECT_EQ(summary["synthesis_available"], false);
  EXPECT_TRUE(summary["synthesis_text"].is_null());
  EXPECT_TRUE(summary["entity_type_mismatch"].is_null());
  EXPECT_EQ(summary["removed_candidates_count"], 0);
  // Checked first, since the loop below would pass without comparing anything if counts were
  // empty.
  ASSERT_EQ(summary["counts"].size(), 8u);
  for (const auto& [key, value] : summary["counts"].items()) EXPECT_EQ(value, 0) << key;

  // Members missing altogether read the same way.
  Profile nothing;
  // Just these three intake fields are set. No species is given, and the summary still says Human
  // and carries the eight human counts.
  nothing.intake.entity_type = "peptide";
  nothing.intake.molecule = "x";
  nothing.intake.stage = "clinical";
  Json bare = build_report_summary(nothing);
  EXPECT_EQ(bare["species"], "Human");
  ASSERT_EQ(bare["counts"].size(), 8u);
  EXPECT_TRUE(bare["oversight_status"].empty());
  EXPECT_TRUE(bare["indication_mismatch"].is_null());
}

TEST(ReportSummary, ALookupThatDidNotAnswerIsNamedAndItsZeroIsNotKnown) {
  // fail edits a fresh human profile, unknown_counts lists the counts that must then be null, and
  // failed_sources is the exact array expected. The two are separate because a lookup can fail
  // without making a count unknown, as in the second case, and a count can be unknown without a
  // failure, as in the last.
  struct Case {
    const char* name;
    std::function<void(Profile&)> fail;
    std::vector<std::string> unknown_counts;
    Json failed_sources;
  } cases[] = {
      {"openFDA down",
       [](Profile& p) {
         // The new record holds no findings, so its four counts become null once the queries are
         // marked as failed. drug/event is listed twice here but once in the expected reason,
         // which keeps the order of first appearance.
         p.openfda = OpenFdaRecord{};
         p.openfda->failed_queries = {{"drug/drugsfda", "drug/event", "drug/event", "drug/enforcement", "drug/label"}};
       },
       {"approvals_found", "faers_total_reports", "recalls_found", "labels_found"},
       Json::parse(R"([{"source": "openFDA", "reason":
                        "no answer from drug/drugsfda, drug/event, drug/enforcement, drug/label"}])")},
      {"a count found before a later call failed stands",
       [](Profile& p) { p.openfda->failed_queries = {{"drug/event"}}; },
       {},
       Json::parse(R"([{"source": "openFDA", "reason": "no answer from drug/event"}])")},
      {"MyChem.info, NADAC and the registry down",
       [](Profile& p) {
         p.orphan_drug.designations.clear();
         p.orphan_drug.failed_queries = {{"v1/query"}};
         p.cms_reimbursement.pricing.clear();
         p.cms_reimbursement.failed_queries = {{"/api/1/datastore/query/"}};
         p.related_trials.trials.clear();
         // searched is true and a query failed, so the registry is named as a failed source. In
         // the next case searched is false: the count is null again, but failed_sources stays
         // empty.
         p.related_trials.searched = true;
         p.related_trials.failed_queries = {"studies"};
       },
       {"orphan_designations_found", "nadac_records_found", "related_trials_found"},
       Json::parse(R"([{"source": "MyChem.info", "reason": "orphan-drug lookup failed"},
                       {"source": "Medicaid NADAC", "reason": "NADAC pricing lookup failed"},
                       {"source": "ClinicalTrials.gov", "reason": "registry lookup failed"}])")},
      {"the registry switched off is not known but did not fail",
       [](Profile& p) {
         p.related_trials.trials.clear();
         p.related_trials.searched = false;
         p.related_trials.failed_queries.clear();
       },
       {"related_trials_found"},
       Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile = human_profile();
    c.fail(profile);
    Json summary = build_report_summary(profile);
    EXPECT_EQ(keys_of(summary), SUMMARY_KEYS);
    for (const auto& [key, value] : summary["counts"].items()) {
      // Comparing is_null with this flag checks both directions: a listed count must be null, and
      // one that is not listed must have a value.
      const bool unknown = std::find(c.unknown_counts.begin(), c.unknown_counts.end(), key) != c.unknown_counts.end();
      EXPECT_EQ(value.is_null(), unknown) << key;
    }
    EXPECT_EQ(summary["failed_sources"], c.failed_sources);
  }

  Profile animal = animal_profile();
  // Set to 0 first, because a count that was already found stands when a query fails, as the
  // second case above shows for human profiles.
  animal.animal_veterinary->adverse_events.total_reports = 0;
  animal.animal_veterinary->failed_queries = {{"animalandveterinary/event"}};
  Json summary = build_report_summary(animal);
  EXPECT_TRUE(summary["counts"]["fda_cvm_adverse_events"].is_null());
  EXPECT_EQ(summary["counts"]["related_trials_found"], 0);  // the registry is not asked for animals
  EXPECT_EQ(summary["failed_sources"],
            Json::parse(R"([{"source": "openFDA", "reason": "no answer from animalandveterinary/event"}])"));
}

TEST(ReportSummary, MismatchWarnings) {
  struct Case {
    const char* name;
    bool checked;
    // Three states: false means that a comparison found no match, and no value means that there
    // was nothing to compare.
    std::optional<bool> any_match;
    bool indication_warning;
  } cases[] = {
      {"no match", true, false, true},
      {"nothing to compare", true, std::nullopt, false},
      {"match", true, true, false},
      {"not checked", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Profile profile = human_profile();
    // The warning needs checked together with an any_match of false. Testing any_match for plain
    // truth would treat no value like false and warn in the second case.
    profile.indication_alignment = IndicationAlignment{c.checked, c.any_match, {}, "n"};
    Json warning = build_report_summary(profile)["indication_mismatch"];
    if (c.indication_warning) {
      EXPECT_EQ(warning, (Json{{"note", "n"}})) << c.name;
    } else {
      EXPECT_TRUE(warning.is_null()) << c.name;
    }
  }
  // The fixture's own alignment already gives a warning. Emptying its note must still yield an
  // object, since null is what stands for no warning.
  Profile profile = human_profile();
  profile.indication_alignment.note.clear();
  EXPECT_EQ(build_report_summary(profile)["indication_mismatch"], (Json{{"note", ""}}));

  profile.class_expansion.entity_type_check = {false, "biologic_gene_cell_therapy",
                                               "A large engineered protein is typically a biologic."};
  EXPECT_EQ(build_report_summary(profile)["entity_type_mismatch"],
            (Json{{"selected", "Peptide"},
                  {"suggested", "Biologic / Gene & Cell Therapy"},
                  {"explanation", "A large engineered protein is typically a biologic."}}));
  // This code has no display name, unlike the one above, so it is passed through unchanged. An
  // explanation without a value becomes an empty string instead of null.
  profile.class_expansion.entity_type_check = {false, "vaccine", std::nullopt};
  EXPECT_EQ(build_report_summary(profile)["entity_type_mismatch"],
            (Json{{"selected", "Peptide"}, {"suggested", "vaccine"}, {"explanation", ""}}));
}

TEST(ReportSummary, ProtocolLineIsAsciiAndRoundTripsANonAsciiMolecule) {
  Profile profile = human_profile();
  // The last character lies above U+FFFF, so its JSON escape needs a surrogate pair: 0x1F9EA -
  // 0x10000 = 0xF9EA, whose upper ten bits 0x3E give d83e and whose lower ten bits 0x1EA give
  // ddea.
  const std::string molecule = "GLP-1 \u2014 \u03B1-agonist \U0001F9EA";
  profile.intake.molecule = molecule;
  Json summary = build_report_summary(profile);
  std::string line = dump_protocol_json(summary);
  // unsigned char matters: where char is signed, a byte such as 0xE2 would be negative and pass
  // the comparison with 0x80.
  for (unsigned char ch : line) ASSERT_LT(ch, 0x80) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // A raw string, so the escapes are searched for as literal backslash sequences with lower-case
  // hex digits, and with one space after the colon.
  EXPECT_NE(line.find(R"("molecule": "GLP-1 \u2014 \u03b1-agonist \ud83e\uddea")"), std::string::npos) << line;
  auto parsed = parse_json(line);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["molecule"], molecule);
  EXPECT_EQ(*parsed, summary);
  EXPECT_EQ(keys_of(*parsed), SUMMARY_KEYS);
}

}  // namespace
}  // namespace torvane
