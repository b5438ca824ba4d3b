#include "trials/clinicaltrials_agent.h"

namespace torvane {

// Placeholder until the registry module lands.
Json enrich_related_trials(Context&, const std::string&, const std::string&, bool, const std::optional<std::string>&, int) {
  return Json::array();
}

}  // namespace torvane
