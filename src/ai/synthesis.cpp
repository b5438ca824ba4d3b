#include "ai/synthesis.h"

namespace torvane {

// Placeholders until the synthesis lands.
Json generate_regulatory_synthesis(Context&, const Json&, bool) { return Json::object(); }
Json generate_section_insights(Context&, const Json&, bool) { return Json::object(); }

}  // namespace torvane
