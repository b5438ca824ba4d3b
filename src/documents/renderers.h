#pragma once
// The report renderers and the summary record. Each renderer writes one DOCX document at
// output_path and throws std::runtime_error when the document cannot be written.
#include <string>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

void generate_report(Context& ctx, const Profile& profile, const std::string& output_path);
void generate_asset_valuation_fto_report(Context& ctx, const Profile& profile, const std::string& output_path);
void generate_competitive_intelligence_report(Context& ctx, const Profile& profile, const std::string& output_path);
void generate_derisking_report(Context& ctx, const Profile& profile, const std::string& output_path);

/// The summary record printed after "REGULATORY_SUMMARY_JSON:".
Json build_report_summary(const Profile& profile);

}  // namespace torvane
