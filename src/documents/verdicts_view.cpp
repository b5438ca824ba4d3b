#include "documents/verdicts_view.h"

#include <algorithm>

#include "core/text.h"
#include "documents/comparables.h"
#include "documents/report_sections.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// Verdict colours: green, amber, the warning red, grey.
const char* verdict_colour(Verdict verdict) {
  switch (verdict) {
    case Verdict::favourable: return "1E7B34";
    case Verdict::watch: return "B26A00";
    case Verdict::challenging: return "B00020";
    case Verdict::not_assessed: return "666666";
  }
  return "666666";
}

}  // namespace

void render_verdicts_table(Document& doc, const Scorecard& scorecard, int level, const std::vector<Dimension>& only) {
  std::vector<const DimensionVerdict*> rows;
  for (const DimensionVerdict& row : scorecard.rows)
    if (only.empty() || std::find(only.begin(), only.end(), row.dimension) != only.end()) rows.push_back(&row);
  if (rows.empty()) return;
  doc.add_heading(VERDICTS_TITLE, level);
  // The note keeps with the table, so the heading is never left alone at a page foot.
  italic_note(doc, SCORECARD_ORIENTATION_NOTE).property("w:keepNext");
  const char* const headers[] = {"Dimension", "Verdict", "Figures behind it", "Rule"};
  ooxml::Table grid = doc.add_table(rows.size() + 1, 4);
  grid.set_column_widths({1.3, 1.0, 2.1, 2.1});
  for (size_t c = 0; c < 4; ++c) {
    ooxml::TableCell header = grid.cell(0, c);
    header.set_shading(SUMMARY_TITLE_SHADING);
    header.first_paragraph().add_run(headers[c]).set_bold().set_size(9);
  }
  repeat_header_row(grid, true);
  for (size_t r = 0; r < rows.size(); ++r) {
    const DimensionVerdict& row = *rows[r];
    grid.cell(r + 1, 0).first_paragraph().add_run(dimension_name(row.dimension)).set_bold().set_size(9);
    grid.cell(r + 1, 1)
        .first_paragraph()
        .add_run(verdict_word(row.verdict))
        .set_bold()
        .set_size(9)
        .set_color(verdict_colour(row.verdict));
    grid.cell(r + 1, 2).first_paragraph().add_run(row.figures.empty() ? "\u2014" : join(row.figures, "; ")).set_size(9);
    grid.cell(r + 1, 3).first_paragraph().add_run(row.rule).set_size(9);
  }
  doc.add_paragraph();
}

void render_conflict_note(Document& doc, const std::string& passage, const Scorecard& scorecard) {
  const std::vector<Conflict> conflicts = find_conflicts(passage, scorecard);
  if (conflicts.empty()) return;
  Paragraph note = doc.add_paragraph();
  note.add_run(conflict_note(conflicts)).set_italic().set_size(10).set_color("B00020");
}

std::vector<std::string> verdict_lines(const Scorecard& scorecard) {
  std::vector<std::string> lines;
  for (const DimensionVerdict& row : scorecard.rows) {
    std::string line = std::string(dimension_name(row.dimension)) + ": " + verdict_word(row.verdict);
    if (row.verdict == Verdict::not_assessed)
      line += " -- " + row.rule;
    else if (!row.figures.empty())
      line += " -- " + join(row.figures, "; ");
    lines.push_back(line);
  }
  return lines;
}

std::string plan_mechanism(const Profile& profile, const std::optional<std::string>& moa) {
  const std::string given = moa ? trim(*moa) : "";
  if (!given.empty()) return *moa;
  const std::string read = trim(profile.class_expansion.context_named_mechanism.value_or(""));
  return read.empty() ? "" : read + " (read from the run's context)";
}

std::string plan_provenance(const std::tm& run_date, const std::string& molecule, const std::string& source_report) {
  std::string generated = format_generated_timestamp(run_date);
  // "July 04, 2026 09:05 PM": the day is what the line needs.
  if (generated.size() > 9) generated = generated.substr(0, generated.size() - 9);
  return "AI-drafted by local AI from the findings of this run of " + generated + " for " + molecule +
         (source_report.empty() ? "" : " (report: " + source_report + ")") +
         " -- a draft to check against that report, not a plan anyone has reviewed.";
}

std::vector<std::string> comparables_lines(const Profile& profile, size_t limit) {
  const ComparablesTable table = build_comparables_table(profile);
  std::vector<std::string> lines;
  for (const auto& row : table.rows) {
    if (lines.size() == limit) break;
    std::vector<std::string> parts;
    for (size_t c = 1; c < row.size() && c < table.headers.size(); ++c)
      if (row[c] != EMPTY_CELL) parts.push_back(table.headers[c] + " " + row[c]);
    lines.push_back(row.empty() ? "" : row[0] + (parts.empty() ? "" : ": " + join(parts, "; ")));
  }
  if (table.rows.size() > lines.size())
    lines.push_back("and " + std::to_string(table.rows.size() - lines.size()) + " more in the report");
  return lines;
}

}  // namespace torvane
