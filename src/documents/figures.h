#pragma once
// How figures read in the documents' text: counts with thousands separators, prices in dollars and
// cents with the unit spelt out.
#include <string>

#include "core/text.h"

namespace torvane {

/// A NADAC price as text ("318.68700") with its pricing unit ("ML"): "$318.69 per mL". Cents for a
/// price of 10 cents or more; below that, four decimals with trailing zeros dropped ("$0.0412 each").
/// Text that is not a plain non-negative number comes back as "$«text»" with the unit.
std::string price_per_unit(const std::string& price, const std::string& unit);

}  // namespace torvane
