#include "documents/report_sections.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/disclosure.h"
#include "core/public_sites.h"
#include "core/runtime_paths.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/vocab.h"
#include "documents/charts.h"
#include "documents/comparables.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// A text member for display: strings as they are, numbers and booleans as text, otherwise the fallback.
std::string shown(const Json& object, const std::string& key, const std::string& fallback = "N/A") {
  const Json* value = member(object, key);
  if (!value || value->is_null()) return fallback;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return bool_text(value->get<bool>(), BoolSpelling::Capitalised);
  if (value->is_number()) return value->dump();
  return fallback;
}

std::string joined_or_na(const Json& object, const std::string& key) {
  auto items = string_items(object, key);
  return items.empty() ? "N/A" : join(items);
}

std::string count_text(const Json& object, const std::string& key) {
  return std::to_string(integer_member(object, key, 0));
}

// A paragraph of inline labels: each bold label names the plain run after it.
Paragraph inline_labels(Document& doc, const std::vector<std::pair<std::string, std::string>>& pairs) {
  Paragraph paragraph = doc.add_paragraph();
  for (const auto& [label, value] : pairs) {
    paragraph.add_run(label).set_bold();
    paragraph.add_run(value);
  }
  return paragraph;
}

void bullet(Document& doc, const std::string& text) { doc.add_paragraph(text, "List Bullet"); }

void count_bullets(Document& doc, const Json& rows, const std::string& name_key, const std::string& count_key,
                   const std::string& missing_name = "Unknown") {
  for (const auto& row : rows) bullet(doc, shown(row, name_key, missing_name) + ": " + count_text(row, count_key));
}

// The bars of a list as its bullets show it: the same labels, counts and order.
std::vector<ChartBar> bars_of(const Json& rows, const std::string& name_key, const std::string& count_key,
                              bool skip_zero = false) {
  std::vector<ChartBar> bars;
  for (const auto& row : rows) {
    const long long count = integer_member(row, count_key, 0);
    if (skip_zero && count == 0) continue;
    bars.push_back({shown(row, name_key, "Unknown"), static_cast<double>(count)});
  }
  return bars;
}

// openFDA's seriousness term comes in several forms: FAERS counts 1 (serious) and 2, the animal
// index a boolean that may come back as true/false or 1/0, as text or as a number.
std::string seriousness_label(const Json& row) {
  const Json* flag = member(row, "serious_flag");
  if (flag && flag->is_boolean()) return flag->get<bool>() ? "Serious" : "Non-serious";
  std::string word;
  if (flag && flag->is_number()) {
    const double value = flag->get<double>();
    word = value == 1 ? "1" : value == 0 ? "0" : value == 2 ? "2" : "";
  } else if (flag && flag->is_string()) {
    word = to_lower(trim(flag->get<std::string>()));
  }
  if (word == "1" || word == "true") return "Serious";
  if (word == "0" || word == "2" || word == "false") return "Non-serious";
  return shown(row, "serious_flag", "Unknown");
}

// The seriousness buckets under their labels, for the bullets and the chart alike.
Json seriousness_rows(const Json& buckets) {
  Json rows = Json::array();
  for (const auto& bucket : buckets)
    rows.push_back(Json{{"label", seriousness_label(bucket)}, {"count", integer_member(bucket, "count", 0)}});
  return rows;
}

void chart_after_list(Document& doc, const std::string& title, std::vector<ChartBar> bars, bool horizontal = true) {
  add_bar_chart(doc, ReportChart{title, std::move(bars), horizontal, "", "Reports"});
}

// What a reader calls each openFDA endpoint a source may list as failed.
std::string lookup_name(const std::string& endpoint) {
  static const std::pair<const char*, const char*> names[] = {
      {"drug/drugsfda", "Drugs@FDA approvals"},
      {"drug/event", "FAERS adverse events"},
      {"drug/enforcement", "recalls/enforcement reports"},
      {"drug/label", "drug labeling"},
      {"animalandveterinary/event", "FDA-CVM adverse events"},
  };
  for (const auto& [key, name] : names)
    if (endpoint == key) return name;
  return endpoint;
}

// The failed lookups of a source, each named once (one endpoint fails once per request made to
// it): their zeros are not findings.
void failed_queries_note(Document& doc, const Json& record) {
  std::vector<std::string> failed;
  for (const auto& endpoint : string_items(record, "failed_queries")) {
    std::string name = lookup_name(endpoint);
    if (std::find(failed.begin(), failed.end(), name) == failed.end()) failed.push_back(name);
  }
  if (failed.empty()) return;
  italic_note(doc, "Some lookups failed in this run (" + join(failed) +
                       ") -- their zero counts and empty lists are not findings; re-run later to fill them in.");
}

// Why the per-product counts may add up to more than the combined total.
void overlap_note(Document& doc, const Json& per_term) {
  if (per_term.size() < 2) return;
  italic_note(doc,
              "A report that names several of these products counts once in the combined total and once under each "
              "product it names, so these counts can add up to more than the total.");
}

// The timing of the IRA estimate belongs to the comparator whose approval date it counts from,
// never to the asset of the report (which may be years from any approval).
std::string ira_timing_note(const Json& window, const Json& approvals) {
  const std::string earliest = string_member(window, "earliest_approval_date");
  const Json* years = member(window, "years_after_approval");
  const Json* eligible = member(window, "eligible_year_estimate");
  if (earliest.empty() || !years || !years->is_number_integer() || !eligible || !eligible->is_number_integer())
    return shown(window, "note", "");
  std::string comparator = "a comparable product";
  if (approvals.is_array())
    for (const auto& approval : approvals) {
      if (string_member(approval, "original_approval_date") != earliest) continue;
      auto names = string_items(approval, "brand_names");
      if (names.empty()) names = string_items(approval, "generic_names");
      comparator = names.empty() ? "application " + string_member(approval, "application_number") : join(names);
      break;
    }
  const std::string track = string_member(window, "track");
  const bool names_track = track.find("track") != std::string::npos;
  return "Approximate only, and about a comparator, not this asset: on the " + track + (names_track ? "" : " track") +
         " a drug becomes negotiation-ELIGIBLE (not negotiated) roughly " + std::to_string(years->get<long long>()) +
         " years after original approval -- for the earliest-approved comparable product found, " + comparator +
         " (approved " + earliest.substr(0, 4) + "), around " + std::to_string(eligible->get<long long>()) +
         ". Eligibility also requires separately ranking among Medicare's highest total-spend, single-source drugs "
         "with no generic/biosimilar competition at that time -- this estimate covers only the timing piece, not "
         "that separate spend/competition test.";
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

Document start_report_document(Context& ctx, const std::string& title) {
  Document doc;
  const std::string program_folder = executable_folder();
  ProgramLayout layout = detect_program_layout(program_folder);
  add_logo_header(doc, ctx.out, find_logo_path(program_folder, packaged_logo_folder(layout)));
  add_page_numbers(doc);
  doc.add_heading(title, 0);
  return doc;
}

Paragraph italic_note(Document& doc, const std::string& text, std::optional<double> size) {
  Paragraph paragraph = doc.add_paragraph();
  Run run = paragraph.add_run(text);
  run.set_italic();
  if (size) run.set_size(*size);
  return paragraph;
}

void labeled_link(Document& doc, const std::string& label, const std::string& url) {
  Paragraph paragraph = doc.add_paragraph();
  paragraph.add_run(label).set_bold();
  if (!url.empty()) add_hyperlink(paragraph, url, url);
}

void render_flag_entries(Document& doc, const Json& flags) {
  if (!flags.is_array()) return;
  for (const auto& flag : flags) {
    doc.add_heading(string_member(flag, "label"), 2);
    doc.add_paragraph(string_member(flag, "guidance"));
    labeled_link(doc, "More information: ", string_member(flag, "link"));
  }
}

std::string format_generated_timestamp(const std::tm& when) {
  int hour12 = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s %02d, %04d %02d:%02d %s", kMonths[(when.tm_mon % 12 + 12) % 12],
                when.tm_mday, when.tm_year + 1900, hour12, when.tm_min, when.tm_hour < 12 ? "AM" : "PM");
  return buffer;
}

std::string recall_class_label(const std::string& classification) {
  if (classification.rfind("Class ", 0) == 0) return classification;
  return "Class " + classification;
}

const Json* section_insight(const Json& profile, const std::string& key) {
  const Json* insights = member(profile, "section_insights");
  if (!insights) return nullptr;
  return member(*insights, key);
}

void render_section_start(Document& doc, const SectionFrame& frame, const Json* insight) {
  Paragraph heading = add_section_heading(doc, "Section " + std::to_string(frame.number) + ": " + frame.title, 1);
  if (frame.anchor) {
    add_bookmark(heading, *frame.anchor, frame.anchor_id);
    if (frame.back_link) add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);
  }
  if (insight && insight->is_object()) {
    const Json* available = member(*insight, "available");
    std::string text = string_member(*insight, "text");
    if (available && available->is_boolean() && available->get<bool>() && !text.empty()) {
      Paragraph paragraph = doc.add_paragraph();
      paragraph.set_space_after(8);
      paragraph.add_run(std::string(INSIGHT_LABEL) + ": ").set_bold().set_size(11);
      paragraph.add_run(text).set_size(11);
    }
  }
}

void render_intake_and_disclaimer(Document& doc, const Json& profile, const std::tm& generated_at) {
  const Json intake = object_member(profile, "intake");
  const std::string species = species_of(profile);
  const std::string entity_type = string_member(intake, "entity_type");
  const std::string context = string_member(intake, "context");

  labeled_paragraph(doc, "Entity type", label_of(ENTITY_TYPES(), entity_type), 13, "1E90FF", true);
  labeled_paragraph(doc, "Species", label_of(SPECIES(), species), 13, "1E90FF", true);
  labeled_paragraph(doc, "Target / molecule", string_member(intake, "molecule"), 13, "1E90FF", true);
  labeled_paragraph(doc, "Additional context (as entered)", context.empty() ? "None entered" : context);
  labeled_paragraph(doc, "Development stage", label_of(STAGES(), string_member(intake, "stage")));
  labeled_paragraph(doc, "Generated", format_generated_timestamp(generated_at));
  const Json terms_source = object_member(profile, species == "animal" ? "animal_veterinary" : "openfda");
  const bool chosen_by_user = !string_items(profile, "user_search_terms").empty();
  labeled_paragraph(doc,
                    chosen_by_user ? "Search terms chosen by the user (the only terms searched against FDA/CMS "
                                     "databases)"
                                   : "Actual terms searched against FDA/CMS databases",
                    join(string_items(terms_source, "search_terms")));
  const std::string window = string_member(object_member(profile, "reporting_window"), "label");
  labeled_paragraph(doc, "Reporting window (adverse events/recalls only)", window.empty() ? "Not recorded" : window);

  if (entity_type == "biologic_gene_cell_therapy") {
    Paragraph scope = doc.add_paragraph();
    scope
        .add_run(
            "Scope note for this asset type: this app's FDA approvals/safety-signal/labeling data (the openFDA "
            "section below) and the Clinical-to-Approval Velocity metric in the Asset Valuation & FTO report are "
            "CDER-scoped and built around small-molecule/NDA-pathway products -- they are likely to come back thin "
            "or unreliable for a CBER-regulated biologic, gene therapy, or cell therapy, not because none exists "
            "but because this app isn't yet looking in the right place. What DOES hold up for this entity type: "
            "Orphan Drug Designation, the ClinicalTrials.gov cross-reference, and the CMS competitive-landscape "
            "signal are all modality-agnostic -- so the Competitive Intelligence & Pipeline Disruption Dashboard, "
            "and the Orphan Exclusivity Runway / Cross-Agency Regulatory Moat sections of Asset Valuation & FTO, "
            "are the most reliable report choices for this asset today.")
        .set_bold()
        .set_size(10.5)
        .set_color("B00020");
    doc.add_paragraph();
  }

  const Json expansion = object_member(profile, "class_expansion");
  italic_note(doc, string_member(expansion, "note"));

  const Json check = object_member(expansion, "entity_type_check");
  std::string suggested = string_member(check, "suggested_entity_type");
  if (!suggested.empty()) {
    std::string explanation = string_member(check, "explanation");
    italic_note(doc, "Possible entity-type mismatch: this was entered as \"" + label_of(ENTITY_TYPES(), entity_type) +
                         "\", but local AI suggests \"" + label_of(ENTITY_TYPES(), suggested) +
                         "\" may be more accurate" + (explanation.empty() ? "" : " -- " + explanation) +
                         " (AI-recalled knowledge, not a curated database -- confirm and correct if needed; entity "
                         "type doesn't change which sections of this report were searched, but affects how results "
                         "should be read).");
  }

  const Json alignment = object_member(profile, "indication_alignment");
  const Json* checked = member(alignment, "checked");
  if (checked && checked->is_boolean() && checked->get<bool>())
    italic_note(doc, "Indication-alignment check: " + string_member(alignment, "note"));

  italic_note(doc,
              "This report summarizes what typically applies -- it is not a legal or regulatory determination. See "
              "\u201cImportant Disclaimers & Limitations\u201d at the end of this report for the full framing, scope "
              "note, and how to read the AI-generated and data-sourced sections below.");
}

void render_executive_summary_section(Document& doc, const Json& profile) {
  Paragraph heading = add_section_heading(doc, "Executive Summary", 1);
  add_bookmark(heading, EXEC_SUMMARY_BOOKMARK.anchor, EXEC_SUMMARY_BOOKMARK.id);
  add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);

  const Json synthesis = object_member(profile, "synthesis");
  const Json* available = member(synthesis, "available");
  if (available && available->is_boolean() && available->get<bool>()) {
    italic_note(doc,
                "The interpretation below is generated by local AI (Ollama) reading this report's own findings -- see "
                "\u201cImportant Disclaimers & Limitations\u201d at the end of this report.");
    static const std::pair<const char*, const char*> fields[] = {
        {"overview", "Overview"},
        {"competitive_positioning", "Competitive Positioning"},
        {"manufacturing_and_regulatory_considerations", "Manufacturing & Regulatory Ease/Difficulty"},
        {"clinical_trial_considerations", "Clinical-Trial Considerations"},
        {"bottom_line", "Bottom Line"},
    };
    for (const auto& [key, heading_text] : fields) {
      std::string text = string_member(synthesis, key);
      if (text.empty()) continue;
      doc.add_heading(heading_text, 2);
      Paragraph paragraph = doc.add_paragraph();
      Run run = paragraph.add_run(text);
      if (std::string(key) == "bottom_line") run.set_bold();
    }
  } else {
    std::string note = string_member(synthesis, "note");
    italic_note(doc, note.empty() ? "No AI synthesis available for this run." : note, std::nullopt);
  }

  Paragraph metrics = add_section_heading(doc, "Key Metrics", 2);
  add_bookmark(metrics, KEY_METRICS_BOOKMARK.anchor, KEY_METRICS_BOOKMARK.id);
  add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);

  const Json expansion = object_member(profile, "class_expansion");
  const Json* specific = member(expansion, "is_specific_product");
  std::string expansion_value = "Unknown (local AI unavailable -- searched as typed)";
  if (!string_items(profile, "user_search_terms").empty())
    expansion_value = "No -- search terms chosen by the user";
  else if (specific && specific->is_boolean())
    expansion_value = specific->get<bool>() ? "No (specific product name)" : "Yes -- see intake section above";
  labeled_paragraph(doc, "Class/mechanism expansion applied", expansion_value);

  if (species_of(profile) == "animal") {
    const Json animal = object_member(profile, "animal_veterinary");
    labeled_paragraph(doc, "FDA-CVM adverse event reports (total)",
                      count_text(object_member(animal, "adverse_events"), "total_reports"));
    labeled_paragraph(doc, "Animal drug approval status",
                      "Not queried live -- see the FDA-CVM section below for the manual-check link");
    labeled_paragraph(doc, "Orphan drug designation (human program) / NADAC", "N/A for animal-health assets");
  } else {
    const Json openfda = object_member(profile, "openfda");
    labeled_paragraph(doc, "FDA applications found (Drugs@FDA)",
                      std::to_string(list_member(openfda, "approvals").size()));
    labeled_paragraph(doc, "FAERS adverse event reports (total)",
                      count_text(object_member(openfda, "adverse_events"), "total_reports"));
    labeled_paragraph(doc, "Recalls/enforcement reports found", std::to_string(list_member(openfda, "recalls").size()));
    labeled_paragraph(doc, "Current label records found", std::to_string(list_member(openfda, "labels").size()));
    labeled_paragraph(doc, "Orphan drug designations found (MyChem.info mirror)",
                      count_or_scope(list_member(object_member(profile, "orphan_drug"), "designations").size(),
                                     orphan_lookup_scope(profile)));
    labeled_paragraph(doc, "NADAC price rows listed (the first found, at most " + std::to_string(NADAC_ROW_LIMIT) + ")",
                      std::to_string(list_member(object_member(profile, "cms_reimbursement"), "pricing").size()));
  }
  labeled_paragraph(doc, "Special-modality flags raised",
                    std::to_string(list_member(profile, "special_modality_flags").size()));
  labeled_paragraph(doc, "Related clinical trials (cross-reference)",
                    count_or_scope(list_member(profile, "related_trials").size(), trials_lookup_scope(profile)));
  render_comparables_table(doc, build_comparables_table(profile));
}

std::vector<SummaryRow> build_summary_rows(const Json& profile) {
  std::vector<SummaryRow> rows;
  const Json* openfda = member(profile, "openfda");
  if (!openfda || !openfda->is_object() || species_of(profile) == "animal") return rows;
  const Json approvals = list_member(*openfda, "approvals");
  int i = 0;
  for (const auto& approval : approvals) {
    ++i;
    SummaryRow row;
    row.anchor = "approval_" + std::to_string(i);
    row.title = "FDA Application " + shown(approval, "application_number");
    row.type = "FDA Approval";
    row.researchers = shown(approval, "sponsor_name", "");
    row.institution = joined_or_na(approval, "brand_names");
    row.description = "Latest: " + shown(approval, "latest_submission_type") + " (" +
                      shown(approval, "latest_submission_status") + ", " +
                      readable_date(shown(approval, "latest_submission_date")) + ")";
    row.stage = joined_or_na(approval, "marketing_statuses");
    row.stage_label = "Marketing status";
    rows.push_back(row);
  }
  int j = 0;
  for (const auto& recall : list_member(*openfda, "recalls")) {
    ++j;
    SummaryRow row;
    row.anchor = "recall_" + std::to_string(static_cast<int>(approvals.size()) + j);
    row.title = "Recall " + shown(recall, "recall_number");
    row.type = "Recall \u2014 " + recall_class_label(shown(recall, "classification"));
    row.institution = shown(recall, "status", "");
    row.description = first_sentence(shown(recall, "reason_for_recall", ""));
    row.stage = readable_date(shown(recall, "recall_initiation_date", ""));
    row.stage_label = "Initiated";
    rows.push_back(row);
  }
  return rows;
}

void render_animal_veterinary_section(Document& doc, const Json& record, const SectionFrame& frame,
                                      const Json* insight) {
  render_section_start(doc, frame, insight);
  italic_note(doc,
              "openFDA's Animal & Veterinary API category has exactly one confirmed live endpoint: adverse event "
              "reports. There is no confirmed animal-drug-approvals or animal-drug-labeling API -- approval status "
              "below is a manual-check pointer, not a live lookup.");
  failed_queries_note(doc, record);
  doc.add_heading("Adverse Event Reports (FDA-CVM, VeDDRA-coded)", 2);
  const Json events = object_member(record, "adverse_events");
  labeled_paragraph(doc, "Total matching reports (all searched products combined)",
                    count_text(events, "total_reports"));
  const Json per_term = list_member(events, "per_term_totals");
  if (!per_term.empty()) {
    doc.add_heading("Reports by individual product (not blended)", 3);
    count_bullets(doc, per_term, "term", "total_reports");
    overlap_note(doc, per_term);
  }
  const Json reactions = list_member(events, "top_reactions");
  if (!reactions.empty()) {
    doc.add_heading("Most frequently reported reactions (VeDDRA terms)", 3);
    count_bullets(doc, reactions, "term", "count");
    chart_after_list(doc, "FDA-CVM: most frequently reported reactions", bars_of(reactions, "term", "count"));
  }
  const Json species = list_member(events, "species_breakdown");
  if (!species.empty()) {
    doc.add_heading("Animal species affected", 3);
    count_bullets(doc, species, "species", "count");
    chart_after_list(doc, "FDA-CVM: animal species affected", bars_of(species, "species", "count"));
  }
  const Json serious = list_member(events, "serious_breakdown");
  if (!serious.empty()) {
    doc.add_heading("Serious vs. non-serious reports", 3);
    const Json labelled = seriousness_rows(serious);
    count_bullets(doc, labelled, "label", "count");
    chart_after_list(doc, "FDA-CVM: serious vs. non-serious reports", bars_of(labelled, "label", "count"), false);
  }
  doc.add_heading("Animal Drugs @ FDA Approval Status (manual check)", 2);
  const Json status = object_member(record, "approval_status");
  doc.add_paragraph(string_member(status, "note"));
  labeled_link(doc, "Check the official database: ", string_member(status, "search_url"));
}

void render_openfda_section(Document& doc, const Json& record, const SectionFrame& frame, const Json* insight,
                            int& entry_number) {
  render_section_start(doc, frame, insight);
  failed_queries_note(doc, record);

  doc.add_heading("FDA Approvals (Drugs@FDA)", 2);
  const Json approvals = list_member(record, "approvals");
  if (approvals.empty()) doc.add_paragraph("No matching FDA application records found in Drugs@FDA.");
  for (const auto& approval : approvals) {
    int k = ++entry_number;
    Paragraph heading = doc.add_heading("Application " + shown(approval, "application_number"), 3);
    add_bookmark(heading, "approval_" + std::to_string(k), k);
    inline_labels(doc, {{"Sponsor: ", shown(approval, "sponsor_name", "Unknown sponsor")},
                        {"    Brand name(s): ", joined_or_na(approval, "brand_names")}});
    auto generic = string_items(approval, "generic_names");
    if (generic.empty()) generic = string_items(approval, "substance_names");
    inline_labels(doc, {{"Generic/substance: ", generic.empty() ? "N/A" : join(generic)},
                        {"    Dosage form(s): ", joined_or_na(approval, "dosage_forms")}});
    inline_labels(doc,
                  {{"Marketing status: ", joined_or_na(approval, "marketing_statuses")},
                   {"    Latest submission: ", shown(approval, "latest_submission_type") + " (" +
                                                   shown(approval, "latest_submission_status") + ", " +
                                                   readable_date(shown(approval, "latest_submission_date")) + ")"}});
    labeled_link(doc, "Official record: ", shown(approval, "url", ""));
  }

  doc.add_heading("FAERS Adverse Event Reports (aggregate signal, not a safety verdict)", 2);
  italic_note(doc,
              "FAERS is a spontaneous-report database, not causally verified -- see Disclaimers at the end for how to "
              "interpret these counts.");
  const Json events = object_member(record, "adverse_events");
  labeled_paragraph(doc, "Total matching reports (all searched products combined)",
                    count_text(events, "total_reports"));
  const Json per_term = list_member(events, "per_term_totals");
  if (!per_term.empty()) {
    doc.add_heading("Reports by individual product (not blended -- each product's own safety history)", 3);
    count_bullets(doc, per_term, "term", "total_reports");
    overlap_note(doc, per_term);
    // A product without reports is one more bar of nothing: the bullets already say 0.
    chart_after_list(doc, "FAERS: reports per searched product", bars_of(per_term, "term", "total_reports", true));
  }
  const Json reactions = list_member(events, "top_reactions");
  if (!reactions.empty()) {
    doc.add_heading("Most frequently reported reactions", 3);
    count_bullets(doc, reactions, "term", "count");
    chart_after_list(doc, "FAERS: most frequently reported reactions", bars_of(reactions, "term", "count"));
  }
  const Json serious = list_member(events, "serious_breakdown");
  if (!serious.empty()) {
    doc.add_heading("Serious vs. non-serious reports", 3);
    count_bullets(doc, seriousness_rows(serious), "label", "count");
  }

  doc.add_heading("Recalls & Enforcement Reports", 2);
  const Json recalls = list_member(record, "recalls");
  if (recalls.empty()) doc.add_paragraph("No matching recall/enforcement records found.");
  for (const auto& recall : recalls) {
    int k = ++entry_number;
    Paragraph heading = doc.add_heading("Recall " + shown(recall, "recall_number") + " \u2014 " +
                                            recall_class_label(shown(recall, "classification", "Unclassified")),
                                        3);
    add_bookmark(heading, "recall_" + std::to_string(k), k);
    inline_labels(doc, {{"Status: ", shown(recall, "status", "Unknown")},
                        {"    Initiated: ", readable_date(shown(recall, "recall_initiation_date"))},
                        {"    Voluntary/Mandated: ", shown(recall, "voluntary_mandated")}});
    inline_labels(doc, {{"Product: ", shown(recall, "product_description", "")}});
    inline_labels(doc, {{"Reason for recall: ", shown(recall, "reason_for_recall", "Not specified")}});
  }

  doc.add_heading("Current Drug Labeling", 2);
  const Json labels = list_member(record, "labels");
  if (labels.empty()) doc.add_paragraph("No matching current label records found.");
  for (const auto& label : labels) {
    int k = ++entry_number;
    auto names = string_items(label, "brand_names");
    if (names.empty()) names = string_items(label, "generic_names");
    std::string title = join(names);
    Paragraph heading = doc.add_heading(title.empty() ? "Label record" : title, 3);
    add_bookmark(heading, "label_" + std::to_string(k), k);
    inline_labels(doc, {{"Route: ", shown(label, "route")}, {"    Product type: ", shown(label, "product_type")}});
    const Json* boxed = member(label, "has_boxed_warning");
    if (boxed && boxed->is_boolean() && boxed->get<bool>())
      inline_labels(doc, {{"Boxed Warning present: ", shown(label, "boxed_warning_snippet", "")}});
    inline_labels(doc, {{"Indications & Usage: ", shown(label, "indications_and_usage", "Not stated in label.")}});
  }
}

void render_orphan_drug_section(Document& doc, const Json& record, const SectionFrame& frame, const Json* insight) {
  render_section_start(doc, frame, insight);
  italic_note(doc, string_member(record, "source_note"));
  for (const auto& designation : list_member(record, "designations")) {
    std::string name = string_member(designation, "generic_name");
    if (name.empty() || name == "N/A") name = string_member(designation, "trade_name");
    if (name.empty() || name == "N/A") name = "Orphan designation";
    doc.add_heading(name, 2);
    inline_labels(
        doc, {{"Trade name: ", shown(designation, "trade_name")}, {"    Sponsor: ", shown(designation, "sponsor")}});
    std::vector<std::pair<std::string, std::string>> status = {
        {"Designation status: ", shown(designation, "designation_status")},
        {"    Designated: ", readable_date(shown(designation, "designated_date"))}};
    std::string approved = readable_date(shown(designation, "marketing_approval_date"));
    if (approved != "N/A" && !approved.empty()) status.push_back({"    Marketing approved: ", approved});
    inline_labels(doc, status);
    inline_labels(doc, {{"Orphan designation: ", shown(designation, "orphan_designation", "Not specified")}});
  }
  std::string note = string_member(record, "note");
  if (!note.empty()) italic_note(doc, note, std::nullopt);
  labeled_link(doc, "Verify against FDA's own database: ", string_member(record, "search_url"));
}

void render_cms_reimbursement_section(Document& doc, const Json& record, const SectionFrame& frame, const Json* insight,
                                      const Json& approvals) {
  render_section_start(doc, frame, insight);
  std::string scope = string_member(record, "reimbursability_scope_note");
  if (!scope.empty()) doc.add_paragraph().add_run(scope).set_bold().set_size(10);
  italic_note(doc, string_member(record, "source_note"));
  for (const auto& row : list_member(record, "pricing")) {
    doc.add_paragraph().add_run(shown(row, "ndc_description")).set_bold();
    std::string price = shown(row, "nadac_per_unit");
    inline_labels(doc, {{"NADAC per unit: ", price == "N/A" ? "N/A" : "$" + price + " / " + shown(row, "pricing_unit")},
                        {"    Effective: ", readable_date(shown(row, "effective_date"))},
                        {"    Pharmacy type: ", shown(row, "pharmacy_type")}});
  }
  const Json pricing = list_member(record, "pricing");
  if (!pricing.empty()) {
    // The lookup stops at a fixed number of rows, taken term by term: the terms after the list filled
    // were never looked up, so a missing product is no finding of "no price".
    std::string shown_rows = "The list shows the first NADAC rows found (at most " + std::to_string(NADAC_ROW_LIMIT) +
                             "), taken in the order of the searched terms -- not every price on file; terms after "
                             "the list filled were not looked up.";
    const auto unpriced = unpriced_products(approvals, pricing);
    if (!unpriced.empty()) shown_rows += " Comparable products found with no price here: " + join(unpriced) + ".";
    italic_note(doc, shown_rows);
  }
  std::string note = string_member(record, "note");
  if (!note.empty()) italic_note(doc, note, std::nullopt);
  labeled_link(doc, "NADAC lookup tool: ", string_member(record, "landing_page"));
  italic_note(doc, string_member(record, "coverage_determinations_note"));
  labeled_link(doc,
               "Coverage determinations (NCD/LCD) API docs: ", string_member(record, "coverage_determinations_link"));

  const Json benefit = object_member(record, "benefit_category");
  const Json window = object_member(record, "ira_negotiation_window");
  const Json landscape = object_member(record, "competitive_landscape");
  if (!benefit.empty() || !window.empty() || !landscape.empty()) {
    doc.add_heading("Reimbursement Risk Considerations (derived from this run's data -- not a verdict)", 2);
    italic_note(doc, "Risk factors to weigh, not a prediction -- see Disclaimers at the end.");
    struct Signal {
      const Json& record;
      const char* label;
      const char* value_key;
      const char* explanation_key;
    } signals[] = {{benefit, "Likely benefit category: ", "category", "basis"},
                   {window, "IRA price-negotiation-eligibility track: ", "track", "note"},
                   {landscape, "Competitive landscape / formulary risk signal: ", "signal", "note"}};
    for (const auto& signal : signals) {
      if (signal.record.empty()) continue;
      inline_labels(doc, {{signal.label, shown(signal.record, signal.value_key)}});
      italic_note(doc, &signal.record == &window ? ira_timing_note(window, approvals)
                                                 : shown(signal.record, signal.explanation_key, ""));
    }
  }

  const Json checklist = list_member(record, "reasonable_and_necessary_checklist");
  if (!checklist.empty()) {
    doc.add_heading("Other CMS Considerations to Weigh (general guidance, not derived from this run's data)", 2);
    for (const auto& entry : checklist) {
      // Entries are (title, text) pairs, kept either as two-element lists or as objects.
      std::string title, text;
      if (entry.is_array() && entry.size() >= 2 && entry[0].is_string() && entry[1].is_string()) {
        title = entry[0].get<std::string>();
        text = entry[1].get<std::string>();
      } else {
        title = string_member(entry, "title");
        text = string_member(entry, "text");
      }
      doc.add_heading(title, 3);
      doc.add_paragraph(text);
    }
  }
}

void render_special_modality_section(Document& doc, const Json& flags, const SectionFrame& frame) {
  if (!flags.is_array() || flags.empty()) return;
  render_section_start(doc, frame);
  render_flag_entries(doc, flags);
}

void render_oversight_section(Document& doc, const Json& items, const SectionFrame& frame) {
  render_section_start(doc, frame);
  if (!items.is_array()) return;
  for (const auto& item : items) {
    doc.add_heading(string_member(item, "body"), 2);
    Paragraph status = doc.add_paragraph();
    status.add_run("Status at your reported stage: ").set_bold();
    status.add_run(string_member(item, "status")).set_bold();
    doc.add_paragraph(string_member(item, "guidance"));
  }
}

std::string company_key(const std::string& name) {
  static const std::set<std::string> legal_forms = {
      "inc",         "incorporated", "llc",     "ltd", "limited", "a/s", "as",  "gmbh", "corp",
      "corporation", "co",           "company", "plc", "ag",      "sa",  "sas", "bv",   "nv",
      "ab",          "spa",          "srl",     "pty", "kk",      "lp",  "llp", "se"};
  std::vector<std::string> words;
  std::string word;
  for (char c : to_lower(name) + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c != '.' && c != '(' && c != ')') {
      word += c;
    }
  }
  while (words.size() > 1 && legal_forms.count(words.back())) words.pop_back();
  return join(words, " ");
}

void render_related_trials_section(Document& doc, const Json& trials, const SectionFrame& frame, const Json* insight,
                                   int& entry_number, const std::string& species, const LookupScope& lookup,
                                   const std::vector<std::string>& orphan_sponsors) {
  render_section_start(doc, frame, insight);
  if (species == "animal") {
    doc.add_paragraph(
        "Not applicable -- ClinicalTrials.gov is a human-subjects trial registry and doesn't apply to an "
        "animal-health asset.");
    return;
  }
  const bool none = !trials.is_array() || trials.empty();
  if (lookup.state == LookupState::not_searched || (none && lookup.state == LookupState::failed)) {
    doc.add_paragraph(lookup.sentence());
    return;
  }
  if (none) {
    doc.add_paragraph("No related trials found for this molecule.");
    return;
  }
  if (lookup.state == LookupState::failed)
    italic_note(doc,
                "Some ClinicalTrials.gov searches failed in this run -- the trials below may not be all there are.");
  int i = 0;
  for (const auto& trial : trials) {
    ++i;
    int k = ++entry_number;
    std::string title = string_member(trial, "title");
    Paragraph heading = doc.add_heading(std::to_string(i) + ". " + (title.empty() ? "(untitled)" : title), 2);
    add_bookmark(heading, "trial_" + std::to_string(k), k);
    // Who runs it, how far it is and how big: what a reader weighs a related trial by.
    const std::string sponsor = string_member(trial, "org");
    if (!sponsor.empty()) {
      Paragraph line = inline_labels(doc, {{"Sponsor: ", sponsor}});
      const std::string key = company_key(sponsor);
      const bool orphan = !key.empty() && std::any_of(orphan_sponsors.begin(), orphan_sponsors.end(),
                                                      [&](const std::string& s) { return company_key(s) == key; });
      if (orphan) line.add_run(" (also holds an orphan designation among this run's findings)").set_italic();
    }
    std::vector<std::pair<std::string, std::string>> facts;
    const std::string phase_text = string_member(trial, "phase");
    if (!phase_text.empty()) facts.push_back({"Phase: ", phase_text});
    const std::string start = string_member(trial, "fiscal_year");
    if (!start.empty()) facts.push_back({facts.empty() ? "Start: " : "    Start: ", readable_date(start)});
    const long long enrollment = integer_member(trial, "enrollment", 0);
    if (enrollment > 0)
      facts.push_back({facts.empty() ? "Enrollment: " : "    Enrollment: ", std::to_string(enrollment)});
    if (!facts.empty()) inline_labels(doc, facts);
    std::vector<std::string> conditions = string_items(trial, "conditions");
    if (!conditions.empty()) {
      const size_t listed = conditions.size();
      if (listed > 3) {
        conditions.resize(3);
        conditions.push_back("and " + std::to_string(listed - 3) + " more");
      }
      inline_labels(doc, {{listed == 1 ? "Condition: " : "Conditions: ", join(conditions)}});
    }
    labeled_link(doc, "Link: ", string_member(trial, "url"));
  }
}

void render_news_section(Document& doc, const Json& news, const SectionFrame& frame) {
  render_section_start(doc, frame);
  italic_note(doc, "Live results from Google News for \u201c" + string_member(news, "query") +
                       "\u201d -- general public news coverage, not a regulatory or scientific source. Included for "
                       "context/awareness only.");
  const Json articles = list_member(news, "articles");
  if (articles.empty()) {
    doc.add_paragraph(
        "No recent news results found for this search (or the news feed wasn't reachable when this report was "
        "generated).");
    return;
  }
  for (const auto& article : articles) {
    Paragraph link = doc.add_paragraph();
    std::string target = string_member(article, "link");
    // A link without a target would leave an empty relationship in the package.
    if (target.empty())
      link.add_run(string_member(article, "title"));
    else
      add_hyperlink(link, target, string_member(article, "title"));
    std::vector<std::string> meta;
    for (const char* key : {"source", "published"}) {
      std::string value = string_member(article, key);
      if (!value.empty()) meta.push_back(value);
    }
    if (!meta.empty()) italic_note(doc, join(meta, " \u00b7 "));
  }
}

void render_deferred_sources_note(Document& doc, const SectionFrame& frame, const std::string& species) {
  render_section_start(doc, frame);
  doc.add_paragraph(
      "The following are intentionally not covered live in this report yet, so they don't block getting a working "
      "report in front of you now:");
  if (species == "animal") {
    Paragraph item = doc.add_paragraph(
        "Animal Drugs @ FDA (approvals) and FDA-CVM's MUMS designation both lack a confirmed API -- not live "
        "lookups: check approvals at the Animal Drugs @ FDA link above and MUMS designations at ",
        "List Bullet");
    add_hyperlink(item, MUMS_DESIGNATION_URL, MUMS_DESIGNATION_URL);
    item.add_run(".");
  } else {
    bullet(doc, std::string("CMS National & Local Coverage Determinations (NCD/LCD) \u2014 a real API exists at ") +
                    CMS_COVERAGE_API_HOST +
                    ", but it's organized around procedures/items/devices rather than named drugs; see the CMS Drug "
                    "Reimbursement section above for the direct link. (Drug-level reimbursement itself IS live in "
                    "this report via NADAC \u2014 see that same section.)");
  }
  bullet(
      doc,
      "DEA controlled-substance scheduling and NRC radiopharmaceutical licensing are surfaced above as flags (when "
      "relevant) but not as live per-substance/per-license lookups \u2014 no confirmed no-auth public API exists for "
      "either as of this writing (DEA publishes schedules only as PDF listings; NRC's ADAMS API is real but "
      "requires developer registration).");
  bullet(doc,
         "SEC/securities disclosure is a separate, deferred module \u2014 only relevant once a company is public or "
         "raising via securities.");
  bullet(doc,
         "Diagnostics, medical devices, CLIA, and the FDA's IVD pathway are out of scope for this product family "
         "right now.");
}

void render_disclaimers_section(Document& doc, const SectionFrame& frame) {
  render_section_start(doc, frame);
  doc.add_paragraph(
      "This report summarizes what publicly applies and what is typically required at each regulatory stage, based "
      "on publicly available FDA and related federal data sources. It does NOT constitute a legal or regulatory "
      "determination, and nothing in this report should be read as a statement that a given requirement "
      "definitively applies to your asset. Confirm applicability with qualified regulatory counsel before making "
      "filing, development, or disclosure decisions. " +
      std::string(DATA_SHARING_TEXT));
  doc.add_paragraph(
      "Scope: therapeutics -- small molecules, peptides, natural products, and (as of July 2026, with real caveats "
      "-- see the entity-type note above if this run is a biologic/gene/cell therapy) biologics and gene & cell "
      "therapies. Diagnostics, medical devices, CLIA, and the FDA's IVD pathway remain explicitly out of scope for "
      "this report (future, separate buckets). SEC/securities disclosure is a separate, deferred module -- only "
      "relevant once a company is public or raising via securities -- and is not mixed into this stage-by-stage "
      "regulatory view.");
  static const std::pair<const char*, const char*> notes[] = {
      {"AI-generated content",
       "The AI Synthesis paragraph, the \u201cWhat this means for your asset\u201d paragraphs, "
       "class/mechanism-to-product "
       "expansion, and entity-type check are all generated by "
       "a local AI model (Ollama) reading this report's own findings and/or its own training knowledge -- none of "
       "this is a curated database lookup. Verify each AI-generated claim against the data sections above before "
       "relying on it for a filing, funding, or diligence decision."},
      {"Adverse event data (FAERS / FDA-CVM)",
       "Counts come from spontaneous-report databases -- reports are not causally verified, may be duplicated, and "
       "can lag real time by roughly 3 months. A directional signal only, not a determination of causality, risk, or "
       "safety."},
      {"CMS / NADAC reimbursement data",
       "Pricing reflects historical Medicaid acquisition costs for comparable, already-marketed products -- not a "
       "prediction of whether this specific asset will be reimbursed, particularly if pre-approval. The "
       "benefit-category, IRA negotiation-window, and competitive-landscape signals are risk factors to weigh, not "
       "confirmed outcomes."},
      {"Special-modality flags",
       "DEA/NRC/USDA-APHIS flags are raised from keywords in the asset description -- they indicate a modality that "
       "typically brings additional regulatory bodies into play, not a confirmed classification. Confirm "
       "applicability directly with the relevant agency."},
      {"Oversight guidance, related trials, and competitive-matrix sections",
       "Stage-appropriate oversight guidance (IACUC/IRB/OHRP) is templated written guidance, not a live database "
       "query. Related-trials results are pulled via this suite's existing ClinicalTrials.gov integration. Any "
       "Competitive Threat Matrix or Pipeline Disruption view is assembled entirely from data already gathered "
       "elsewhere in this report -- it's a different read of the same findings, not a separate data source."},
  };
  for (const auto& [label, text] : notes) {
    Paragraph paragraph = doc.add_paragraph();
    paragraph.set_space_after(6);
    paragraph.add_run(std::string(label) + ": ").set_bold();
    paragraph.add_run(text);
  }
}

}  // namespace torvane
