/*
 * Applies fixed rule tables to an asset, in two independent parts. The first joins the asset's
 * type, molecule and context into one lower-case text and raises a flag for each table row with a
 * keyword in it; the flag's wording is then copied from the same table. The second picks the
 * oversight bodies by species and words each one's status by comparing stage ranks. The tables are
 * constant, so the same input gives the same result.
 */
#include "evidence/modality.h"

#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

// clang-format off
const std::vector<std::string>& DEA_KEYWORDS() {
  // Keywords must be written in lower case, because the searched text is lowered and the keywords
  // are not. They match inside longer words and phrases too: "schedule i" also hits "schedule iv",
  // and "opioid" hits "opioids".
  static const std::vector<std::string> keywords = {
      "opioid", "opiate", "fentanyl", "morphine", "oxycodone", "hydrocodone", "methadone", "buprenorphine",
      "benzodiazepine", "amphetamine", "methylphenidate", "stimulant", "barbiturate", "cannabinoid", "cannabis",
      "thc", "cbd", "ketamine", "psilocybin", "mdma", "lsd", "controlled substance", "schedule i", "schedule ii",
      "schedule iii"};
  return keywords;
}
// clang-format on

// clang-format off
const std::vector<std::string>& NRC_KEYWORDS() {
  // Stems such as "radiolabel" also catch "radiolabeled". Isotopes are matched by their exact
  // spelling, so "lu-177" does not match "177Lu"; such a text needs another keyword, for example
  // "lutetium", to raise the flag.
  static const std::vector<std::string> keywords = {
      "radiopharmaceutical", "radioligand", "radiolabel", "radioisotope", "radionuclide", "theranostic",
      "lutetium", "lu-177", "actinium", "ac-225", "iodine-131", "i-131", "yttrium-90", "y-90", "gallium-68",
      "ga-68", "technetium", "tc-99m", "fluorine-18", "f-18", "copper-64", "cu-64", "alpha emitter",
      "beta emitter"};
  return keywords;
}
// clang-format on

// clang-format off
const std::vector<std::string>& USDA_EPA_KEYWORDS() {
  // " pip " keeps its spaces so that words like "pipeline" or "pip-" do not match.
  static const std::vector<std::string> keywords = {
      "genetically modified", "gmo", "transgenic", "plant-incorporated protectant", " pip ", "bt toxin",
      "bt crop", "engineered plant", "crispr plant", "biopesticide", "plant-made pharmaceutical",
      "molecular farming", "recombinant plant"};
  return keywords;
}
// clang-format on

const std::vector<std::string>& VET_BIOLOGICS_KEYWORDS() {
  // Each entry pairs an animal word with a product word, so "vaccine" alone, as for a human
  // product, raises nothing. The words must stand next to each other: "vaccine for swine" does not
  // match "swine vaccine".
  static const std::vector<std::string> keywords = {"veterinary vaccine",     "animal vaccine",
                                                    "veterinary biologic",    "veterinary antiserum",
                                                    "veterinary antitoxin",   "veterinary diagnostic kit",
                                                    "livestock vaccine",      "companion animal vaccine",
                                                    "animal health biologic", "veterinary antibody product",
                                                    "poultry vaccine",        "swine vaccine",
                                                    "cattle vaccine",         "equine biologic"};
  return keywords;
}

// The single source for both detection and wording. A new row takes effect in both without further
// code, provided its key is unique, since enrich_special_modality_flags finds rows again by key.
const std::vector<SpecialModalityFlag>& SPECIAL_MODALITY_FLAGS() {
  // Each row points to its keyword list instead of copying it. The lists are function statics that
  // live until the program ends, and calling their functions here builds them before the table
  // uses them. The pointer must not be null, because detection dereferences it unchecked.
  static const std::vector<SpecialModalityFlag> flags = {
      {"dea", &DEA_KEYWORDS(), "Controlled Substance (DEA)",
       "The description of this asset suggests it may fall under, or be structurally related to, a DEA-controlled "
       "substance class. Controlled substances typically require DEA registration for "
       "handling/research/manufacturing, and schedule-appropriate security, recordkeeping, and quota controls. No "
       "public API for real-time, per-substance schedule status was found (the DEA publishes schedules as PDF "
       "listings, the 'Orange Book,' not as structured data) -- confirm current scheduling status directly.",
       DEA_SCHEDULES_URL},
      {"nrc", &NRC_KEYWORDS(), "Radiopharmaceutical (NRC)",
       "The description of this asset suggests a radiopharmaceutical or radiolabeled modality. These typically "
       "require an NRC (or Agreement State) byproduct-material license, in addition to FDA drug approval. NRC's "
       "ADAMS Public Search API is real but newly launched and requires developer registration, so it isn't wired "
       "up as a live lookup here yet -- confirm licensing requirements directly with NRC or the relevant Agreement "
       "State agency.",
       NRC_MATERIALS_LICENSING_URL},
      {"usda_epa", &USDA_EPA_KEYWORDS(), "GMO-Derived / Plant-Incorporated Protectant (USDA & EPA)",
       "The description of this asset suggests a genetically-modified-organism-derived or "
       "plant-incorporated-protectant modality (e.g. molecular farming, engineered plant production systems). "
       "These are typically co-regulated by USDA (APHIS biotechnology rules, for the organism itself) and EPA (for "
       "plant-incorporated protectants), in addition to any FDA requirements for the resulting drug product -- "
       "confirm applicable requirements with both agencies.",
       APHIS_BIOTECHNOLOGY_URL},
      {"usda_vet_biologics", &VET_BIOLOGICS_KEYWORDS(),
       "Veterinary Biologic (USDA-APHIS Center for Veterinary Biologics)",
       "The description of this asset suggests a veterinary biologic (vaccine, antiserum/antitoxin, or diagnostic "
       "kit for animal use) -- these are typically licensed by USDA-APHIS's Center for Veterinary Biologics under "
       "the Virus-Serum-Toxin Act, NOT by FDA. Note also: if this asset is a veterinary DRUG (a small "
       "molecule/peptide for animal use) rather than a biologic, that's a different agency track entirely -- FDA's "
       "Center for Veterinary Medicine (CVM), on FDA's separate animal-and-veterinary API endpoints, which this "
       "report does NOT query (every openFDA section above searches the HUMAN drug endpoints only). Confirm which "
       "track applies with USDA-APHIS and/or FDA-CVM directly.",
       APHIS_VETERINARY_BIOLOGICS_URL},
  };
  return flags;
}

std::vector<std::string> detect_special_modalities(const std::string& entity_type, const std::string& molecule,
                                                   const std::string& context) {
  // With an empty context the text ends in a space, which lets " pip " match a bare molecule "PIP".
  const std::string text = to_lower(entity_type + " " + molecule + " " + context);
  // The three fields were joined with single spaces, so a phrase can match across a border: type
  // "animal" with molecule "vaccine X" gives "animal vaccine x" and raises the veterinary flag.
  std::vector<std::string> raised;
  for (const auto& flag : SPECIAL_MODALITY_FLAGS()) {
    for (const auto& keyword : *flag.keywords) {
      if (text.find(keyword) != std::string::npos) {
        raised.push_back(flag.key);
        // One hit is enough. Leaving the keyword loop here keeps a key from being added twice,
        // which would give a duplicate record later; the search goes on with the next flag, so one
        // asset can raise several.
        break;
      }
    }
  }
  return raised;
}

// Runs the detection and then looks each raised key up in the table to copy its label, guidance
// and link. No raised key means an empty list.
std::vector<ModalityFlag> enrich_special_modality_flags(const std::string& entity_type, const std::string& molecule,
                                                        const std::string& context) {
  std::vector<ModalityFlag> records;
  const auto raised = detect_special_modalities(entity_type, molecule, context);
  // The table is the outer loop, so records come out in table order whatever the order of the
  // raised keys.
  for (const auto& flag : SPECIAL_MODALITY_FLAGS()) {
    for (const auto& key : raised) {
      if (key != flag.key) continue;
      records.push_back(ModalityFlag{flag.key, flag.label, flag.guidance, flag.link});
    }
  }
  return records;
}

// Compares ranks, not names. If a body applies from rank 2, rank 1 gives "Not yet", rank 2 gives
// "required now" and rank 3 gives "already addressed". Both arguments must therefore be names that
// stage_rank can place on the same scale.
std::string _oversight_status(const std::string& applies_from, const std::string& current_stage) {
  const int from = stage_rank(applies_from);
  const int now = stage_rank(current_stage);
  if (now < from) return "Not yet typically applicable at this stage";
  if (now == from) return "Typically required now";
  return "Typically already addressed for past work; continued/ongoing oversight still applies";
}

namespace {

// One row of oversight text. The pointers refer to string literals, so rows need no clean-up, and
// applies_from must be a stage name that stage_rank understands.
struct OversightBody {
  const char* body;
  const char* applies_from;
  const char* guidance;
};

// Starts at the preclinical stage, earlier than the other three bodies, and its text covers
// target-animal studies as well because it is used for both human and animal assets.
const OversightBody IACUC = {
    "IACUC (Institutional Animal Care and Use Committee)", "preclinical",
    "Any live-animal studies used to support this asset's development (in vivo efficacy, toxicology/safety "
    "pharmacology, PK/PD -- or, for an animal-health asset, the target-animal safety/efficacy studies themselves) "
    "typically require prior IACUC protocol approval at the institution performing the work, under the Animal "
    "Welfare Act and PHS Policy. Confirm a current, active IACUC-approved protocol covers the work before "
    "generating data intended to support a regulatory submission."};

const OversightBody IRB = {
    "IRB (Institutional Review Board)", "clinical",
    "Any research involving human subjects -- first-in-human studies, later-phase clinical trials, or post-market "
    "real-world-evidence studies -- typically requires prior IRB review and approval under 21 CFR Part 56 "
    "(FDA-regulated research) and/or the Common Rule (45 CFR Part 46), plus informed consent from participants. "
    "Confirm which IRBs of record apply for each site, and that approval is current before enrollment begins."};

// Kept apart from the IRB entry, though both start at the clinical stage, because its guidance
// depends on federal funding or an institution's assurance.
const OversightBody OHRP = {
    "OHRP (Office for Human Research Protections)", "clinical",
    "OHRP provides federal oversight of human-subjects research conducted or supported by HHS, typically via each "
    "institution's Federalwide Assurance (FWA) with OHRP. This is most relevant when clinical work is federally "
    "funded or conducted at an institution operating under an FWA -- confirm whether OHRP's oversight applies in "
    "addition to FDA's IRB requirements for your specific trials."};

// Takes the place of both the IRB and OHRP entries for animal assets, which is why its text
// explains their absence.
const OversightBody CVM = {
    "FDA-CVM INAD/NADA process (animal-health equivalent of IND/NDA)", "clinical",
    "There is no human-subjects research and no IRB/OHRP involvement for an animal-only asset -- instead, "
    "target-animal safety and efficacy work typically proceeds under an Investigational New Animal Drug (INAD) "
    "file with FDA's Center for Veterinary Medicine, leading toward a New Animal Drug Application (NADA) or, for "
    "biologics, a USDA-APHIS veterinary biologics license. Confirm the applicable pathway with FDA-CVM and/or "
    "USDA-APHIS directly -- this module doesn't query either agency's file-status data live."};

}  // namespace

// The stage does not filter the list: bodies that do not apply yet are still returned, with a
// status that says so.
std::vector<OversightItem> enrich_oversight_guidance(const std::string& stage, const Species& species) {
  // The list holds addresses of the constants above, so nothing is copied until the items are
  // built.
  std::vector<const OversightBody*> bodies = {&IACUC};
  // A human asset gets three items, IACUC, IRB and OHRP in that order. Each other kind takes the
  // animal path and gets two, IACUC and CVM, so a new species kind would land there unless it is
  // handled here.
  if (species.kind == Species::Kind::human) {
    bodies.push_back(&IRB);
    bodies.push_back(&OHRP);
  } else {
    bodies.push_back(&CVM);
  }
  std::vector<OversightItem> items;
  for (const auto* b : bodies)
    items.push_back(OversightItem{b->body, b->applies_from, b->guidance, _oversight_status(b->applies_from, stage)});
  return items;
}

}  // namespace torvane
