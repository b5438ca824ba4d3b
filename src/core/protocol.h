#pragma once
// What torvane prints for the programs that run it, and the report-type keys both sides name.
// The window reads these lines; the agent writes them; both take the texts from here.
#include <string_view>

namespace torvane {

inline constexpr std::string_view REPORT_SAVED_PREFIX = "Report saved to:";
inline constexpr std::string_view SUMMARY_JSON_PREFIX = "REGULATORY_SUMMARY_JSON:";
inline constexpr std::string_view INTAKE_JSON_PREFIX = "INTAKE_ANALYSIS_JSON:";
inline constexpr std::string_view PLAN_SAVED_PREFIX = "Product Development Plan saved to:";
inline constexpr std::string_view DECK_SAVED_PREFIX = "Investor Deck draft saved to:";
inline constexpr std::string_view WORKBOOK_SAVED_PREFIX = "Evidence workbook saved to:";
inline constexpr std::string_view MODEL_CHECK_PREFIX = "[Ollama check] ";
inline constexpr std::string_view REPORTING_WINDOW_PREFIX = "Reporting window (adverse events/recalls only):";

/// The report types, in the order the agent's table and the window's Report Hub list them.
inline constexpr std::string_view PRE_SCREEN_REPORT = "pre_screen";
inline constexpr std::string_view ASSET_VALUATION_FTO_REPORT = "asset_valuation_fto";
inline constexpr std::string_view COMPETITIVE_INTEL_REPORT = "competitive_intel";
inline constexpr std::string_view DERISKING_REPORT = "derisking";

/// How each report type is named wherever it is shown: the agent's file names and "Building" line,
/// the window's Report Hub, its "Also write:" buttons and its status.
struct ReportTypeNames {
  std::string_view key;
  std::string_view file_prefix;     // "Torvane_Report": the report's file name starts with it
  std::string_view building_label;  // "Building «building_label»..."
  std::string_view hub_choice;      // the Report Hub's choice, on two lines
  std::string_view button;          // the result bar's "Also write:" button
  std::string_view document;        // what "Open report" and the status call the written report
};

/// Every report type, in the order above.
// clang-format off
inline constexpr ReportTypeNames REPORT_TYPE_NAMES[] = {
    {PRE_SCREEN_REPORT, "Torvane_Report", "Academic/TTO Asset Pre-Screen report",
     "Academic/TTO Asset\nPre-Screen", "Pre-Screen", "Pre-Screen report"},
    {ASSET_VALUATION_FTO_REPORT, "AssetValuationFTO_Report", "Asset Valuation & FTO report",
     "Asset Valuation & FTO\nReport", "Asset Valuation & FTO", "Asset Valuation & FTO report"},
    {COMPETITIVE_INTEL_REPORT, "CompetitiveIntelligence_Report", "Competitive Intelligence & Pipeline Disruption report",
     "Competitive Intelligence &\nPipeline Disruption Dashboard", "Competitive Intelligence",
     "Competitive Intelligence report"},
    {DERISKING_REPORT, "DeRisking_DueDiligence_Report", "De-Risking & IND-Enabling Due Diligence report",
     "De-Risking & IND-Enabling\nDue Diligence Report", "De-Risking", "De-Risking report"},
};
// clang-format on

/// The names of a report type key; null for a key no report type has.
constexpr const ReportTypeNames* report_type_names(std::string_view key) {
  for (const auto& names : REPORT_TYPE_NAMES)
    if (names.key == key) return &names;
  return nullptr;
}

}  // namespace torvane
