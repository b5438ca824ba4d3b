#pragma once
// The "Comparable products found" table of the pre-screen report's Key Metrics: the products the
// run found, side by side, each figure taken from the same records the sections list.
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"
#include "documents/toolkit.h"
#include "platform/calendar.h"

namespace torvane {

inline constexpr const char* COMPARABLES_TITLE = "Comparable products found";
/// What an empty cell shows.
inline constexpr const char* EMPTY_CELL = "\u2014";

/// The table as text: a header row and one row of cells per product, empty cells already "—".
struct ComparablesTable {
  std::vector<std::string> headers;
  std::vector<double> widths;  // inches, summing to the page's text width
  std::vector<std::vector<std::string>> rows;
  std::string note;  // how each figure is matched to its product
};

/// A human run: one row per Drugs@FDA application (brand, generic, sponsor, first approval,
/// marketing status, FAERS reports, recalls, lowest NADAC price per unit with unit and date).
/// An animal run: one row per searched product with its FDA-CVM report count. No rows when the
/// run found no products. With listed patents in the profile and the report's date, a human table
/// also shows each application's last listed protection on that date.
ComparablesTable build_comparables_table(const Profile& profile, const std::optional<CivilDate>& today = std::nullopt);

/// Heading 3, the table (header row repeated on every page) and its note; nothing without rows.
void render_comparables_table(Document& doc, const ComparablesTable& table);

/// The Drugs@FDA products (brand names, else generic names) that no priced NADAC row names, matched
/// as the table matches them; each product once, in order.
std::vector<std::string> unpriced_products(const std::vector<Approval>& approvals,
                                           const std::vector<PricingRow>& pricing);

}  // namespace torvane
