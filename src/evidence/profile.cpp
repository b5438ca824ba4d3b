#include "evidence/profile.h"

#include "agent/vocab.h"

namespace torvane {

// Placeholder until the profile assembly lands.
Json build_regulatory_profile(Context&, const ProfileRequest& request) {
  validate_intake(request.entity_type, request.stage, request.species);
  Json profile = Json::object();
  profile["intake"] = Json{{"entity_type", request.entity_type},
                           {"molecule", request.molecule},
                           {"stage", request.stage},
                           {"context", request.context ? Json(*request.context) : Json(nullptr)},
                           {"species", request.species}};
  return profile;
}

Json check_indication_alignment(const std::vector<std::string>&, const Json&) { return Json::object(); }

}  // namespace torvane
