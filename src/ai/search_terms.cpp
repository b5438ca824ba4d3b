#include "ai/search_terms.h"

namespace torvane {

// Placeholders until the search-term step lands.
std::vector<std::string> expand_with_context(Context&, const OllamaSettings&, const std::string&, const std::string&, int) {
  return {};
}
std::vector<std::string> build_search_terms(Context&, const std::string& molecule, const std::string&, bool) {
  return {molecule};
}

}  // namespace torvane
