#pragma once
// Reimbursement and market signals (NADAC prices, benefit category, IRA window, landscape).
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/public_sites.h"
#include "core/settings.h"
#include "platform/json.h"

namespace torvane {

// DKAN paths below ctx.bases.medicaid. The datastore path takes a dataset identifier and a
// distribution index ("/api/1/datastore/query/«dataset»/0"); DKAN answers "No dataset found" when
// given a distribution identifier there, and the listing (asked without show-reference-ids) carries
// no distribution identifiers anyway.
inline constexpr const char* NADAC_METASTORE_PATH = "/api/1/metastore/schemas/dataset/items";
inline constexpr const char* NADAC_DATASTORE_PATH = "/api/1/datastore/query/";
/// The official NADAC page on the Medicaid site.
inline constexpr const char* NADAC_LANDING_PAGE =
    "https://www.medicaid.gov/medicaid/prescription-drugs/pharmacy-pricing/index.html";
inline constexpr int IRA_YEARS_SMALL_MOLECULE = 7;
inline constexpr int IRA_YEARS_BIOLOGIC = 11;

extern const char* const NOT_APPLICABLE_CMS_NOTE;

/// The reimbursement record of a human asset; `approvals` are the openFDA approval records.
/// `user_search_terms` are the terms the user chose in place of the expansion's products, if any.
/// Its last key, `failed_queries`, names the NADAC datastore when a pricing lookup got no answer.
Json enrich_cms_reimbursement(Context& ctx, const std::vector<std::string>& terms, const Json& approvals,
                              const std::string& entity_type, const Json& class_expansion,
                              const std::vector<std::string>& user_search_terms = {});
/// The fixed reimbursement record of an animal asset (same keys).
Json not_applicable_cms_record();

/// The identifier of the newest NADAC dataset in the portal's listing, by which the datastore reaches
/// its first distribution (index 0); nullopt (with a line for a failed request or when no NADAC
/// dataset is listed, silently when the dataset has no distribution or no identifier); *failed is set
/// only for the failed request. `modified` receives the dataset's own modified date.
std::optional<std::string> _find_current_nadac_distribution(Context& ctx, bool* failed = nullptr,
                                                            std::string* modified = nullptr);
/// NADAC pricing rows for the terms, at most `limit` in total, in term order. *failed is set when the
/// listing or any term's request got no answer, so no row count is then a finding.
Json query_nadac_pricing(Context& ctx, const std::vector<std::string>& terms, int limit = NADAC_ROW_LIMIT,
                         bool* failed = nullptr);
/// The innovator products the approvals name, each once in order: an application's brand names,
/// else its generic names; blank names left out.
std::vector<std::string> innovator_products(const Json& approvals);
/// Each product's lowest current NADAC price per unit, one datastore question per product (the
/// newest weekly rows of the descriptions holding its name; the first `NADAC_PRODUCT_CEILING`
/// products): a list of {product, status, rows, row}, status "priced" (row the cheapest current
/// pricing row), "no_row", "failed" (*failed set) or "not_looked_up"; rows is the datastore's count
/// of the product's rows when it sent one. An empty list when the dataset listing fails.
Json price_products(Context& ctx, const std::vector<std::string>& products, bool* failed = nullptr);
/// {category, basis} from the union of the approvals' routes.
Json infer_benefit_category(const Json& approvals);
/// {track, years_after_approval, earliest_approval_date, eligible_year_estimate, note}.
Json estimate_ira_negotiation_window(const Json& approvals, const std::string& entity_type);
/// {comparable_products_considered, comparable_products_with_approvals_found, distinct_sponsors_found, signal, note}.
/// Assessed for a class only; when the user chose the search terms, the approvals are theirs and
/// the record counts and names them instead of the products local AI suggested.
Json assess_competitive_landscape(const Json& class_expansion, const Json& approvals,
                                  const std::vector<std::string>& user_search_terms = {});
/// The four (title, text) pairs of other coverage considerations.
Json reasonable_and_necessary_checklist();

}  // namespace torvane
