/*
 * Gathers the figures a valuation reads from one run's profile and lays them out as a three-column
 * table. render_valuation_inputs calls build_valuation_inputs, which returns plain rows of input,
 * figures and source, with the comparators' rows appended first by comparator_rows and the asset's
 * own rows after them. Comparator figures are read back from the finished comparables table by
 * header text, and an empty cell is then worded according to whether the lookup behind it
 * answered. The drawing step makes no decision about the data, so a change of wording belongs in
 * the building step.
 */
#include "documents/hub_valuation.h"

#include <algorithm>

#include "core/listed_protection.h"
#include "core/settings.h"
#include "core/text.h"
#include "documents/comparables.h"
#include "documents/lookup_scope.h"
#include "documents/report_sections.h"

namespace torvane {

namespace {

// The column of the comparables table with that header; npos when the table has none.
size_t column_of(const ComparablesTable& table, const std::string& header) {
  // The match is exact, so a header reworded in the comparables table is simply not found here.
  // The npos returned then travels through cell_at, and the figure reads as missing instead of
  // raising an error.
  const auto at = std::find(table.headers.begin(), table.headers.end(), header);
  return at == table.headers.end() ? std::string::npos : static_cast<size_t>(at - table.headers.begin());
}

// Covers two cases with one test: a row shorter than the header list, and a column of npos, which
// is larger than any row's size. Both give EMPTY_CELL, so callers need only compare with that
// value.
std::string cell_at(const std::vector<std::string>& row, size_t column) {
  return column < row.size() ? row[column] : std::string(EMPTY_CELL);
}

// Why a comparator's last listed protection is not in the table.
std::string protection_unknown(const Profile& profile) {
  // The order of the tests matters: the record must exist before its lookup can be read, and only
  // an answered lookup allows the last sentence, which states an absence as a finding.
  if (!profile.patents_exclusivity) return "Not known: the Orange Book and Purple Book were not read in this run";
  const LookupStatus& lookup = profile.patents_exclusivity->lookup;
  if (!lookup.answered())
    return "Not known: " +
           (lookup.reason.empty() ? std::string("the reference files could not be read") : lookup.reason);
  return "Not in the listings read";
}

// Appends to `rows` either a single explanatory row (animal asset, or no approvals) or one row per
// approval, so the comparables input always leaves some trace in the table unless the comparables
// table itself comes back without rows.
void comparator_rows(const Profile& profile, const CivilDate& today, std::vector<ValuationInput>& rows) {
  const std::string sources = "Drugs@FDA; FDA's Orange Book / Purple Book; Medicaid NADAC";
  if (profile.is_animal()) {
    rows.push_back({"Comparable products",
                    {"Not applicable to an animal asset: comparators, their prices and their listed protection are "
                     "read for human drugs (Drugs@FDA, NADAC, the Orange Book)."},
                    sources});
    return;
  }
  // A missing openFDA record becomes an empty list, so it takes the same branch as a record
  // without approvals.
  const std::vector<Approval> approvals = profile.openfda ? profile.openfda->approvals : std::vector<Approval>{};
  if (approvals.empty()) {
    // An empty list alone cannot tell "none exist" from "the call failed"; the status of the
    // drugsfda endpoint picks between the two sentences.
    const LookupStatus drugsfda = openfda_lookup_status(profile, "drugsfda");
    rows.push_back({"Comparable products",
                    {drugsfda.answered() ? std::string("No innovator (NDA/BLA) application was found in this run.")
                                         : not_known("openFDA") + ": the Drugs@FDA lookup got no answer in this run."},
                    sources});
    return;
  }
  // The figures are the comparables table's own cells, so they equal the pre-screen's.
  const ComparablesTable table = build_comparables_table(profile, today);
  // Columns are found by name once, before the loop, so reordering the comparables table does not
  // shift figures into the wrong place.
  const size_t brand = column_of(table, "Brand name"), generic = column_of(table, "Generic name"),
               sponsor = column_of(table, "Sponsor"), approved = column_of(table, "First approved"),
               price = column_of(table, "Lowest NADAC per unit (date)"),
               protection = column_of(table, "Last listed protection");
  // One status for the whole run: it decides how each empty price below is worded, not whether a
  // price found is shown.
  const bool priced = nadac_lookup_status(profile).answered();
  // Row r and approvals[r] are taken to be the same application, because the application number
  // below comes from the approval and the other figures from the row. This relies on the
  // comparables table keeping the order of the approvals; the double bound only guards against
  // reading past the shorter list.
  for (size_t r = 0; r < approvals.size() && r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    std::string name = cell_at(row, brand);
    // With both names the result is "Brand (generic)"; with one it is that name alone; with
    // neither it stays EMPTY_CELL.
    if (const std::string g = cell_at(row, generic); g != EMPTY_CELL)
      name = name == EMPTY_CELL ? g : name + " (" + g + ")";
    std::vector<std::string> figures;
    figures.push_back("First approved: " + (cell_at(row, approved) == EMPTY_CELL ? std::string("not in the record")
                                                                                 : cell_at(row, approved)));
    const std::string listed = cell_at(row, protection);
    figures.push_back("Last listed protection: " + (listed == EMPTY_CELL ? protection_unknown(profile) : listed));
    const std::string unit_price = cell_at(row, price);
    // Three outcomes: a price found, with the reminder that it is per unit; an answered lookup
    // without a price, worded with the row limit because only that many rows were read; and a
    // lookup that failed, which must not read as "no price".
    figures.push_back("Price: " + (unit_price != EMPTY_CELL ? unit_price + ", per unit only (NADAC gives no pack size)"
                                   : priced                 ? "no price in the NADAC rows read (at most " +
                                                  std::to_string(NADAC_ROW_LIMIT) + ", term by term)"
                                            : not_known("Medicaid NADAC")));
    rows.push_back({name + " \u00b7 " + cell_at(row, sponsor) + " \u00b7 " +
                        approvals[r].application_number.value_or("application number not given"),
                    figures, sources});
  }
}

}  // namespace

// A human asset gets its comparator rows followed by exclusivity, benefit category and IRA rows,
// the last two present even when not assessed. An animal asset gets three explanatory rows and
// returns early, so the reimbursement record is never consulted for it.
std::vector<ValuationInput> build_valuation_inputs(const Profile& profile, const CivilDate& today) {
  std::vector<ValuationInput> rows;
  comparator_rows(profile, today, rows);
  if (profile.is_animal()) {
    rows.push_back({"This asset's potential exclusivity",
                    {"Human-drug exclusivities do not apply to an animal drug; FDA's Center for Veterinary Medicine "
                     "grants its own (new animal drug exclusivity, and seven years of exclusive marketing rights for "
                     "an approved MUMS-designated drug)."},
                    "FDA's Green Book; MUMS designation"});
    rows.push_back({"Benefit category and IRA",
                    {"Not applicable: Medicare benefit categories and IRA price negotiation concern human drugs."},
                    "Reimbursement record"});
    return rows;
  }
  // One line per rule, in the order potential_exclusivities returns them, for example a rule R of
  // length L as "R: L". The conditions are left out here, which is why the source text points to
  // the table that has them.
  std::vector<std::string> exclusivity;
  for (const PotentialExclusivity& row : potential_exclusivities(profile))
    exclusivity.push_back(row.rule + ": " + row.length);
  rows.push_back({"This asset's potential exclusivity", exclusivity,
                  "FDA's exclusivity rules, by entity type (each with its condition in the table above)"});
  const ReimbursementRecord& cms = profile.cms_reimbursement;
  // The category and the basis for it are two separate figures, so they print as two lines in the
  // cell.
  if (cms.benefit_category)
    rows.push_back({"Likely benefit category",
                    {cms.benefit_category->category, cms.benefit_category->basis},
                    "Reimbursement record (routes of the comparable products)"});
  else
    rows.push_back({"Likely benefit category", {"Not assessed in this run"}, "Reimbursement record"});
  if (cms.ira_negotiation_window) {
    const IraWindow& window = *cms.ira_negotiation_window;
    // ira_timing_note takes the approvals as well as the window; without an openFDA record it is
    // given an empty list.
    const std::vector<Approval> approvals = profile.openfda ? profile.openfda->approvals : std::vector<Approval>{};
    rows.push_back({"IRA price-negotiation eligibility",
                    {"Track: " + window.track, ira_timing_note(window, approvals)},
                    "Reimbursement record (Inflation Reduction Act timing)"});
  } else {
    rows.push_back({"IRA price-negotiation eligibility", {"Not assessed in this run"}, "Reimbursement record"});
  }
  return rows;
}

void render_valuation_inputs(Document& doc, const Profile& profile, const CivilDate& today) {
  Paragraph heading = add_section_heading(doc, VALUATION_INPUTS_TITLE, 1);
  add_bookmark(heading, VALUATION_INPUTS_ANCHOR, VALUATION_INPUTS_ANCHOR_ID);
  // The rows are built before the table is added because the grid's size is fixed on creation: one
  // line per row plus the header.
  const std::vector<ValuationInput> rows = build_valuation_inputs(profile, today);
  ooxml::Table grid = doc.add_table(rows.size() + 1, 3);
  grid.set_column_widths({1.9, 3.0, 1.6});
  const char* const headers[] = {"Input", "This run's figures", "Source"};
  for (size_t c = 0; c < 3; ++c) {
    ooxml::TableCell cell = grid.cell(0, c);
    cell.set_shading(SUMMARY_TITLE_SHADING);
    cell.first_paragraph().add_run(headers[c]).set_bold().set_size(9);
  }
  repeat_header_row(grid);
  // Data row r goes to grid row r + 1, since grid row 0 holds the headers.
  for (size_t r = 0; r < rows.size(); ++r) {
    grid.cell(r + 1, 0).first_paragraph().add_run(rows[r].input).set_bold().set_size(9);
    // The first figure goes into the paragraph the cell already has and each later one into a new
    // paragraph. Two figures therefore give two paragraphs; adding one for the first as well would
    // leave a blank line on top.
    ooxml::TableCell figures = grid.cell(r + 1, 1);
    for (size_t line = 0; line < rows[r].figures.size(); ++line)
      (line == 0 ? figures.first_paragraph() : figures.add_paragraph()).add_run(rows[r].figures[line]).set_size(9);
    grid.cell(r + 1, 2).first_paragraph().add_run(rows[r].source).set_size(9);
  }
  // Printed for every profile, animal or human, since it does not depend on what the rows hold.
  doc.add_paragraph().add_run(VALUATION_GAPS).set_italic().set_size(10);
}

}  // namespace torvane
