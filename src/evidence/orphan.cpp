#include "evidence/orphan.h"

namespace torvane {

// Placeholder until the MyChem.info lookup lands.
Json enrich_orphan_drug_status(Context&, const std::string&, const std::vector<std::string>&) { return Json::object(); }
Json not_applicable_orphan_record() { return Json::object(); }

}  // namespace torvane
