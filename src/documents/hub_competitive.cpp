/*
 * Writes the competitive section of a report: activity signals, approved comparators, related
 * trials and orphan designations, in that order. Stored trial JSON first becomes plain rows with
 * their fallbacks filled in, and the trial table, its chart and the activity count are all built
 * from those rows. Lookup statuses travel beside the data, because an empty list may be reported
 * as "none found" only when its source answered. A separate path saves a short document of its own
 * when a report has nothing to show, and still lists the sources.
 */
#include "documents/hub_competitive.h"

#include <algorithm>
#include <map>

#include "core/listed_protection.h"
#include "core/text.h"
#include "documents/charts.h"
#include "documents/comparables.h"
#include "documents/hub_reports.h"
#include "documents/lookup_scope.h"
#include "documents/sources.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// Compared with the start of stored model text by trial_snapshot. If the stored wording changed
// and this did not, unavailable readings would be shown as if they were mechanisms.
constexpr const char* UNAVAILABLE_PREFIX = "Not available (";
// Splits a stored "phase · status" text. The cut skips the separator's length in bytes, which is
// more than its three visible characters in UTF-8.
constexpr const char* COMBINED_SEPARATOR = " \u00b7 ";
constexpr double TABLE_TEXT_SIZE = 8.5;

// Cleaning comes before cutting, so the length limit applies to the text that is shown.
std::string model_text(const Json& snapshot, const char* key) {
  return truncate(clean_text(string_member(snapshot, key)), SNAPSHOT_FIELD_MAX_CHARS);
}

// "a", "a and b", "a, b and c".
std::string and_list(std::vector<std::string> items) {
  // Handles zero and one item, so back() below has an element to read. The list is taken by value,
  // and pop_back leaves the caller's copy whole.
  if (items.size() < 2) return join(items);
  const std::string last = items.back();
  items.pop_back();
  return join(items) + " and " + last;
}

std::string or_dash(const std::string& text) { return text.empty() ? std::string(EMPTY_CELL) : text; }

// Fills row 0, so the table needs at least one row and as many columns as there are headers; data
// rows start at 1.
void header_row(ooxml::Table& table, const std::vector<std::string>& headers) {
  for (size_t c = 0; c < headers.size(); ++c) {
    ooxml::TableCell cell = table.cell(0, c);
    cell.set_shading(SUMMARY_TITLE_SHADING);
    cell.first_paragraph().add_run(headers[c]).set_bold().set_size(TABLE_TEXT_SIZE);
  }
  repeat_header_row(table);
}

// Adds a run to the cell's first paragraph and clears nothing, so a second call on the same cell
// would extend its text.
void cell_text(ooxml::Table& table, size_t row, size_t column, const std::string& text) {
  table.cell(row, column).first_paragraph().add_run(text).set_size(TABLE_TEXT_SIZE);
}

// "related trials listed from the registry: not known (…)": a count whose lookup gave no answer.
std::string unknown_count(const std::string& what, const LookupStatus& status) {
  // Any state other than failed reads as "not searched", so callers come here only after finding
  // that the status did not answer.
  if (status.state == LookupStatus::State::failed) return what + " not known (" + status.reason + ")";
  return what + " not searched (" + status.reason + ")";
}

// An animal run gets its status here without a look at the openFDA record. The reason is a
// lower-case fragment because unknown_count puts it in brackets.
LookupStatus approvals_status(const Profile& profile) {
  if (profile.is_animal())
    return {LookupStatus::State::not_applicable,
            "approved comparators come from Drugs@FDA, looked up for human drugs only"};
  return openfda_lookup_status(profile, "drugsfda");
}

// The dot appears only when both parts exist. With neither, the result is empty and the caller's
// or_dash turns it into a dash.
std::string route_and_form(const Approval& approval) {
  std::vector<std::string> parts;
  if (!approval.routes.empty()) parts.push_back(join(approval.routes));
  if (!approval.dosage_forms.empty()) parts.push_back(join(approval.dosage_forms));
  return join(parts, " \u00b7 ");
}

void render_signals(Document& doc, const Profile& profile, const ThreatMatrix& matrix, const LookupStatus& orphan,
                    const LookupStatus& trials) {
  labeled_paragraph(doc, "Overall activity signal", matrix.threat_level, std::nullopt, std::string(LINK_COLOR), true);
  if (!profile.is_animal()) italic_note(doc, "Counts " + activity_counts(profile) + ".");
  // Sponsors of a source that was not looked up are unknown: a zero then is no finding.
  const LookupStatus& unanswered = !orphan.answered() ? orphan : trials;
  // Only one status can be passed on: the orphan one if that lookup gave no answer, otherwise the
  // trials one, whether it answered or not. When both are unanswered, the orphan reason is the one
  // used.
  labeled_paragraph(doc, "Distinct sponsors identified (trials + orphan designations)",
                    count_or_scope(matrix.distinct_sponsors, unanswered));
  const std::string& crowding = matrix.class_crowding_signal;
  labeled_paragraph(doc, "Class crowding signal (from CMS/competitive-landscape section)",
                    crowding.empty() ? std::string("Not assessed") : crowding);
  if (!profile.is_animal()) italic_note(doc, "Counts " + crowding_counts(profile) + ".");
  const std::string& crowding_note = matrix.class_crowding_note;
  if (!crowding_note.empty()) italic_note(doc, crowding_note);
  // Said only where both signals were read: beside a "Not assessed" it would explain nothing.
  const auto assessed = [](const std::string& signal) {
    // rfind with position 0 is a prefix test, so "Not assessed" and any other text beginning with
    // "Not " is ruled out.
    return !signal.empty() && signal.rfind("Not ", 0) != 0 && signal != "N/A";
  };
  // An empty crowding signal was printed as "Not assessed" above, but the variable itself is still
  // empty, which is why the test needs its empty check.
  if (assessed(matrix.threat_level) && assessed(crowding))
    italic_note(doc,
                "The two signals count different things: the activity signal, products still in development; the "
                "crowding signal, products already approved. A busy pipeline beside few approved products is "
                "therefore no contradiction -- it says competitors are coming, not yet on the market.");
}

// List and status are judged separately. An empty list ends the section with "None found" or the
// reason for no answer; a filled list gets its table even when the status is unanswered.
void render_approved_comparators(Document& doc, const Profile& profile, const CivilDate& today) {
  doc.add_heading("Approved comparators (Drugs@FDA)", 2);
  const LookupStatus status = approvals_status(profile);
  const std::vector<Approval> approvals = profile.openfda ? profile.openfda->approvals : std::vector<Approval>{};
  if (approvals.empty()) {
    doc.add_paragraph(status.answered() ? "None found in this run." : lookup_sentence(status));
    return;
  }
  // Approvals can be on record although the lookup did not fully answer, so the caveat goes before
  // the table instead of replacing it.
  if (!status.answered()) doc.add_paragraph(lookup_sentence(status));
  // The extra column depends on the patent record being present at all, not on any application
  // having protection; an application without any shows a dash.
  const bool protection = profile.patents_exclusivity.has_value();
  std::vector<std::string> headers = {"Brand (application)", "Sponsor", "First approval", "Route and form"};
  std::vector<double> widths = {1.9, 1.5, 1.0, 2.1};
  if (protection) {
    headers.push_back("Last listed protection");
    // One width per header, in the same order. Both sets add up to 6.5 inches, so a column can be
    // widened only by narrowing another.
    widths = {1.6, 1.3, 0.95, 1.65, 1.0};
  }
  ooxml::Table table = doc.add_table(approvals.size() + 1, headers.size());
  table.set_column_widths(widths);
  header_row(table, headers);
  for (size_t r = 0; r < approvals.size(); ++r) {
    const Approval& approval = approvals[r];
    const std::vector<std::string>& names =
        approval.brand_names.empty() ? approval.generic_names : approval.brand_names;
    // A missing number becomes empty text: the brand then carries no brackets, and the same empty
    // text goes to the protection lookup.
    const std::string number = approval.application_number.value_or("");
    std::string brand = names.empty() ? std::string("N/A") : join(names);
    if (!number.empty()) brand += " (" + number + ")";
    cell_text(table, r + 1, 0, brand);
    cell_text(table, r + 1, 1, approval.sponsor_name.value_or("Unknown sponsor"));
    cell_text(table, r + 1, 2, or_dash(readable_date(approval.original_approval_date.value_or(""))));
    cell_text(table, r + 1, 3, or_dash(route_and_form(approval)));
    if (protection)
      cell_text(table, r + 1, 4, last_listed_protection_text(profile, number, today).value_or(EMPTY_CELL));
  }
  if (protection)
    italic_note(doc,
                "Last listed protection: the latest patent or exclusivity FDA lists for the application that "
                "has not passed on this report's date (Orange Book / Purple Book).",
                9);
}

// Draws the chart and then the table from one list of rows. With no rows it stops after a single
// sentence, so neither is ever built empty.
void render_pipeline(Document& doc, const Profile& profile, const LookupStatus& status) {
  doc.add_heading("Active/related clinical trials", 2);
  const std::vector<PipelineTrial> rows = pipeline_trials(profile.related_trials.trials);
  if (rows.empty()) {
    doc.add_paragraph(status.answered() ? "None found in this run." : lookup_sentence(status));
    return;
  }
  // Reached only with rows in hand: a failed search does not hide the trials that other searches
  // found, but the reader is told the list may be short.
  if (status.state == LookupStatus::State::failed)
    italic_note(doc,
                "Some ClinicalTrials.gov searches failed in this run -- the trials below may not be all there are.");

  // The chart counts the same rows the table lists, by phase and status together.
  std::vector<std::pair<std::string, long long>> groups;
  // Groups are kept in order of first appearance, which a map keyed by label would lose.
  for (const PipelineTrial& row : rows) {
    const std::string key = row.phase + " \u00b7 " + row.status;
    auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (found == groups.end())
      groups.push_back({key, 1});
    else
      ++found->second;
  }
  // Largest group first, with ties left in order of appearance. One "Phase 3 · Completed" row
  // followed by two "Phase 2 · Recruiting" rows gives the Phase 2 bar (2) and then the Phase 3 bar
  // (1).
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<ChartBar> bars;
  for (const auto& [label, count] : groups) bars.push_back({label, static_cast<double>(count)});
  add_bar_chart(doc, ReportChart{"Related trials by phase and status", std::move(bars), true, "", "Trials"});

  const std::vector<std::string> headers = {
      "Trial",
      "Sponsor",
      "Phase",
      "Status",
      "Start",
      "Enrollment",
      std::string("Mechanism and potential (") + SNAPSHOT_LABEL + ", local model)"};
  ooxml::Table table = doc.add_table(rows.size() + 1, headers.size());
  // Seven widths for the seven headers, 6.5 inches in total as in the comparators table.
  table.set_column_widths({1.55, 0.95, 0.6, 0.7, 0.6, 0.75, 1.35});
  header_row(table, headers);
  for (size_t r = 0; r < rows.size(); ++r) {
    const PipelineTrial& row = rows[r];
    // The title uses the paragraph the cell already has; conditions and link add their own only
    // when present, so a sparse trial leaves no blank lines.
    ooxml::TableCell trial = table.cell(r + 1, 0);
    trial.first_paragraph().add_run(row.title).set_bold().set_size(TABLE_TEXT_SIZE);
    if (!row.conditions.empty()) trial.add_paragraph().add_run(row.conditions).set_size(TABLE_TEXT_SIZE);
    if (!row.url.empty()) {
      Paragraph link = trial.add_paragraph();
      add_hyperlink(link, row.url, row.nct_id.empty() ? row.url : row.nct_id);
    }
    cell_text(table, r + 1, 1, or_dash(row.sponsor));
    // Phase and status need no dash, since pipeline_trials fills both with a fallback text when
    // nothing was recorded.
    cell_text(table, r + 1, 2, row.phase);
    cell_text(table, r + 1, 3, row.status);
    cell_text(table, r + 1, 4, or_dash(readable_date(row.start)));
    // A recorded enrollment of zero is printed as a number; the dash means that no usable number
    // was stored.
    cell_text(table, r + 1, 5, row.enrollment ? grouped(*row.enrollment) : std::string(EMPTY_CELL));
    ooxml::TableCell snapshot = table.cell(r + 1, 6);
    const TrialSnapshot& s = row.snapshot;
    // This test has to come first: for a trial without a recorded reading, trial_snapshot sets no
    // unavailable text, so the next branch would have nothing to print.
    if (!s.recorded) {
      cell_text(table, r + 1, 6, "Not recorded for this run");
    } else if (!s.available) {
      snapshot.first_paragraph().add_run(s.unavailable).set_italic().set_size(TABLE_TEXT_SIZE);
    } else {
      Paragraph mechanism = snapshot.first_paragraph();
      mechanism.add_run("Mechanism: ").set_bold().set_size(TABLE_TEXT_SIZE);
      mechanism.add_run(s.mechanism).set_italic().set_size(TABLE_TEXT_SIZE);
      Paragraph potential = snapshot.add_paragraph();
      potential.add_run("Potential: ").set_bold().set_size(TABLE_TEXT_SIZE);
      potential.add_run(s.potential).set_italic().set_size(TABLE_TEXT_SIZE);
    }
  }
  italic_note(doc,
              std::string("Phase, status, start, enrollment and conditions are the registry's own entries. The last "
                          "column is ") +
                  SNAPSHOT_LABEL +
                  " by the local AI model: a reading to check against the registry record, not a finding.",
              9);
}

// The rows come from the threat matrix, while activity_counts counts the designations in the
// profile. With no rows the sentence is written and the loop simply does nothing.
void render_orphan_rows(Document& doc, const ThreatMatrix& matrix, const LookupStatus& orphan) {
  doc.add_heading("Orphan drug designations in this class", 2);
  const auto& orphan_rows = matrix.orphan_rows;
  if (orphan_rows.empty()) doc.add_paragraph(orphan.answered() ? "None found in this run." : lookup_sentence(orphan));
  for (const auto& row : orphan_rows)
    labeled_paragraph(doc, row.generic_name, row.sponsor + " -- " + row.designation_status);
}

}  // namespace

// Sorts a stored reading into three cases: not recorded, recorded but unavailable with a text
// saying so, or available with both fields filled. Readers must check `recorded` and `available`
// before using the texts.
TrialSnapshot trial_snapshot(const Json& trial) {
  TrialSnapshot snapshot;
  const Json* recorded = member(trial, "profile");
  // A missing or malformed reading counts as not recorded, which is worded differently from a
  // model that gave no answer.
  if (!recorded || !recorded->is_object()) return snapshot;
  snapshot.recorded = true;
  const std::string mechanism = model_text(*recorded, "moa");
  const std::string potential = model_text(*recorded, "therapeutic_potential");
  // The unavailable snapshot writes the same "Not available (…)" in every field.
  if (mechanism.rfind(UNAVAILABLE_PREFIX, 0) == 0 || potential.rfind(UNAVAILABLE_PREFIX, 0) == 0) {
    // One marked field is enough to drop the whole reading, even if the other holds text; the
    // mechanism's wording is used when both are marked.
    snapshot.unavailable = mechanism.rfind(UNAVAILABLE_PREFIX, 0) == 0 ? mechanism : potential;
    return snapshot;
  }
  // Only two empty fields make the reading unavailable. If one has text, the reading stands and
  // the other shows "Not specified".
  if (mechanism.empty() && potential.empty()) {
    snapshot.unavailable = "Not available (no reading recorded)";
    return snapshot;
  }
  snapshot.available = true;
  snapshot.mechanism = mechanism.empty() ? "Not specified" : mechanism;
  snapshot.potential = potential.empty() ? "Not specified" : potential;
  return snapshot;
}

// The one-line form of the same three cases. An empty result means there is no reading to mention,
// so callers should test for it before adding a line.
std::string snapshot_line(const TrialSnapshot& snapshot) {
  if (!snapshot.recorded) return "";
  const std::string label = std::string(SNAPSHOT_LABEL) + " (local AI model): ";
  if (!snapshot.available) return label + snapshot.unavailable;
  return label + "mechanism -- " + snapshot.mechanism + "; therapeutic potential -- " + snapshot.potential;
}

// Keeps the stored order and skips entries that are not JSON objects, so there can be fewer rows
// than stored trials. Counts shown to the reader should therefore use the rows.
std::vector<PipelineTrial> pipeline_trials(const std::vector<Json>& trials) {
  std::vector<PipelineTrial> rows;
  for (const Json& trial : trials) {
    if (!trial.is_object()) continue;
    PipelineTrial row;
    row.title = clean_text(string_member(trial, "title"));
    if (row.title.empty()) row.title = "(untitled)";
    row.nct_id = clean_text(string_member(trial, "nct_id"));
    row.url = string_member(trial, "url");
    // Used only when the record has no id of its own: whatever follows the study prefix becomes
    // the id, so a link ending in "NCT00000000" yields exactly that.
    if (row.nct_id.empty() && row.url.rfind("https://clinicaltrials.gov/study/", 0) == 0)
      row.nct_id = row.url.substr(std::string("https://clinicaltrials.gov/study/").size());
    row.sponsor = clean_text(string_member(trial, "org"));
    // The placeholder is emptied so that the table shows a dash, as it does for a sponsor that was
    // never stored.
    if (row.sponsor == "Unknown sponsor") row.sponsor.clear();
    row.phase = clean_text(string_member(trial, "phase_label"));
    row.status = clean_text(string_member(trial, "status_label"));
    const std::string combined = string_member(trial, "phase");
    // Fills only what the separate labels left empty. With no labels, "Phase 2 · Recruiting" gives
    // phase "Phase 2" and status "Recruiting"; with a phase label present, only the status is
    // taken from it.
    if (const size_t cut = combined.find(COMBINED_SEPARATOR); cut != std::string::npos) {
      if (row.phase.empty()) row.phase = clean_text(combined.substr(0, cut));
      if (row.status.empty()) row.status = clean_text(combined.substr(cut + std::string(COMBINED_SEPARATOR).size()));
    } else if (row.phase.empty()) {
      // Without the separator the whole text is taken as a phase, and the status is left to its
      // fallback.
      row.phase = clean_text(combined);
    }
    // The fallbacks must come after the combined field is read: set earlier, they would make the
    // labels look filled and block the split.
    if (row.phase.empty()) row.phase = "Not specified";
    if (row.status.empty()) row.status = "Unknown";
    const std::string start = clean_text(string_member(trial, "fiscal_year"));
    row.start = equals_ignore_case(start, "unknown") ? std::string() : start;
    // Text, fractions and negative numbers are ignored, leaving the enrollment unset instead of
    // showing a doubtful figure.
    if (const Json* enrollment = member(trial, "enrollment");
        enrollment && enrollment->is_number_integer() && enrollment->get<long long>() >= 0)
      row.enrollment = enrollment->get<long long>();
    std::vector<std::string> conditions;
    for (const std::string& condition : string_items(trial, "conditions"))
      if (!clean_text(condition).empty()) conditions.push_back(clean_text(condition));
    // Counted after blank entries are dropped and before the resize. Five conditions leave listed
    // at 5, and the cell names the first three followed by "and 2 more".
    const size_t listed = conditions.size();
    if (listed > 3) {
      conditions.resize(3);
      conditions.push_back("and " + std::to_string(listed - 3) + " more");
    }
    row.conditions = join(conditions);
    row.snapshot = trial_snapshot(trial);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Matches the whole status, ignoring case, so "Completed" and the fallback "Unknown" do not count
// as open.
bool recruiting_or_active(const std::string& status) {
  static const char* const open[] = {"Recruiting", "Not yet recruiting", "Enrolling by invitation",
                                     "Active, not recruiting"};
  return std::any_of(std::begin(open), std::end(open), [&](const char* s) { return equals_ignore_case(status, s); });
}

// Says what the activity signal rests on, in one phrase without a final period, because the caller
// wraps it in "Counts … .".
std::string activity_counts(const Profile& profile) {
  const LookupStatus trials = trials_lookup_status(profile);
  const LookupStatus orphan = orphan_lookup_status(profile);
  const std::vector<PipelineTrial> rows = pipeline_trials(profile.related_trials.trials);
  std::string trial_part;
  // A number is withheld only when there are no rows and no answer. Rows that exist are counted
  // even after a failure, and the text then says that some searches failed.
  if (rows.empty() && !trials.answered()) {
    trial_part = unknown_count("related trials", trials);
  } else {
    const auto open =
        std::count_if(rows.begin(), rows.end(), [](const auto& r) { return recruiting_or_active(r.status); });
    trial_part = counted(static_cast<long long>(rows.size()), "related trial", "related trials") +
                 " listed from the registry (" + grouped(open) + " recruiting or active)";
    if (trials.state == LookupStatus::State::failed) trial_part += ", some registry searches having failed";
  }
  const size_t designations = profile.orphan_drug.designations.size();
  // Same rule as for trials: zero is stated as a count only if the orphan lookup answered, and
  // designations on record are counted whatever the status.
  const std::string orphan_part =
      designations == 0 && !orphan.answered()
          ? unknown_count("orphan designations", orphan)
          : counted(static_cast<long long>(designations), "orphan designation", "orphan designations") +
                " in this class";
  return trial_part + " and " + orphan_part;
}

std::string crowding_counts(const Profile& profile) {
  const LookupStatus status = approvals_status(profile);
  // A profile without an openFDA record is treated as an empty one, so the status alone decides
  // the wording below.
  const OpenFdaRecord openfda = profile.openfda.value_or(OpenFdaRecord{});
  if (openfda.approvals.empty() && !status.answered()) return unknown_count("approved comparable products", status);
  std::string text = "the approved comparable products found in Drugs@FDA: ";
  // Runs that recorded no service totals fall back to the length of the approvals list.
  text += openfda.totals ? applications_found(openfda)
                         : counted(static_cast<long long>(openfda.approvals.size()), "application", "applications");
  if (openfda.totals && openfda.totals->generic_applications > 0) text += " (generics are not counted as competitors)";
  return text;
}

// The orphan and trials statuses are read once and handed down, so the signals and the later lists
// explain a missing answer in the same way.
void render_competitive_intelligence_body(Document& doc, const Profile& profile, const ThreatMatrix& matrix,
                                          const SectionFrame& frame, const CivilDate& today) {
  const LookupStatus orphan = orphan_lookup_status(profile);
  const LookupStatus trials = trials_lookup_status(profile);
  render_section_start(doc, frame);
  render_signals(doc, profile, matrix, orphan, trials);
  render_approved_comparators(doc, profile, today);
  render_pipeline(doc, profile, trials);
  render_orphan_rows(doc, matrix, orphan);
}

// An empty list of sources returns false, since all_of alone would be true for it. A failed lookup
// also returns false, so a failure is not passed off as a source that was never asked.
bool nothing_to_show(const std::vector<LookupStatus>& sources) {
  return !sources.empty() && std::all_of(sources.begin(), sources.end(), [](const LookupStatus& s) {
    return s.state == LookupStatus::State::not_searched || s.state == LookupStatus::State::not_applicable;
  });
}

// Builds and saves a complete document. `why` is placed after a colon and followed by a period, so
// it should be a fragment without its own full stop.
void write_nothing_to_show_report(Context& ctx, const Profile& profile, const std::string& output_path,
                                  const std::string& title, const SectionFrame& section, const std::string& why) {
  Document doc = start_report_document(ctx, title, profile.intake.molecule);
  // A copy is changed, not the caller's frame: the section opens a new document, so it needs
  // neither a page break nor a link back.
  SectionFrame heading = section;
  heading.new_page = false;
  heading.back_link = false;
  render_section_start(doc, heading);
  const std::vector<std::string> services = services_asked(profile);
  doc.add_paragraph("Nothing to show for " + profile.intake.molecule + " in this report: " + why + ". " +
                    (services.empty()
                         ? std::string("This run asked no public service.")
                         : "This run did look at " + and_list(services) +
                               ": what they hold for this asset is in the pre-screen report, and every query is "
                               "listed under Sources below."));
  // The sources take the number after the given section, so the headings stay in sequence.
  render_sources_section(
      doc, profile,
      SectionFrame{section.number + 1, SOURCES_TITLE, SOURCES_BOOKMARK.anchor, SOURCES_BOOKMARK.id, false});
  // Set before the save, as a later change would not reach the written file.
  doc.core_properties().title = title + ": " + profile.intake.molecule;
  doc.save(output_path);
}

}  // namespace torvane
