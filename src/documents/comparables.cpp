#include "documents/comparables.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/text.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

std::string cell(const std::string& text) { return trim(text).empty() || text == "N/A" ? EMPTY_CELL : text; }

std::string joined(const Json& object, const char* key) { return join(string_items(object, key)); }

bool names_any(const std::string& text, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return !name.empty() && contains_ignore_case(text, name); });
}

std::optional<double> price_of(const Json& row) {
  const std::string text = string_member(row, "nadac_per_unit");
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
std::optional<long long> faers_reports(const Json& per_term, const std::vector<std::string>& names) {
  for (const auto& row : per_term) {
    const std::string term = string_member(row, "term");
    if (trim(term).empty()) continue;
    for (const auto& name : names)
      if (contains_ignore_case(name, term)) return integer_member(row, "total_reports", 0);
  }
  return std::nullopt;
}

std::optional<long long> recall_count(const Json& recalls, const std::vector<std::string>& names) {
  long long count = 0;
  for (const auto& recall : recalls)
    if (names_any(string_member(recall, "product_description"), names)) ++count;
  return count > 0 ? std::optional<long long>(count) : std::nullopt;
}

std::optional<std::string> lowest_price(const Json& pricing, const std::vector<std::string>& names) {
  const Json* best = nullptr;
  for (const auto& row : pricing) {
    if (!price_of(row) || !names_any(string_member(row, "ndc_description"), names)) continue;
    if (!best || *price_of(row) < *price_of(*best)) best = &row;
  }
  if (!best) return std::nullopt;
  return "$" + string_member(*best, "nadac_per_unit") + " / " + string_member(*best, "pricing_unit") + " (" +
         readable_date(string_member(*best, "effective_date")) + ")";
}

ComparablesTable human_table(const Json& profile) {
  ComparablesTable table;
  table.headers = {"Brand name",       "Generic name",  "Sponsor", "First approved",
                   "Marketing status", "FAERS reports", "Recalls", "Lowest NADAC per unit (date)"};
  table.widths = {0.85, 1.0, 0.7, 0.75, 0.8, 0.6, 0.55, 1.25};
  table.note =
      "Each product's FAERS reports are those of the searched term its brand name holds (else its generic name, "
      "which then covers every product of that generic); its recalls are the recall entries below whose product "
      "names it, and its price the lowest NADAC row below naming it, matched the same way. \u2014: none found in "
      "this run.";
  const Json openfda = object_member(profile, "openfda");
  const Json per_term = list_member(object_member(openfda, "adverse_events"), "per_term_totals");
  const Json recalls = list_member(openfda, "recalls");
  const Json pricing = list_member(object_member(profile, "cms_reimbursement"), "pricing");
  for (const auto& approval : list_member(openfda, "approvals")) {
    const auto brands = string_items(approval, "brand_names");
    auto generics = string_items(approval, "generic_names");
    if (generics.empty()) generics = string_items(approval, "substance_names");
    const auto reports =
        by_brand_else_generic(brands, generics, [&](const auto& names) { return faers_reports(per_term, names); });
    const auto recalled =
        by_brand_else_generic(brands, generics, [&](const auto& names) { return recall_count(recalls, names); });
    const auto price =
        by_brand_else_generic(brands, generics, [&](const auto& names) { return lowest_price(pricing, names); });
    table.rows.push_back({cell(join(brands)), cell(join(generics)), cell(string_member(approval, "sponsor_name")),
                          cell(readable_date(string_member(approval, "original_approval_date"))),
                          cell(joined(approval, "marketing_statuses")), reports ? std::to_string(*reports) : EMPTY_CELL,
                          recalled ? std::to_string(*recalled) : EMPTY_CELL, price ? *price : EMPTY_CELL});
  }
  return table;
}

ComparablesTable animal_table(const Json& profile) {
  ComparablesTable table;
  table.headers = {"Product searched", "FDA-CVM adverse event reports"};
  table.widths = {3.25, 3.25};
  table.note =
      "FDA-CVM is the only live animal-health source: approvals, recalls and prices are not looked up for animal "
      "drugs, so the table holds what this run found.";
  const Json events = object_member(object_member(profile, "animal_veterinary"), "adverse_events");
  for (const auto& row : list_member(events, "per_term_totals"))
    table.rows.push_back({cell(string_member(row, "term")), std::to_string(integer_member(row, "total_reports", 0))});
  return table;
}

}  // namespace

ComparablesTable build_comparables_table(const Json& profile) {
  return is_animal(profile) ? animal_table(profile) : human_table(profile);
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

std::vector<std::string> unpriced_products(const Json& approvals, const Json& pricing) {
  std::vector<std::string> unpriced;
  if (!approvals.is_array()) return unpriced;
  for (const auto& approval : approvals) {
    const auto brands = string_items(approval, "brand_names");
    auto generics = string_items(approval, "generic_names");
    if (generics.empty()) generics = string_items(approval, "substance_names");
    if (by_brand_else_generic(brands, generics, [&](const auto& names) { return lowest_price(pricing, names); }))
      continue;
    const std::string name = join(brands.empty() ? generics : brands);
    if (!trim(name).empty() && std::find(unpriced.begin(), unpriced.end(), name) == unpriced.end())
      unpriced.push_back(name);
  }
  return unpriced;
}

}  // namespace torvane
