#pragma once
// Orphan-drug designation lookup through MyChem.info.
#include <string>
#include <vector>

#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

/// The orphan-status record for a human asset.
Json enrich_orphan_drug_status(Context& ctx, const std::string& molecule, const std::vector<std::string>& terms);
/// The fixed orphan record of an animal asset (same keys).
Json not_applicable_orphan_record();

}  // namespace torvane
