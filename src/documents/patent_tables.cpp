/*
 * Writes the patents and exclusivity opening of a report into the document, and a one-line summary
 * of the reference files for a sources list. render_patents_and_exclusivity controls the order:
 * release lines, then the comparator table, timeline and patent details when there are
 * applications, then the asset's potential exclusivities and what is not covered. The table,
 * timeline and details each call protection_on with the same `today`, so they must be given the
 * same date to agree with one another. The tables share header_table and cell_lines for their
 * layout.
 */
#include "documents/patent_tables.h"

#include <cstdio>

#include "core/text.h"
#include "documents/charts.h"
#include "documents/report_sections.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

constexpr double CELL_POINTS = 9;
// Stands for "nothing to show" in a cell, so that a blank is not mistaken for a cell left
// unfilled.
constexpr const char* NONE_CELL = "\u2014";

// A table whose first row carries the headers and repeats on every page the table runs onto.
ooxml::Table header_table(Document& doc, const std::vector<std::string>& headers, const std::vector<double>& widths,
                          size_t rows) {
  // `rows` counts data rows only; the header is added here, so callers write their data from grid
  // row 1.
  ooxml::Table grid = doc.add_table(rows + 1, headers.size());
  grid.set_column_widths(widths);
  for (size_t c = 0; c < headers.size(); ++c) {
    ooxml::TableCell header = grid.cell(0, c);
    header.set_shading(SUMMARY_TITLE_SHADING);
    header.first_paragraph().add_run(headers[c]).set_bold().set_size(CELL_POINTS);
  }
  repeat_header_row(grid);
  return grid;
}

// An empty list prints the dash. A list holding an empty string does not, which is why callers
// swap NONE_CELL in for an empty product, use code list or note before calling.
void cell_lines(ooxml::Table& grid, size_t row, size_t column, const std::vector<std::string>& lines) {
  ooxml::TableCell cell = grid.cell(row, column);
  if (lines.empty()) {
    cell.first_paragraph().add_run(NONE_CELL).set_size(CELL_POINTS);
    return;
  }
  cell.first_paragraph().add_run(lines.front()).set_size(CELL_POINTS);
  for (size_t i = 1; i < lines.size(); ++i) cell.add_paragraph().add_run(lines[i]).set_size(CELL_POINTS);
}

// Rounds to one decimal, so 3.47 becomes "3.5". snprintf is given the buffer's size and cannot
// write past it.
std::string years_text(double years) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", years);
  return buffer;
}

// Both notes can apply and are then joined with "; ". With neither the result is empty, and the
// caller prints the dash.
std::string patent_notes(const ListedPatent& patent) {
  std::vector<std::string> notes;
  if (patent.pediatric_extension) notes.push_back("pediatric extension (+6 months)");
  if (patent.delist_requested) notes.push_back("delisting requested: not counted");
  return join(notes, "; ");
}

std::string exclusivity_line(const ListedExclusivity& exclusivity) {
  return exclusivity.code + " (" + exclusivity.meaning + "): " + exclusivity.expiry;
}

// One paragraph per reference file, whether or not it was read. A file that was read shows its
// release date and, if known, its download date before the link; one that was not shows "not read
// from" and the link. A note is added in either case, so a reason for a failed read still appears.
void render_release_lines(Document& doc, const PatentExclusivityRecord& record) {
  for (const auto& release : record.releases) {
    Paragraph line = doc.add_paragraph();
    line.add_run(release.name + ": ").set_bold().set_size(10);
    std::string text;
    if (release.read) {
      text = "release of " + release.file_date.value_or("an unknown date");
      if (release.fetched) text += ", downloaded " + *release.fetched;
      text += " from ";
    } else {
      text = "not read from ";
    }
    line.add_run(text).set_size(10);
    add_hyperlink(line, release.address, release.address);
    if (release.note) line.add_run(" -- " + *release.note).set_size(10);
  }
}

void render_comparator_table(Document& doc, const PatentExclusivityRecord& record, const CivilDate& today) {
  ooxml::Table grid = header_table(doc,
                                   {"Product", "Application", "Patents listed", "Last patent expiry",
                                    "Exclusivities (meaning, expiry)", "Last listed protection"},
                                   {1.0, 0.9, 0.9, 0.85, 1.95, 0.9}, record.applications.size());
  // Every application keeps a row, even one absent from the listings, which is why the grid was
  // sized on the full list.
  for (size_t r = 0; r < record.applications.size(); ++r) {
    const ListedApplication& app = record.applications[r];
    const size_t row = r + 1;
    cell_lines(grid, row, 0, {app.product.empty() ? std::string(NONE_CELL) : app.product});
    cell_lines(grid, row, 1, {app.application, app.source});
    // An unlisted application names the source it is missing from and has dashes in the three
    // remaining columns. It must leave the loop here: the text further down, such as "0 in force"
    // or "None listed", would present it as a listed product without protection.
    if (!app.listed) {
      cell_lines(grid, row, 2, {"Not in the " + app.source});
      for (size_t c = 3; c < 6; ++c) cell_lines(grid, row, c, {});
      continue;
    }
    // The split into current and expired as of `today` comes from this one view, so the cells of a
    // row cannot disagree on the date.
    const ProtectionOnDay view = protection_on(app, today);
    // With 2 current and 3 expired patents the cell reads "2 in force" and "3 expired, not shown";
    // with none expired the second line is dropped.
    std::vector<std::string> patents{std::to_string(view.current_patents.size()) + " in force"};
    if (view.expired_patents > 0) patents.push_back(std::to_string(view.expired_patents) + " expired, not shown");
    // Replaces both lines above, so it has to come after them. A patent count of 0 for a Purple
    // Book product would read as a finding, although the column does not apply to it.
    if (app.source == "Purple Book") patents = {"not listed for biologics"};
    cell_lines(grid, row, 2, patents);
    // Without a date the empty list makes cell_lines print the dash.
    cell_lines(grid, row, 3,
               view.last_patent_expiry ? std::vector<std::string>{iso_text(*view.last_patent_expiry)}
                                       : std::vector<std::string>{});
    std::vector<std::string> exclusivities;
    for (const auto& exclusivity : view.current_exclusivities) exclusivities.push_back(exclusivity_line(exclusivity));
    cell_lines(grid, row, 4, exclusivities);
    // Written directly instead of through cell_lines because this date is bold, and because a
    // missing one reads "None listed", not a dash.
    ooxml::TableCell last = grid.cell(row, 5);
    last.first_paragraph()
        .add_run(view.last_listed_protection ? iso_text(*view.last_listed_protection) : "None listed")
        .set_bold()
        .set_size(CELL_POINTS);
  }
}

// Adds a heading and a table for each listed Orange Book application that still has a current
// patent. Both tests come before the heading is added, so no heading is left standing over an
// empty table.
void render_patent_details(Document& doc, const PatentExclusivityRecord& record, const CivilDate& today) {
  for (const ListedApplication& app : record.applications) {
    if (!app.listed || app.source != "Orange Book") continue;
    const ProtectionOnDay view = protection_on(app, today);
    if (view.current_patents.empty()) continue;
    doc.add_heading(
        "Listed patents: " + (app.product.empty() ? app.application : app.product) + " (" + app.application + ")", 3);
    ooxml::Table grid = header_table(doc, {"Patent", "Expiry", "Drug substance", "Drug product", "Use codes", "Notes"},
                                     {0.95, 0.85, 0.75, 0.75, 1.2, 2.0}, view.current_patents.size());
    // Lists current patents only, including those marked in Notes as having a delisting requested.
    for (size_t r = 0; r < view.current_patents.size(); ++r) {
      const ListedPatent& patent = view.current_patents[r];
      cell_lines(grid, r + 1, 0, {patent.number});
      cell_lines(grid, r + 1, 1, {patent.expiry});
      cell_lines(grid, r + 1, 2, {patent.drug_substance ? "Yes" : NONE_CELL});
      cell_lines(grid, r + 1, 3, {patent.drug_product ? "Yes" : NONE_CELL});
      cell_lines(grid, r + 1, 4, {patent.use_codes.empty() ? std::string(NONE_CELL) : join(patent.use_codes)});
      const std::string notes = patent_notes(patent);
      cell_lines(grid, r + 1, 5, {notes.empty() ? std::string(NONE_CELL) : notes});
    }
  }
}

// Draws one bar per listed application that has a last listed protection. Those without one get no
// bar, since a bar of zero would look like protection ending today.
void render_timeline(Document& doc, const PatentExclusivityRecord& record, const CivilDate& today) {
  ReportChart chart;
  chart.title = "Last listed protection of comparable products (years from " + iso_text(today) + ")";
  chart.value_axis_title = "Years from the report date";
  for (const ListedApplication& app : record.applications) {
    if (!app.listed) continue;
    const auto last = protection_on(app, today).last_listed_protection;
    if (!last) continue;
    // Days are divided by the average year length, leap days included. A date 1000 days ahead
    // gives 1000 / 365.25 = 2.74, which years_text turns into "2.7" and std::stod back into 2.7,
    // so the bar holds the rounded value.
    const double years = static_cast<double>(days_since_epoch(*last) - days_since_epoch(today)) / 365.25;
    chart.bars.push_back({(app.product.empty() ? app.application : app.product) + " (" + app.application + ")",
                          std::stod(years_text(years))});
  }
  add_bar_chart(doc, chart);
}

void render_potential(Document& doc, const Profile& profile) {
  doc.add_heading("Exclusivity FDA's rules could give this asset", 2);
  italic_note(doc,
              "What FDA's rules provide for an asset of this kind, by rule: not a finding that this asset will "
              "receive any of them. Each depends on what FDA approves and when.");
  // The rows are fetched first because their number sets the size of the table.
  const auto rows = potential_exclusivities(profile);
  ooxml::Table grid =
      header_table(doc, {"Rule", "Length", "When it applies", "FDA's page"}, {1.5, 1.0, 3.0, 1.0}, rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    cell_lines(grid, r + 1, 0, {rows[r].rule});
    cell_lines(grid, r + 1, 1, {rows[r].length});
    cell_lines(grid, r + 1, 2, {rows[r].applies});
    Paragraph link = grid.cell(r + 1, 3).first_paragraph();
    add_hyperlink(link, rows[r].link, "FDA's page");
  }
}

// Builds the search terms once and links each of them twice, to the USPTO search and to a public
// patent search, inside a single running sentence.
void render_not_covered(Document& doc, const Profile& profile) {
  std::vector<std::string> terms{profile.intake.molecule};
  // The mechanism becomes a second term only if it is present, not empty and different from the
  // molecule when case is ignored. "ABC" beside "abc" adds nothing, which avoids two links to the
  // same search.
  if (const auto& mechanism = profile.class_expansion.context_named_mechanism;
      mechanism && !mechanism->empty() && to_lower(*mechanism) != to_lower(profile.intake.molecule))
    terms.push_back(*mechanism);
  Paragraph line = doc.add_paragraph();
  line.set_space_before(8);
  line.add_run("Not covered: ").set_bold().set_size(10);
  line.add_run(
          "the asset's own patents and any patent not listed with FDA (freedom to operate needs a search of the "
          "patents themselves). Start at the USPTO's Patent Public Search (")
      .set_size(10);
  // The comma goes before each term but the first, so two terms read "a, b" and a single one has
  // no stray separator.
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i) line.add_run(", ").set_size(10);
    add_hyperlink(line, uspto_search_url(terms[i]), terms[i]);
  }
  line.add_run(") or a public patent search (").set_size(10);
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i) line.add_run(", ").set_size(10);
    add_hyperlink(line, public_patent_search_url(terms[i]), terms[i]);
  }
  line.add_run(").").set_size(10);
}

}  // namespace

// The heading and its bookmark are added before any branch, so a link to PATENTS_ANCHOR has a
// target in every report. An animal asset then gets one paragraph and returns; a human asset
// always reaches the last two parts, whatever became of the lookup.
void render_patents_and_exclusivity(Document& doc, const Profile& profile, const CivilDate& today) {
  // The report's body opens here, after the title page.
  Paragraph heading = add_section_heading(doc, PATENTS_TITLE, 1, PageStart::new_page);
  add_bookmark(heading, PATENTS_ANCHOR, PATENTS_ANCHOR_ID);
  if (profile.is_animal()) {
    Paragraph line = doc.add_paragraph();
    line.add_run(
            "Patents and exclusivities are not covered for animal drugs: FDA publishes them only as monthly report "
            "pages in its Green Book, not as a data file. See ")
        .set_size(10);
    add_hyperlink(line, FDA_GREEN_BOOK_URL, "FDA's Green Book");
    line.add_run(".").set_size(10);
    return;
  }
  // The record is optional and must be tested before it is dereferenced below. Its absence is
  // stated as "not looked up", which differs from a lookup that failed or found nothing.
  if (!profile.patents_exclusivity) {
    doc.add_paragraph().add_run(
        "Listed patents and exclusivities were not looked up in this run (a run saved before they were, or one "
        "without comparable products).");
  } else {
    const PatentExclusivityRecord& record = *profile.patents_exclusivity;
    render_release_lines(doc, record);
    // A failed lookup prints its reason but does not stop the section: applications held in the
    // record are still shown below.
    if (!record.lookup.answered()) {
      Paragraph line = doc.add_paragraph();
      line.add_run("Could not be read: ").set_bold().set_size(10);
      line.add_run(record.lookup.reason).set_size(10);
    }
    // "None found" is said only if the lookup answered. After a failure the reason printed above
    // stands alone.
    if (record.applications.empty()) {
      if (record.lookup.answered())
        doc.add_paragraph().add_run("No comparable product with an FDA application number was found in this run.");
    } else {
      // Placed ahead of the tables because it sets out how their dates are to be read: what counts
      // towards the last listed protection and what is left out.
      italic_note(doc,
                  "Dates as FDA lists them, read on " + iso_text(today) +
                      ": patents and exclusivities already past are not shown as protection. The last listed "
                      "protection is the latest future date among a product's listed patents (those whose delisting "
                      "was requested are shown, marked, but not counted) and its exclusivities (a generic's own PC "
                      "and CGT codes left out). It is the listed date, not a prediction of generic or biosimilar "
                      "entry: patent challenges, term extensions and unlisted patents change it.",
                  9.0);
      render_comparator_table(doc, record, today);
      render_timeline(doc, record, today);
      render_patent_details(doc, record, today);
      Paragraph codes = doc.add_paragraph();
      codes.set_space_before(4);
      codes.add_run("Exclusivity codes and their lengths: ").set_italic().set_size(9);
      add_hyperlink(codes, FDA_PATENTS_EXCLUSIVITY_FAQ_URL, "FDA's Patents and Exclusivity page");
    }
  }
  // Both parts rest on the asset's profile and not on the listings, so they are written even when
  // there is no record or no application.
  render_potential(doc, profile);
  render_not_covered(doc, profile);
}

// Names only the files that were actually read, in the form "FDA's N (release of D, downloaded F,
// address)", joined with "; ". The download part is dropped when unknown, and a record whose files
// were all unread gives an empty text, just as a missing record does.
std::string reference_releases_text(const Profile& profile) {
  if (!profile.patents_exclusivity) return "";
  std::vector<std::string> parts;
  for (const auto& release : profile.patents_exclusivity->releases) {
    if (!release.read) continue;
    std::string part = "FDA's " + release.name + " (release of " + release.file_date.value_or("an unknown date");
    if (release.fetched) part += ", downloaded " + *release.fetched;
    parts.push_back(part + ", " + release.address + ")");
  }
  return join(parts, "; ");
}

}  // namespace torvane
