/*
 * Gives an empty JSON object, whatever JSON it is passed.
 */
#include "documents/renderers.h"

namespace torvane {

Json build_report_summary(const Json&) { return Json::object(); }

}  // namespace torvane
