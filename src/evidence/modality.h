#pragma once
// Special-modality flags and oversight guidance: fixed rule tables, no outside calls.
#include <string>

#include "platform/json.h"

namespace torvane {

Json enrich_special_modality_flags(const std::string& entity_type, const std::string& molecule, const std::string& context);
Json enrich_oversight_guidance(const std::string& stage, const std::string& species = "human");

}  // namespace torvane
