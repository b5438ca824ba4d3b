#pragma once
// The Asset Valuation & FTO report's "Valuation inputs": what the run holds that a valuation reads
// (the comparators' prices, approval years and last listed protection, the asset's potential
// exclusivity, the benefit category and the IRA note), each figure the one the pre-screen shows,
// and what a valuation still needs that the tool does not gather.
#include <string>
#include <vector>

#include "core/profile.h"
#include "documents/toolkit.h"
#include "platform/calendar.h"

namespace torvane {

inline constexpr const char* VALUATION_INPUTS_TITLE = "Valuation inputs";
inline constexpr const char* VALUATION_INPUTS_ANCHOR = "sec_valuation_inputs";
/// Beside the patents opening's id, away from the ids of the reports' numbered sections.
inline constexpr long long VALUATION_INPUTS_ANCHOR_ID = 91030;
inline constexpr const char* VALUATION_GAPS =
    "A valuation would still need what this tool does not gather: patient numbers (prevalence and the addressable "
    "population), revenues (the comparators' sales and the asset's forecast) and deal comparables (licensing and "
    "acquisition terms for similar assets).";

/// One row of the table: what the input is, its figures (one line each) and where they come from.
struct ValuationInput {
  std::string input;
  std::vector<std::string> figures;
  std::string source;
};

/// The rows, comparators first (one per innovator application, as the comparables table lists
/// them), then the asset's. A lookup that got no answer reads "Not known: …", never 0 or "none".
/// `today`: the report's date, for the last listed protection.
std::vector<ValuationInput> build_valuation_inputs(const Profile& profile, const CivilDate& today);

/// The unnumbered heading, the table (header repeated on every page) and the line on what is missing.
void render_valuation_inputs(Document& doc, const Profile& profile, const CivilDate& today);

}  // namespace torvane
