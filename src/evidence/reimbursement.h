#pragma once
// Reimbursement and market signals (NADAC prices, benefit category, IRA window, landscape).
#include <string>
#include <vector>

#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

/// The reimbursement record of a human asset; `approvals` are the openFDA approval records.
Json enrich_cms_reimbursement(Context& ctx, const std::vector<std::string>& terms, const Json& approvals,
                              const std::string& entity_type, const Json& class_expansion);
/// The fixed reimbursement record of an animal asset (same keys).
Json not_applicable_cms_record();

}  // namespace torvane
