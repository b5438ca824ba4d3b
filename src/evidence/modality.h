#pragma once
// Special-modality flags and oversight guidance: fixed rule tables, no outside calls.
#include <string>
#include <vector>

#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

// Agency pages the flags link to.
inline constexpr const char* DEA_SCHEDULES_URL = "https://www.deadiversion.usdoj.gov/schedules/index.html";
inline constexpr const char* NRC_MATERIALS_LICENSING_URL = "https://www.nrc.gov/materials/miau/licensing.html";
inline constexpr const char* APHIS_BIOTECHNOLOGY_URL = "https://www.aphis.usda.gov/biotechnology";
inline constexpr const char* APHIS_VETERINARY_BIOLOGICS_URL = "https://www.aphis.usda.gov/veterinary-biologics";

const std::vector<std::string>& DEA_KEYWORDS();
const std::vector<std::string>& NRC_KEYWORDS();
const std::vector<std::string>& USDA_EPA_KEYWORDS();
const std::vector<std::string>& VET_BIOLOGICS_KEYWORDS();

struct SpecialModalityFlag {
  std::string key;
  const std::vector<std::string>* keywords;
  std::string label;
  std::string guidance;
  std::string link;
};
/// The flag table, in the order flags are raised.
const std::vector<SpecialModalityFlag>& SPECIAL_MODALITY_FLAGS();

/// Keys of the raised flags, in table order (lower-cased substring match, no word boundaries).
std::vector<std::string> detect_special_modalities(const std::string& entity_type, const std::string& molecule,
                                                   const std::string& context);
/// The raised flags, as the table words them.
std::vector<ModalityFlag> enrich_special_modality_flags(const std::string& entity_type, const std::string& molecule,
                                                        const std::string& context);

/// Status text of an oversight item that applies from `applies_from`, at the run's stage.
std::string _oversight_status(const std::string& applies_from, const std::string& current_stage);
/// The oversight bodies for the species (a human asset's, else the animal-health path), each with
/// its status at the stage.
std::vector<OversightItem> enrich_oversight_guidance(const std::string& stage, const Species& species = {});

}  // namespace torvane
