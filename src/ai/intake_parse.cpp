#include "ai/intake_parse.h"

namespace torvane {

// Placeholder until the intake parser lands.
Json parse_freetext_intake(Context&, const std::string& freetext, bool) { return Json{{"context_summary", freetext}}; }

}  // namespace torvane
