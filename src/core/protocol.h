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

}  // namespace torvane
