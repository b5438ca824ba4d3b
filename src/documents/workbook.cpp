#include "documents/workbook.h"

#include <filesystem>

#include "core/text.h"
#include "core/verdicts.h"
#include "core/vocab.h"
#include "documents/lookup_scope.h"
#include "platform/calendar.h"

namespace torvane {

namespace {

using Cell = XlsxCell;

bool digits(const std::string& text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// A whole date in the forms the services send (20170925, 2017-09-25..., "Tue, 16 Dec 2026 ...");
// anything less (a month, "N/A") is not a date.
std::optional<CivilDate> date_in(const std::string& text) {
  CivilDate date;
  if (text.size() == 8 && digits(text, 0, 8)) {
    date = {std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)), std::stoi(text.substr(6, 2))};
  } else if (digits(text, 0, 4) && text.size() >= 10 && text[4] == '-' && digits(text, 5, 2) && text[7] == '-' &&
             digits(text, 8, 2) && (text.size() == 10 || text[10] == 'T' || text[10] == ' ')) {
    date = {std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
  } else {
    std::tm parsed{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y", &parsed);
    if (!end) return std::nullopt;
    date = civil_date_of(parsed);
  }
  if (!is_real_date(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

Cell date_or_text(const std::string& text) {
  if (auto date = date_in(text)) return Cell::of_date(date->year, date->month, date->day);
  return Cell::of_text(text == "N/A" ? "" : text);
}

Cell text_of(const Json& value) {
  if (value.is_number()) return Cell::of_number(value.get<double>());
  const std::string text = service_text(value);
  return Cell::of_text(text == "N/A" ? "" : text);
}

Cell date_of(const Json& value) { return date_or_text(service_text(value)); }

Cell number_of(const Json& value) {
  if (value.is_number()) return Cell::of_number(value.get<double>());
  const std::string text = service_text(value);
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (!text.empty() && end && *end == '\0') return Cell::of_number(number);
  return Cell::of_text(text == "N/A" ? "" : text);
}

Cell optional_text(const std::optional<std::string>& text) { return Cell::of_text(text.value_or("")); }

XlsxSheet table(std::string name, std::vector<std::string> header) {
  XlsxSheet sheet;
  sheet.name = std::move(name);
  sheet.header = std::move(header);
  return sheet;
}

// Nothing to show: the lookup's own reason, else "none found".
void say_when_empty(XlsxSheet& sheet, const LookupStatus& status, const std::string& none_found) {
  if (!sheet.rows.empty()) return;
  const std::string reason = lookup_sentence(status);
  sheet.note = reason.empty() ? none_found : reason;
}

LookupStatus not_applicable(const std::string& reason) {
  return LookupStatus{LookupStatus::State::not_applicable, reason};
}

// An openFDA endpoint's lookup: failed when the record lists a failed call to it.
LookupStatus endpoint_status(const std::optional<std::vector<std::string>>& failed, std::string_view endpoint) {
  for (const auto& item : failed.value_or(std::vector<std::string>{}))
    if (item.find(endpoint) != std::string::npos)
      return LookupStatus{LookupStatus::State::failed, "no answer from openFDA (" + item + ")"};
  return {};
}

XlsxSheet summary_sheet(const Profile& profile, const WorkbookRun& run) {
  XlsxSheet sheet = table("Summary", {"Item", "Value"});
  auto add = [&](const std::string& item, Cell value) {
    sheet.rows.push_back({Cell::of_text(item), std::move(value)});
  };
  const Intake& intake = profile.intake;
  add("Asset", Cell::of_text(intake.molecule));
  add("Entity type", Cell::of_text(label_of(ENTITY_TYPES(), intake.entity_type)));
  add("Stage", Cell::of_text(label_of(STAGES(), intake.stage)));
  add("Species", Cell::of_text(label_of(SPECIES(), intake.species.key())));
  add("Additional context", Cell::of_text(intake.context.value_or("")));
  add("Search terms you gave", Cell::of_text(join(intake.search_terms, "; ")));
  const CivilDate day = civil_date_of(run.run_at);
  add("Run date", Cell::of_date(day.year, day.month, day.day));
  const bool ai_text = profile.synthesis.available;
  add("Local model", Cell::of_text(ai_text ? run.model + " (AI text in the report)" : "no AI text in this run"));
  if (profile.reporting_window) add("Adverse events and recalls", Cell::of_text(profile.reporting_window->label));
  add("Report", Cell::of_text(std::filesystem::path(run.report_path).filename().string()));
  // The scorecard as the documents show it, computed from the same profile.
  for (const DimensionVerdict& row : build_scorecard(profile).rows)
    add(std::string("Verdict: ") + dimension_name(row.dimension),
        Cell::of_text(std::string(verdict_word(row.verdict)) + " -- " + join(row.figures, "; ") +
                      (row.figures.empty() ? "" : ". ") + row.rule));
  add("About the verdicts", Cell::of_text(SCORECARD_ORIENTATION_NOTE));
  return sheet;
}

XlsxSheet comparables_sheet(const Profile& profile) {
  XlsxSheet sheet = table(
      "Comparables", {"Brand", "Generic name", "Application", "Type", "Sponsor", "First approval", "Latest submission",
                      "Submission status", "Submission date", "Route", "Dosage form", "Marketing status"});
  if (profile.is_animal()) {
    sheet.note = "Comparable approved products are looked up for human assets only (Drugs@FDA).";
    return sheet;
  }
  const OpenFdaRecord record = profile.openfda.value_or(OpenFdaRecord{});
  for (const Approval& a : record.approvals)
    sheet.rows.push_back({Cell::of_text(join(a.brand_names, "; ")), Cell::of_text(join(a.generic_names, "; ")),
                          Cell::of_link(a.url, a.application_number.value_or("")),
                          optional_text(a.application_type_prefix), optional_text(a.sponsor_name),
                          date_or_text(a.original_approval_date.value_or("")), optional_text(a.latest_submission_type),
                          optional_text(a.latest_submission_status),
                          date_or_text(a.latest_submission_date.value_or("")), Cell::of_text(join(a.routes, "; ")),
                          Cell::of_text(join(a.dosage_forms, "; ")), Cell::of_text(join(a.marketing_statuses, "; "))});
  say_when_empty(sheet, endpoint_status(record.failed_queries, "drugsfda"), "No Drugs@FDA application was found.");
  return sheet;
}

XlsxSheet adverse_events_sheet(const Profile& profile) {
  XlsxSheet sheet = table("Adverse events", {"Table", "Term", "Reports"});
  const bool animal = profile.is_animal();
  const AdverseEvents events = animal ? profile.animal_veterinary.value_or(AnimalRecord{}).adverse_events
                                      : profile.openfda.value_or(OpenFdaRecord{}).adverse_events;
  const auto failed = animal ? profile.animal_veterinary.value_or(AnimalRecord{}).failed_queries
                             : profile.openfda.value_or(OpenFdaRecord{}).failed_queries;
  const LookupStatus status = endpoint_status(failed, "event");
  if (status.answered()) {
    auto add = [&](const char* part, const std::string& term, long long reports) {
      sheet.rows.push_back({Cell::of_text(part), Cell::of_text(term), Cell::of_number(static_cast<double>(reports))});
    };
    add("All reports", "total", events.total_reports);
    for (const auto& t : events.per_term_totals) add("Reports per search term", t.term, t.total_reports);
    for (const auto& r : events.top_reactions) add("Top reactions", r.term, r.count);
    for (const auto& s : events.serious_breakdown) {
      const std::string flag = s.serious_flag.is_string() ? s.serious_flag.get<std::string>() : s.serious_flag.dump();
      add("Seriousness",
          flag == "1" || flag == "true"    ? "serious"
          : flag == "2" || flag == "false" ? "not serious"
                                           : flag,
          s.count);
    }
    for (const auto& s : events.species_breakdown.value_or(std::vector<TermCount>{}))
      add("Species", s.term == "Human" ? "Human (exposure reports)" : s.term, s.count);
  }
  say_when_empty(sheet, status, "No adverse-event report was found.");
  return sheet;
}

XlsxSheet recalls_sheet(const Profile& profile) {
  XlsxSheet sheet = table("Recalls", {"Recall number", "Classification", "Status", "Product", "Reason", "Initiated",
                                      "Voluntary or mandated", "Distribution", "Recalling firm"});
  if (profile.is_animal()) {
    sheet.note = "Recalls are looked up for human assets only (openFDA drug enforcement reports).";
    return sheet;
  }
  const OpenFdaRecord record = profile.openfda.value_or(OpenFdaRecord{});
  for (const Recall& r : record.recalls)
    sheet.rows.push_back({text_of(r.recall_number), text_of(r.classification), text_of(r.status),
                          text_of(r.product_description), text_of(r.reason_for_recall),
                          date_of(r.recall_initiation_date), text_of(r.voluntary_mandated),
                          text_of(r.distribution_pattern), Cell::of_text(r.recalling_firm.value_or(""))});
  say_when_empty(sheet, endpoint_status(record.failed_queries, "enforcement"), "No recall was found.");
  return sheet;
}

XlsxSheet labels_sheet(const Profile& profile) {
  XlsxSheet sheet = table("Labels", {"Brand", "Generic name", "Route", "Product type", "Boxed warning",
                                     "Boxed warning text", "Indications and usage", "Label effective"});
  if (profile.is_animal()) {
    sheet.note = "Product labels are looked up for human assets only (openFDA drug labels).";
    return sheet;
  }
  const OpenFdaRecord record = profile.openfda.value_or(OpenFdaRecord{});
  for (const Label& l : record.labels)
    sheet.rows.push_back({Cell::of_text(join(l.brand_names, "; ")), Cell::of_text(join(l.generic_names, "; ")),
                          Cell::of_text(l.route), Cell::of_text(l.product_type),
                          Cell::of_text(l.has_boxed_warning ? "Yes" : "No"), Cell::of_text(l.boxed_warning_snippet),
                          Cell::of_text(l.indications_and_usage), date_or_text(l.effective_time)});
  say_when_empty(sheet, endpoint_status(record.failed_queries, "label"), "No product label was found.");
  return sheet;
}

XlsxSheet prices_sheet(const Profile& profile) {
  XlsxSheet sheet =
      table("Prices (NADAC)", {"Product (NDC description)", "NADAC per unit", "Unit", "Effective", "Pharmacy type"});
  const ReimbursementRecord& cms = profile.cms_reimbursement;
  for (const PricingRow& p : cms.pricing) {
    Cell price = number_of(p.nadac_per_unit);
    if (price.kind == XlsxCell::Kind::number) price = Cell::of_currency(price.number);
    sheet.rows.push_back({text_of(p.ndc_description), price, text_of(p.pricing_unit), date_of(p.effective_date),
                          text_of(p.pharmacy_type)});
  }
  LookupStatus status;
  if (!cms.live_lookup_available)
    status = not_applicable("Medicaid NADAC prices human outpatient drugs, not animal-health products");
  else if (cms.failed_queries && !cms.failed_queries->empty())
    status = LookupStatus{LookupStatus::State::failed, "the Medicaid NADAC lookup failed"};
  say_when_empty(sheet, status, "No NADAC price row was found.");
  return sheet;
}

XlsxSheet trials_sheet(const Profile& profile) {
  XlsxSheet sheet = table("Trials", {"NCT number", "Title", "Phase", "Status", "Sponsor", "Start", "Primary completion",
                                     "Enrollment", "Conditions", "Last update posted"});
  // The registry module's trial records, read by its own member names.
  for (const Json& trial : profile.related_trials.trials) {
    const Json* enrollment = member(trial, "enrollment");
    sheet.rows.push_back(
        {Cell::of_link(string_member(trial, "url"), string_member(trial, "nct_id")),
         Cell::of_text(string_member(trial, "title")), Cell::of_text(string_member(trial, "phase_label")),
         Cell::of_text(string_member(trial, "status_label")), Cell::of_text(string_member(trial, "org")),
         date_or_text(string_member(trial, "fiscal_year")), date_or_text(string_member(trial, "primary_completion")),
         number_of(enrollment ? *enrollment : Json()), Cell::of_text(join(string_items(trial, "conditions"), "; ")),
         date_or_text(string_member(trial, "last_update_posted"))});
  }
  say_when_empty(sheet, trials_lookup_status(profile), "No related trial was found.");
  return sheet;
}

XlsxSheet orphan_sheet(const Profile& profile) {
  XlsxSheet sheet = table("Orphan designations", {"Generic name", "Trade name", "Sponsor", "Designation", "Designated",
                                                  "Status", "Marketing approval", "Exclusivity end"});
  for (const Designation& d : profile.orphan_drug.designations)
    sheet.rows.push_back({text_of(d.generic_name), text_of(d.trade_name), text_of(d.sponsor),
                          Cell::of_text(d.orphan_designation), date_of(d.designated_date),
                          text_of(d.designation_status), date_of(d.marketing_approval_date),
                          date_of(d.exclusivity_end_date)});
  say_when_empty(sheet, orphan_lookup_status(profile), "No orphan designation was found.");
  return sheet;
}

XlsxSheet news_sheet(const Profile& profile) {
  XlsxSheet sheet = table("News", {"Headline", "Source", "Published"});
  for (const NewsArticle& a : profile.news.articles)
    sheet.rows.push_back({Cell::of_link(a.link, a.title), Cell::of_text(a.source), date_or_text(a.published)});
  if (sheet.rows.empty())
    sheet.note = profile.news.query.empty() ? "News was not searched in this run."
                                            : "No headline was found for \"" + profile.news.query + "\".";
  return sheet;
}

XlsxSheet patents_sheet(const Profile& profile) {
  XlsxSheet sheet = table("Patents & exclusivity", {"Product", "Application", "Listed in", "Kind", "Patent or code",
                                                    "Meaning", "Expires", "Drug substance", "Drug product", "Use codes",
                                                    "Delisting requested", "Pediatric extension"});
  if (profile.is_animal()) {
    sheet.note =
        "FDA publishes animal drugs' patents and exclusivities only as monthly report pages (the Green "
        "Book), not as a data file: they are not covered.";
    return sheet;
  }
  if (!profile.patents_exclusivity) {
    sheet.note = "Patent and exclusivity listings were not recorded in this run.";
    return sheet;
  }
  const PatentExclusivityRecord& record = *profile.patents_exclusivity;
  auto yes_no = [](bool value) { return Cell::of_text(value ? "Yes" : "No"); };
  for (const ListedApplication& app : record.applications) {
    for (const ListedPatent& patent : app.patents)
      sheet.rows.push_back({Cell::of_text(app.product), Cell::of_text(app.application), Cell::of_text(app.source),
                            Cell::of_text("Patent"), Cell::of_text(patent.number), Cell::of_text(""),
                            date_or_text(patent.expiry), yes_no(patent.drug_substance), yes_no(patent.drug_product),
                            Cell::of_text(join(patent.use_codes, "; ")), yes_no(patent.delist_requested),
                            yes_no(patent.pediatric_extension)});
    for (const ListedExclusivity& exclusivity : app.exclusivities)
      sheet.rows.push_back({Cell::of_text(app.product), Cell::of_text(app.application), Cell::of_text(app.source),
                            Cell::of_text("Exclusivity"), Cell::of_text(exclusivity.code),
                            Cell::of_text(exclusivity.meaning), date_or_text(exclusivity.expiry)});
  }
  say_when_empty(sheet, record.lookup, "No listed patent or exclusivity was found for the comparable products.");
  return sheet;
}

std::string status_text(const LookupStatus& status, std::size_t rows) {
  if (!status.answered()) return lookup_sentence(status);
  return counted(static_cast<long long>(rows), "record", "records");
}

// What the run asked each service, as the documents' Sources section lists it.
XlsxSheet recorded_sources_sheet(const SourcesRecord& sources, const Profile& profile) {
  XlsxSheet sheet = table("Sources", {"Source", "Asked", "Records shown", "Service total", "Retrieved",
                                      "Dataset last updated", "Public page", "No answer"});
  auto count = [](const std::optional<long long>& n) {
    return n ? Cell::of_number(static_cast<double>(*n)) : Cell::of_text("");
  };
  for (const SourceQuery& q : sources.queries)
    sheet.rows.push_back({Cell::of_text(q.source), Cell::of_text(q.query), count(q.shown), count(q.total),
                          Cell::of_text(q.retrieved_at), Cell::of_text(q.dataset_updated.value_or("")),
                          Cell::of_link(q.public_url, q.public_url), Cell::of_text(q.failure)});
  const std::string ai = sources.ai.state == AiAuthorship::State::used
                             ? "AI text by the local model " + sources.ai.model
                         : sources.ai.state == AiAuthorship::State::skipped
                             ? "No AI text: the local model was skipped at the user's request"
                             : "No AI text: the local model was unavailable";
  // FDA's reference files are downloads, not queries: their release and when it was fetched.
  if (profile.patents_exclusivity)
    for (const ReferenceRelease& release : profile.patents_exclusivity->releases)
      sheet.rows.push_back({Cell::of_text(release.name), Cell::of_text("the whole file"), Cell::of_text(""),
                            Cell::of_text(""), Cell::of_text(release.fetched.value_or("")),
                            Cell::of_text(release.file_date.value_or("")),
                            Cell::of_link(release.address, release.address), Cell::of_text(release.note.value_or(""))});
  sheet.rows.push_back({Cell::of_text("Local model"), Cell::of_text(ai)});
  return sheet;
}

XlsxSheet sources_sheet(const Profile& profile, const std::vector<XlsxSheet>& sheets) {
  if (profile.sources) return recorded_sources_sheet(*profile.sources, profile);
  XlsxSheet sheet = table("Sources", {"Sheet", "Source", "What this workbook holds", "Searched for"});
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"Comparables", "openFDA Drugs@FDA"},
      {"Adverse events", profile.is_animal() ? "openFDA animal and veterinary adverse events" : "openFDA FAERS"},
      {"Recalls", "openFDA drug enforcement reports"},
      {"Labels", "openFDA drug labels"},
      {"Prices (NADAC)", "Medicaid NADAC (data.medicaid.gov)"},
      {"Trials", "ClinicalTrials.gov"},
      {"Orphan designations", "MyChem.info (FDA orphan designations)"},
      {"News", "Google News RSS"}};
  const std::vector<std::string> terms = profile.is_animal()
                                             ? profile.animal_veterinary.value_or(AnimalRecord{}).search_terms
                                             : profile.openfda.value_or(OpenFdaRecord{}).search_terms;
  for (const auto& [name, source] : sources) {
    const auto found = std::find_if(sheets.begin(), sheets.end(), [&](const XlsxSheet& s) { return s.name == name; });
    if (found == sheets.end()) continue;
    const std::string holds = found->note ? *found->note : status_text({}, found->rows.size());
    const std::string searched = name == "News" ? profile.news.query : join(terms, "; ");
    sheet.rows.push_back({Cell::of_text(name), Cell::of_text(source), Cell::of_text(holds), Cell::of_text(searched)});
  }
  sheet.rows.push_back({Cell::of_text(""), Cell::of_text("This run did not record its requests' totals and dates.")});
  return sheet;
}

}  // namespace

XlsxBook build_workbook(const Profile& profile, const WorkbookRun& run) {
  XlsxBook book;
  book.title = profile.intake.molecule + " -- evidence workbook";
  std::tm moment = run.run_at;
  // The run's own moment (its zone offset taken out), never the clock: the same run, the same bytes.
  book.created = timegm(&moment) - run.run_at.tm_gmtoff;
  book.sheets = {
      summary_sheet(profile, run), comparables_sheet(profile), patents_sheet(profile), adverse_events_sheet(profile),
      recalls_sheet(profile),      labels_sheet(profile),      prices_sheet(profile),  trials_sheet(profile),
      orphan_sheet(profile),       news_sheet(profile)};
  book.sheets.push_back(sources_sheet(profile, book.sheets));
  return book;
}

std::string workbook_path_for(const std::string& report_path) {
  return std::filesystem::path(report_path).replace_extension(".xlsx").string();
}

Status write_workbook(const Profile& profile, const WorkbookRun& run, const std::string& path) {
  return write_xlsx(build_workbook(profile, run), path);
}

}  // namespace torvane
