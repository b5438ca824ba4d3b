#include "ai/class_expansion.h"

namespace torvane {

// Placeholder until the class expansion lands.
Json expand_class_to_products(Context&, const std::string&, const std::string&, const std::string&, bool) {
  return Json{{"candidate_products", Json::array()}, {"note", nullptr}};
}

}  // namespace torvane
