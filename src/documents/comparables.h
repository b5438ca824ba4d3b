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

/// Where a recall belongs, by the recall record's own product fields (application number, then
/// product NDC, then brand name); a recall recorded before those fields were kept is matched by its
/// product description, as then.
struct RecallTarget {
  enum class Kind {
    application,       // one of the listed applications: `application` is its index
    unlisted_product,  // a product the run did not list: `product` names it
    none,              // the record names no product
    by_description,    // recorded without product fields
  };
  Kind kind = Kind::none;
  size_t application = 0;
  std::string product;
};
/// One target per recall, in order.
std::vector<RecallTarget> attribute_recalls(const OpenFdaRecord& record);

/// Whether two company names are the same company: equal after `company_key` (case, punctuation
/// and legal-form suffixes ignored), or one the leading words of the other ("NOVO" and "Novo
/// Nordisk Inc").
bool same_company(const std::string& a, const std::string& b);

/// A human run: one row per Drugs@FDA application (brand, generic, sponsor, first approval,
/// marketing status, FAERS reports, recalls, lowest NADAC price per unit with unit and date).
/// An animal run: one row per searched product with its FDA-CVM report count. No rows when the
/// run found no products. Recalls land on the application their record names; those naming none,
/// or a product not listed, get rows of their own. Built from records indexed once, so its cost
/// grows with the records, not with their product. With listed patents in the profile and the
/// report's date, a human table also shows each application's last listed protection on that date.
ComparablesTable build_comparables_table(const Profile& profile, const std::optional<CivilDate>& today = std::nullopt);

/// Heading 3, the table (header row repeated on every page) and its note; nothing without rows.
void render_comparables_table(Document& doc, const ComparablesTable& table);

/// "N", or "N of M" when the service holds more than the list shows; "N" without a recorded total.
std::string count_of_total(size_t shown, const std::optional<long long>& total);

/// The Drugs@FDA count: the innovator applications listed, the generic (ANDA) applications counted
/// apart, and how many of the service's matching applications were read when not all were; the
/// list's length alone for a run that recorded no totals.
std::string applications_found(const OpenFdaRecord& record);

/// "the top N of M terms" ("of at least M" when the count answer may have held more; "the top N"
/// without a recorded size), for a list cut to its first N count buckets.
std::string top_terms(size_t shown, const std::optional<TermListSize>& size, const std::string& noun);

/// The Drugs@FDA products (brand names, else generic names) that no priced NADAC row names, matched
/// as the table matches them; each product once, in order.
std::vector<std::string> unpriced_products(const std::vector<Approval>& approvals,
                                           const std::vector<PricingRow>& pricing);

}  // namespace torvane
