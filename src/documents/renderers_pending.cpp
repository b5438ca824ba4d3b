#include <stdexcept>

#include "documents/renderers.h"

namespace torvane {

// Renderers not built yet refuse to run rather than write a document that is not the report.
void generate_asset_valuation_fto_report(Context&, const Json&, const std::string&) {
  throw std::runtime_error("the asset valuation & FTO renderer is not available in this build");
}
void generate_competitive_intelligence_report(Context&, const Json&, const std::string&) {
  throw std::runtime_error("the competitive intelligence renderer is not available in this build");
}
void generate_derisking_report(Context&, const Json&, const std::string&) {
  throw std::runtime_error("the de-risking renderer is not available in this build");
}

}  // namespace torvane
