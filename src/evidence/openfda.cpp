#include "evidence/openfda.h"

namespace torvane {

// Placeholder until the openFDA client lands: every call answers the empty result.
Json openfda_get(Context&, const std::string&, const std::string&, const std::string&, int, int) {
  return Json{{"results", Json::array()}, {"meta", Json::object()}};
}

}  // namespace torvane
