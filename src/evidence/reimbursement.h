#pragma once
// Reimbursement and market signals (NADAC prices, benefit category, IRA window, landscape).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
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
/// Its `failed_queries` names the NADAC datastore when a pricing lookup got no answer.
ReimbursementRecord enrich_cms_reimbursement(Context& ctx, const std::vector<std::string>& terms,
                                             const std::vector<Approval>& approvals, const std::string& entity_type,
                                             const ClassExpansion& class_expansion,
                                             const std::vector<std::string>& user_search_terms = {});
/// The fixed reimbursement record of an animal asset (no lookup made).
ReimbursementRecord not_applicable_cms_record();

/// The identifier of the newest NADAC dataset in the portal's listing, by which the datastore reaches
/// its first distribution (index 0); nullopt (with a line for a failed request or when no NADAC
/// dataset is listed, silently when the dataset has no distribution or no identifier); *failed is set
/// only for the failed request. `modified` receives the dataset's own modified date.
std::optional<std::string> _find_current_nadac_distribution(Context& ctx, bool* failed = nullptr,
                                                            std::string* modified = nullptr);
/// NADAC pricing rows for the terms, at most `limit` in total, in term order. *failed is set when the
/// listing or any term's request got no answer, so no row count is then a finding.
std::vector<PricingRow> query_nadac_pricing(Context& ctx, const std::vector<std::string>& terms,
                                            int limit = NADAC_ROW_LIMIT, bool* failed = nullptr);
/// The innovator products the approvals name, each once in order: an application's brand names,
/// else its generic names; blank names left out.
std::vector<std::string> innovator_products(const std::vector<Approval>& approvals);
/// Each product's lowest current NADAC price per unit, one datastore question per product (the
/// newest weekly rows of the descriptions holding its name; the first `NADAC_PRODUCT_CEILING`
/// products): a list of {product, status, rows, row}, status "priced" (row the cheapest current
/// pricing row), "no_row", "failed" (*failed set) or "not_looked_up"; rows is the datastore's count
/// of the product's rows when it sent one. An empty list when the dataset listing fails.
std::vector<ProductPrice> price_products(Context& ctx, const std::vector<std::string>& products,
                                         bool* failed = nullptr);
/// The likely Medicare benefit from the union of the approvals' routes.
BenefitCategory infer_benefit_category(const std::vector<Approval>& approvals);
IraWindow estimate_ira_negotiation_window(const std::vector<Approval>& approvals, const std::string& entity_type);
/// Assessed for a class only (no signal otherwise); when the user chose the search terms, the
/// approvals are theirs and the record counts and names them instead of the products local AI suggested.
CompetitiveLandscape assess_competitive_landscape(const ClassExpansion& class_expansion,
                                                  const std::vector<Approval>& approvals,
                                                  const std::vector<std::string>& user_search_terms = {});
/// The four (title, text) pairs of other coverage considerations.
std::vector<std::pair<std::string, std::string>> reasonable_and_necessary_checklist();

}  // namespace torvane
