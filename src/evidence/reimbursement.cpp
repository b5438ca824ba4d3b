#include "evidence/reimbursement.h"

namespace torvane {

// Placeholders until the NADAC lookup lands.
Json enrich_cms_reimbursement(Context&, const std::vector<std::string>&, const Json&, const std::string&, const Json&) {
  return Json::object();
}
Json not_applicable_cms_record() { return Json::object(); }

}  // namespace torvane
