#include "documents/comparables.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/listed_protection.h"
#include "core/text.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

std::string cell(const std::string& text) { return trim(text).empty() || text == "N/A" ? EMPTY_CELL : text; }

bool names_any(const std::string& text, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return !name.empty() && contains_ignore_case(text, name); });
}

std::optional<double> price_of(const PricingRow& row) {
  const std::string text = service_text(row.nadac_per_unit);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return std::nullopt;
  return value;
}

// The product's brand names first; its generic names only when no brand name matches anything.
template <typename Match>
auto by_brand_else_generic(const std::vector<std::string>& brands, const std::vector<std::string>& generics,
                           Match match) {
  auto found = match(brands);
  return found ? found : match(generics);
}

// The searched term a name holds ("semaglutide" in "ORAL SEMAGLUTIDE").
std::optional<long long> faers_reports(const std::vector<TermTotal>& per_term, const std::vector<std::string>& names) {
  for (const TermTotal& row : per_term) {
    if (trim(row.term).empty()) continue;
    for (const auto& name : names)
      if (contains_ignore_case(name, row.term)) return row.total_reports;
  }
  return std::nullopt;
}

std::optional<long long> recall_count(const std::vector<Recall>& recalls, const std::vector<std::string>& names) {
  long long count = 0;
  for (const Recall& recall : recalls)
    if (names_any(service_text(recall.product_description), names)) ++count;
  return count > 0 ? std::optional<long long>(count) : std::nullopt;
}

std::optional<std::string> lowest_price(const std::vector<PricingRow>& pricing, const std::vector<std::string>& names) {
  const PricingRow* best = nullptr;
  for (const PricingRow& row : pricing) {
    if (!price_of(row) || !names_any(service_text(row.ndc_description), names)) continue;
    if (!best || *price_of(row) < *price_of(*best)) best = &row;
  }
  if (!best) return std::nullopt;
  return "$" + service_text(best->nadac_per_unit) + " / " + service_text(best->pricing_unit) + " (" +
         readable_date(service_text(best->effective_date)) + ")";
}

ComparablesTable human_table(const Profile& profile) {
  ComparablesTable table;
  table.headers = {"Brand name",       "Generic name",  "Sponsor", "First approved",
                   "Marketing status", "FAERS reports", "Recalls", "Lowest NADAC per unit (date)"};
  table.widths = {0.85, 1.0, 0.7, 0.75, 0.8, 0.6, 0.55, 1.25};
  table.note =
      "Each product's FAERS reports are those of the searched term its brand name holds (else its generic name, "
      "which then covers every product of that generic); its recalls are the recall entries below whose product "
      "names it, and its price the lowest NADAC row below naming it, matched the same way. \u2014: none found in "
      "this run.";
  if (!profile.openfda) return table;
  const OpenFdaRecord& openfda = *profile.openfda;
  const auto& per_term = openfda.adverse_events.per_term_totals;
  const auto& pricing = profile.cms_reimbursement.pricing;
  for (const Approval& approval : openfda.approvals) {
    const auto& brands = approval.brand_names;
    const auto& generics = approval.generic_names.empty() ? approval.substance_names : approval.generic_names;
    const auto reports =
        by_brand_else_generic(brands, generics, [&](const auto& names) { return faers_reports(per_term, names); });
    const auto recalled = by_brand_else_generic(
        brands, generics, [&](const auto& names) { return recall_count(openfda.recalls, names); });
    const auto price =
        by_brand_else_generic(brands, generics, [&](const auto& names) { return lowest_price(pricing, names); });
    table.rows.push_back({cell(join(brands)), cell(join(generics)),
                          cell(approval.sponsor_name.value_or("Unknown sponsor")),
                          cell(readable_date(approval.original_approval_date.value_or("N/A"))),
                          cell(join(approval.marketing_statuses)), reports ? std::to_string(*reports) : EMPTY_CELL,
                          recalled ? std::to_string(*recalled) : EMPTY_CELL, price ? *price : EMPTY_CELL});
  }
  return table;
}

ComparablesTable animal_table(const Profile& profile) {
  ComparablesTable table;
  table.headers = {"Product searched", "FDA-CVM adverse event reports"};
  table.widths = {3.25, 3.25};
  table.note =
      "FDA-CVM is the only live animal-health source: approvals, recalls and prices are not looked up for animal "
      "drugs, so the table holds what this run found.";
  if (!profile.animal_veterinary) return table;
  for (const TermTotal& row : profile.animal_veterinary->adverse_events.per_term_totals)
    table.rows.push_back({cell(row.term), std::to_string(row.total_reports)});
  return table;
}

}  // namespace

ComparablesTable build_comparables_table(const Profile& profile, const std::optional<CivilDate>& today) {
  ComparablesTable table = profile.is_animal() ? animal_table(profile) : human_table(profile);
  if (profile.is_animal() || !profile.patents_exclusivity || !today || !profile.openfda) return table;
  // Listed protection is read on the report's date (never a past date), from the listed-patents unit.
  table.headers.push_back("Last listed protection");
  for (double& width : table.widths) width *= 0.88;
  table.widths.push_back(0.8);
  for (size_t r = 0; r < table.rows.size() && r < profile.openfda->approvals.size(); ++r)
    table.rows[r].push_back(
        last_listed_protection_text(profile, profile.openfda->approvals[r].application_number.value_or(""), *today)
            .value_or(EMPTY_CELL));
  return table;
}

void render_comparables_table(Document& doc, const ComparablesTable& table) {
  if (table.rows.empty()) return;
  doc.add_heading(COMPARABLES_TITLE, 3);
  ooxml::Table grid = doc.add_table(table.rows.size() + 1, table.headers.size());
  grid.set_column_widths(table.widths);
  for (size_t c = 0; c < table.headers.size(); ++c) {
    ooxml::TableCell header = grid.cell(0, c);
    header.set_shading(SUMMARY_TITLE_SHADING);
    header.first_paragraph().add_run(table.headers[c]).set_bold().set_size(9);
  }
  // The header row repeats at the top of every page the table runs onto.
  std::vector<ooxml::Element> rows = grid.children("w:tr");
  if (!rows.empty()) {
    ooxml::Element properties = rows.front().first_child("w:trPr");
    if (!properties) properties = rows.front().prepend_child("w:trPr");
    properties.append_child("w:tblHeader");
  }
  for (size_t r = 0; r < table.rows.size(); ++r)
    for (size_t c = 0; c < table.rows[r].size() && c < table.headers.size(); ++c)
      grid.cell(r + 1, c).first_paragraph().add_run(table.rows[r][c]).set_size(9);
  Paragraph note = doc.add_paragraph();
  note.set_space_before(4);
  note.add_run(table.note).set_italic().set_size(9);
}

std::vector<std::string> unpriced_products(const std::vector<Approval>& approvals,
                                           const std::vector<PricingRow>& pricing) {
  std::vector<std::string> unpriced;
  for (const Approval& approval : approvals) {
    const auto& brands = approval.brand_names;
    const auto& generics = approval.generic_names.empty() ? approval.substance_names : approval.generic_names;
    if (by_brand_else_generic(brands, generics, [&](const auto& names) { return lowest_price(pricing, names); }))
      continue;
    const std::string name = join(brands.empty() ? generics : brands);
    if (!trim(name).empty() && std::find(unpriced.begin(), unpriced.end(), name) == unpriced.end())
      unpriced.push_back(name);
  }
  return unpriced;
}

}  // namespace torvane
