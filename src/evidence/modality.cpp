#include "evidence/modality.h"

namespace torvane {

// Placeholders until the rule tables land.
Json enrich_special_modality_flags(const std::string&, const std::string&, const std::string&) { return Json::array(); }
Json enrich_oversight_guidance(const std::string&, const std::string&) { return Json::array(); }

}  // namespace torvane
