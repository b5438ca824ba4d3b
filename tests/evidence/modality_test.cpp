/*
 * Checks two table-driven helpers that need no server or context: one raises regulatory flags from
 * keywords found in an asset's description, the other lists oversight bodies with a status for the
 * asset's stage. Most expectations compare whole lists, so a surplus entry or a changed order
 * fails just as a missing one does. The key order of the JSON records is checked as well, since it
 * is part of what gets written.
 */
#include <gtest/gtest.h>

#include "evidence/modality.h"

namespace torvane {
namespace {

using Keys = std::vector<std::string>;

// Adding or dropping a keyword has to come with a new number here, so that a list cannot change by
// accident.
TEST(SpecialModalityFlags, KeywordListsKeepTheirSizes) {
  EXPECT_EQ(DEA_KEYWORDS().size(), 25u);
  EXPECT_EQ(NRC_KEYWORDS().size(), 24u);
  EXPECT_EQ(USDA_EPA_KEYWORDS().size(), 13u);
  EXPECT_EQ(VET_BIOLOGICS_KEYWORDS().size(), 14u);
}

// Matching ignores word boundaries: "sigmoid" raises usda_epa because its letters 3 to 5 are
// "gmo", and "schedule iv" raises dea because it begins with "schedule i". The three pip rows fix
// the one narrow case: PIP as the whole molecule with an empty context matches, while "pip-based"
// and "pipeline" do not.
TEST(SpecialModalityFlags, SubstringMatchOverTheLowerCasedDescription) {
  struct Case {
    const char* name;
    const char* entity_type;
    const char* molecule;
    const char* context;
    Keys raised;
  } cases[] = {
      {"immunostimulant holds stimulant", "small_molecule", "an immunostimulant", "", {"dea"}},
      {"sigmoid holds gmo", "peptide", "X-1", "dose response follows a sigmoid curve", {"usda_epa"}},
      {"schedule iv holds schedule i", "small_molecule", "X-1", "likely schedule iv", {"dea"}},
      {"bare PIP with empty context", "small_molecule", "PIP", "", {"usda_epa"}},
      {"pip followed by a hyphen", "small_molecule", "X-1", "a pip-based construct", {}},
      {"pipeline is no pip", "small_molecule", "X-1", "early pipeline asset", {}},
      {"upper-case input", "small_molecule", "LUTETIUM-177 DOTATATE", "", {"nrc"}},
      {"several keywords of one flag", "small_molecule", "fentanyl", "opioid, controlled substance", {"dea"}},
      {"veterinary biologic", "biologic_gene_cell_therapy", "X-1", "a Poultry Vaccine", {"usda_vet_biologics"}},
      {"all four in table order",
       "small_molecule",
       "cattle vaccine",
       "transgenic, Ga-68 labelled ketamine analogue",
       {"dea", "nrc", "usda_epa", "usda_vet_biologics"}},
      {"nothing", "small_molecule", "semaglutide", "type 2 diabetes", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_special_modalities(c.entity_type, c.molecule, c.context), c.raised) << c.name;
  }
}

// The molecule raises dea and the context raises nrc, so both inputs are shown to feed the match.
TEST(SpecialModalityFlags, RecordsCopyTheTableRow) {
  const auto raised = enrich_special_modality_flags("small_molecule", "psilocybin", "radioligand");
  ASSERT_EQ(raised.size(), 2u);
  const Json flags = Json::array({to_json(raised[0]), to_json(raised[1])});
  EXPECT_EQ(flags[0]["key"], "dea");
  EXPECT_EQ(flags[0]["label"], "Controlled Substance (DEA)");
  EXPECT_EQ(flags[0]["link"], DEA_SCHEDULES_URL);
  EXPECT_EQ(flags[1]["key"], "nrc");
  EXPECT_EQ(flags[1]["label"], "Radiopharmaceutical (NRC)");
  // Walking the object yields the keys as they will be written. The expected order is not
  // alphabetical, so the JSON type has to keep insertion order.
  std::vector<std::string> keys;
  for (auto it = flags[1].begin(); it != flags[1].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Keys{"key", "label", "guidance", "link"}));
  EXPECT_EQ(
      flags[1]["guidance"].get<std::string>().rfind("The description of this asset suggests a radiopharmaceutical", 0),
      0u);
  EXPECT_TRUE(enrich_special_modality_flags("peptide", "X-1", "").empty());
}

// The status comes from comparing the asset's stage with the stage a body applies from: earlier
// gives not_yet, equal gives now, later gives past. An asset at "clinical" is past the animal-care
// committee's preclinical start but level with the IRB's clinical one, hence past, now, now.
TEST(OversightGuidance, StatusByStageRank) {
  const std::string not_yet = "Not yet typically applicable at this stage";
  const std::string now = "Typically required now";
  const std::string past = "Typically already addressed for past work; continued/ongoing oversight still applies";
  struct Case {
    const char* stage;
    const char* species;
    Keys bodies;
    Keys statuses;
  } cases[] = {
      {"clinical",
       "human",
       {"IACUC (Institutional Animal Care and Use Committee)", "IRB (Institutional Review Board)",
        "OHRP (Office for Human Research Protections)"},
       {past, now, now}},
      {"preclinical",
       "human",
       {"IACUC (Institutional Animal Care and Use Committee)", "IRB (Institutional Review Board)",
        "OHRP (Office for Human Research Protections)"},
       {now, not_yet, not_yet}},
      {"preclinical",
       "animal",
       {"IACUC (Institutional Animal Care and Use Committee)",
        "FDA-CVM INAD/NADA process (animal-health equivalent of IND/NDA)"},
       {now, not_yet}},
      {"post_market",
       "animal",
       {"IACUC (Institutional Animal Care and Use Committee)",
        "FDA-CVM INAD/NADA process (animal-health equivalent of IND/NDA)"},
       {past, past}},
      {"approval_manufacturing",
       "human",
       {"IACUC (Institutional Animal Care and Use Committee)", "IRB (Institutional Review Board)",
        "OHRP (Office for Human Research Protections)"},
       {past, past, past}},
  };
  for (const auto& c : cases) {
    // Two parallel lists keep a wrong body apart from a wrong status when a row fails.
    Keys bodies, statuses;
    for (const auto& item : enrich_oversight_guidance(c.stage, Species::from_key(c.species))) {
      bodies.push_back(item.body);
      statuses.push_back(item.status);
    }
    EXPECT_EQ(bodies, c.bodies) << c.stage << "/" << c.species;
    EXPECT_EQ(statuses, c.statuses) << c.stage << "/" << c.species;
  }
  // The species is left out, which covers the one-argument call too; index 1 is the entry that
  // starts at the clinical stage.
  const Json item = to_json(enrich_oversight_guidance("clinical")[1]);
  std::vector<std::string> keys;
  for (auto it = item.begin(); it != item.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Keys{"body", "applies_from", "guidance", "status"}));
  EXPECT_EQ(item["applies_from"], "clinical");
}

}  // namespace
}  // namespace torvane
