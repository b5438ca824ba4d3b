/*
 * Writes the content of the regulatory report into a DOCX document, from the intake block to the
 * disclaimers. Small helpers first turn loosely typed service values, counts and lookup states
 * into display text, and the renderers then lay that text out under headings. The numbered
 * sections begin through render_section_start, which sets the heading, the bookmark and the AI
 * paragraph. One rule runs through the helpers: a zero or an empty list from a lookup without an
 * answer should read as not known, not as a finding. Summary rows and detailed entries are linked
 * by bookmark names built from a running number, so both must count in the same order.
 */
#include "documents/report_sections.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/disclosure.h"
#include "core/public_sites.h"
#include "core/runtime_paths.h"
#include "core/search_form.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/vocab.h"
#include "documents/charts.h"
#include "documents/comparables.h"
#include "documents/figures.h"
#include "documents/hub_competitive.h"
#include "documents/sources.h"
#include "documents/verdicts_view.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// A value for display: strings as they are, numbers and booleans as text, otherwise the fallback.
std::string shown(const Json* value, const std::string& fallback = "N/A") {
  // A null pointer and a JSON null are treated alike. An empty string is not replaced: it comes
  // back empty, so callers that want a fallback for it must test for it themselves.
  if (!value || value->is_null()) return fallback;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return bool_text(value->get<bool>(), BoolSpelling::Capitalised);
  // Numbers appear as JSON writes them, without the digit grouping that counts get through
  // grouped().
  if (value->is_number()) return value->dump();
  return fallback;
}

std::string joined_or_na(const std::vector<std::string>& items) { return items.empty() ? "N/A" : join(items); }

// A paragraph of inline labels: each bold label names the plain run after it.
Paragraph inline_labels(Document& doc, const std::vector<std::pair<std::string, std::string>>& pairs) {
  // The pairs share one paragraph, which is why callers begin later labels with four spaces to set
  // them apart. The paragraph is returned so that a caller can add to the same line.
  Paragraph paragraph = doc.add_paragraph();
  for (const auto& [label, value] : pairs) {
    paragraph.add_run(label).set_bold();
    paragraph.add_run(value);
  }
  return paragraph;
}

void bullet(Document& doc, const std::string& text) { doc.add_paragraph(text, "List Bullet"); }

// A list entry as the bullets and the chart show it.
struct NamedCount {
  std::string name;
  long long count = 0;
};

// This overload and the next bring two count types to one form, so the bullets and the chart need
// a single code path. The order of the rows is kept.
std::vector<NamedCount> named(const std::vector<TermCount>& rows) {
  std::vector<NamedCount> out;
  for (const auto& row : rows) out.push_back({row.term, row.count});
  return out;
}

std::vector<NamedCount> named(const std::vector<TermTotal>& rows) {
  std::vector<NamedCount> out;
  for (const auto& row : rows) out.push_back({row.term, row.total_reports});
  return out;
}

// `unanswered`: the lookup behind the counts got no answer, so a zero among them is not known.
void count_bullets(Document& doc, const std::vector<NamedCount>& rows, bool unanswered = false) {
  // Only a zero is replaced when the lookup went unanswered; a count above zero was really
  // received and is shown as it is.
  for (const auto& row : rows)
    bullet(doc, row.name + ": " + (unanswered && row.count == 0 ? std::string("not known") : grouped(row.count)));
}

// A total whose lookup got no answer reads as not known, never 0.
std::string total_text(long long total, bool answered) {
  // A total of 12 is shown whether or not the lookup answered. A total of 0 is shown as a number
  // if it did and as not known if it did not.
  return total > 0 || answered ? grouped(total) : not_known("openFDA");
}

// openFDA's seriousness term comes in several forms: FAERS counts 1 (serious) and 2, the animal
// index a boolean that may come back as true/false or 1/0, as text or as a number.
std::string seriousness_label(const Json& serious_flag) {
  const Json* flag = &serious_flag;
  if (flag && flag->is_boolean()) return flag->get<bool>() ? "Serious" : "Non-serious";
  std::string word;
  // Comparing as double lets 1 and 1.0 match alike. A number other than 0, 1 and 2 leaves word
  // empty, passes both tests below and is printed as it came.
  if (flag && flag->is_number()) {
    const double value = flag->get<double>();
    word = value == 1 ? "1" : value == 0 ? "0" : value == 2 ? "2" : "";
  } else if (flag && flag->is_string()) {
    word = to_lower(trim(flag->get<std::string>()));
  }
  if (word == "1" || word == "true") return "Serious";
  if (word == "0" || word == "2" || word == "false") return "Non-serious";
  // Text outside the known forms is shown in its original spelling, not the lower-cased one; a
  // null becomes "Unknown".
  return shown(flag, "Unknown");
}

// The seriousness buckets under their labels, for the bullets and the chart alike.
std::vector<NamedCount> seriousness_rows(const std::vector<SeriousCount>& buckets) {
  std::vector<NamedCount> rows;
  // One row per bucket, in the given order. Buckets that end up with the same label are not added
  // together.
  for (const auto& bucket : buckets) rows.push_back({seriousness_label(bucket.serious_flag), bucket.count});
  return rows;
}

// A chart and a list of the same numbers say it twice: the chart stands alone, its bars carrying
// the figures. A list too short to picture, or whose counts are not known, stays a list. A zero
// makes no bar, so the rows without reports are named under the chart.
void counts_as_chart_or_list(Document& doc, const std::string& title, const std::vector<NamedCount>& rows,
                             bool horizontal = true, bool unanswered = false) {
  // Rows are split before anything is drawn, because the zeros are needed later for the line under
  // the chart and would leave gaps among the bars.
  std::vector<ChartBar> bars;
  std::vector<std::string> without_reports;
  for (const auto& row : rows) {
    if (row.count == 0)
      without_reports.push_back(row.name);
    else
      bars.push_back({row.name, static_cast<double>(row.count)});
  }
  // With unanswered set, the chart is not even tried, as bars would present unknown counts as
  // facts. A false result from add_bar_chart means that no chart was made. The bars are moved into
  // the call, so the fallback list works from rows, which still holds the zeros too.
  if (unanswered || !add_bar_chart(doc, ReportChart{title, std::move(bars), horizontal, "", "Reports"})) {
    count_bullets(doc, rows, unanswered);
    return;
  }
  if (!without_reports.empty()) italic_note(doc, "No reports: " + join(without_reports) + ".");
}

// What a reader calls each openFDA endpoint a source may list as failed.
std::string lookup_name(const std::string& endpoint) {
  // The endpoint must match a key in full. One that is not in the table is shown by its own name,
  // so its failure still reaches the reader.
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
void failed_queries_note(Document& doc, const std::vector<std::string>& endpoints) {
  // A vector with a search keeps the order in which the failures came, which a set would lose.
  // Repeats are judged by the display name: two failed "drug/event" calls and one "drug/label"
  // call give "FAERS adverse events" and "drug labeling".
  std::vector<std::string> failed;
  for (const auto& endpoint : endpoints) {
    std::string name = lookup_name(endpoint);
    if (std::find(failed.begin(), failed.end(), name) == failed.end()) failed.push_back(name);
  }
  if (failed.empty()) return;
  // The note is written once per section, ahead of the counts it qualifies.
  italic_note(doc, "Some lookups failed in this run (" + join(failed) +
                       ") -- their zero counts and empty lists are not findings; re-run later to fill them in.");
}

// A missing list means that no failure was recorded and counts as none. The test looks for the
// endpoint inside the recorded text, so the short "drugsfda" also finds "drug/drugsfda".
bool lists_failed(const std::optional<std::vector<std::string>>& failed, const std::string& endpoint) {
  if (!failed) return false;
  return std::any_of(failed->begin(), failed->end(),
                     [&](const std::string& call) { return call.find(endpoint) != std::string::npos; });
}

// Why the per-product counts may add up to more than the combined total.
void overlap_note(Document& doc, const std::vector<TermTotal>& per_term) {
  // With fewer than two products there is no second count that could overlap the first.
  if (per_term.size() < 2) return;
  italic_note(doc,
              "A report that names several of these products counts once in the combined total and once under each "
              "product it names, so these counts can add up to more than the total.");
}

// The terms as the user or the run gave them, each followed by the plain-ASCII form openFDA was
// asked with where that differs.
std::string searched_terms_text(const std::vector<std::string>& terms) {
  std::vector<std::string> shown;
  for (const auto& term : terms) {
    // Three outcomes are told apart: nothing left to send, a form that differs, and a form that is
    // the same. The comparison uses the trimmed term, so spaces around it do not count as a
    // difference.
    const std::string form = openfda_search_form(term);
    if (form.empty())
      shown.push_back(term + " (not sent to openFDA: it takes plain ASCII, and none is left)");
    else if (form != trim(term))
      shown.push_back(term + " (searched in openFDA as \u201c" + form + "\u201d)");
    else
      shown.push_back(term);
  }
  return join(shown);
}

// The searched terms without reports that name no product found: FAERS names products, so a class
// phrase has no count of its own, and a zero for it would read as a finding.
std::vector<std::string> unnamed_terms(const std::vector<TermTotal>& per_term, const std::vector<Approval>& approvals) {
  // Each distinct name lower-cased once: the check follows the distinct names, not their repeats.
  std::set<std::string> names;
  // Blank names are left out because an empty string is found inside any other: a single one would
  // make every term look like a product.
  for (const Approval& approval : approvals)
    for (const auto* list : {&approval.brand_names, &approval.generic_names, &approval.substance_names})
      for (const auto& name : *list)
        if (!trim(name).empty()) names.insert(to_lower(name));
  std::vector<std::string> unnamed;
  std::set<std::string> checked;
  for (const TermTotal& row : per_term) {
    // Terms with reports are passed over before the set is touched. For the rest, insert reports
    // whether the term is new, so a repeated zero term is examined and listed once.
    if (row.total_reports != 0 || !checked.insert(row.term).second) continue;
    const std::string term = to_lower(row.term);
    // Either text may contain the other. The term "aspirin tablets" matches the product "aspirin",
    // and the term "aspirin" matches "aspirin and caffeine"; a class phrase that shares no whole
    // name with a product matches nothing and is returned.
    const bool names_product = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return name.find(term) != std::string::npos || term.find(name) != std::string::npos;
    });
    if (!names_product) unnamed.push_back(row.term);
  }
  return unnamed;
}

// The product a recall record names and the firm that recalled; a firm other than the
// application's sponsor (a compounder, a repackager) is said to be one.
void render_recall_attribution(Document& doc, const Recall& recall, const RecallTarget& target,
                               const std::vector<Approval>& approvals) {
  std::string product;
  switch (target.kind) {
    case RecallTarget::Kind::application: {
      // target.application is an index into approvals, so the caller has to pass the same list the
      // targets were worked out from.
      const Approval& approval = approvals[target.application];
      // Brand names come first, then generic names. When both are missing, the line consists of
      // the application number in brackets alone.
      product = join(approval.brand_names.empty() ? approval.generic_names : approval.brand_names);
      product += (product.empty() ? "" : " ") + std::string("(application ") +
                 approval.application_number.value_or("N/A") + ")";
      break;
    }
    case RecallTarget::Kind::unlisted_product: product = target.product + " (not among the applications listed)"; break;
    default: product = "Not attributed to a product (the recall record names none)"; break;
  }
  std::string firm = trim(recall.recalling_firm.value_or(""));
  if (firm.empty()) {
    firm = "Not named in the recall record";
  } else if (target.kind == RecallTarget::Kind::application) {
    // A sponsor exists only for a recall tied to an application, so this check is limited to that
    // kind. An unknown sponsor adds no remark, because a difference could not be shown.
    const std::string sponsor = approvals[target.application].sponsor_name.value_or("");
    if (!sponsor.empty() && !same_company(firm, sponsor)) firm += " -- not the application's sponsor (" + sponsor + ")";
  }
  inline_labels(doc, {{"Attributed to: ", product}, {"    Recalling firm: ", firm}});
}

// The comparables table's columns fed by a lookup that got no answer: their empty cells are not
// known, not "none found".
ComparablesTable with_unknown_columns(ComparablesTable table, const Profile& profile) {
  // The three lookups below belong to human runs, so an animal table is returned as it came.
  if (profile.is_animal()) return table;
  // The header texts are the link to the table: they must equal the ones it was built with,
  // because a header that is not found is skipped without a message.
  const std::pair<const char*, LookupStatus> fed_by[] = {
      {"FAERS reports", openfda_lookup_status(profile, "event")},
      {"Recalls", openfda_lookup_status(profile, "enforcement")},
      {"Lowest NADAC per unit (date)", nadac_lookup_status(profile)},
  };
  bool any = false;
  for (const auto& [header, status] : fed_by) {
    if (status.answered()) continue;
    const auto column = std::find(table.headers.begin(), table.headers.end(), header);
    if (column == table.headers.end()) continue;
    const size_t c = static_cast<size_t>(column - table.headers.begin());
    // A row may be shorter than the header list, hence the bounds check. Only the empty marker and
    // "0" are overwritten; a cell that holds a figure keeps it even though its lookup is counted
    // as unanswered.
    for (auto& row : table.rows)
      if (c < row.size() && (row[c] == EMPTY_CELL || row[c] == "0")) row[c] = "not known";
    any = true;
  }
  // Added once, however many columns were changed, and not at all if the table had none of them.
  if (any) table.note += " not known: the lookup behind the column got no answer in this run.";
  return table;
}

// The related trials listed of the registry's own total. Several phrases are searched and their
// studies overlap, so their sum overstates the registry's total: the largest phrase's total is a
// floor.
std::string related_trials_count(const RelatedTrials& related, const LookupStatus& status) {
  const size_t shown = related.trials.size();
  const std::string count = count_or_scope(shown, status, "ClinicalTrials.gov");
  // Without an answer, the scope text already says what is known, and a registry total beside it
  // would mislead.
  if (!status.answered()) return count;
  if (!related.registry_totals) return count + " (the registry's total was not recorded)";
  // Phrases whose total is missing are skipped, so largest stays empty when none of them recorded
  // one.
  std::optional<long long> largest;
  for (const auto& phrase : *related.registry_totals)
    if (phrase.total && (!largest || *phrase.total > *largest)) largest = phrase.total;
  // A total no larger than the list adds nothing, so the plain count is returned.
  if (!largest || *largest <= static_cast<long long>(shown)) return count;
  // Only a single phrase with no failed query gives an exact total. With 20 trials listed and
  // totals of 35 and 50, the line ends in "of at least 50"; with one phrase of 50, it ends in "of
  // 50".
  const bool several = related.registry_totals->size() > 1 || !related.failed_queries.empty();
  return count + " of " + (several ? "at least " : "") + grouped(*largest);
}

// Indexed by tm_mon, which starts at 0. Fixed English names keep the date independent of the
// locale that strftime would follow.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// A boxed warning is shown whole, or up to a sentence end with where the rest is: a cut inside a
// sentence can drop its contraindication. Saved runs kept a snippet cut at a fixed length.
void render_boxed_warning(Document& doc, const Label& label, const std::string& product) {
  // The text goes through two cuts: one to the length limit, and one that removes a sentence left
  // unfinished in the stored snippet. Either of them leads to the pointer to the full label.
  std::string text = label.boxed_warning_snippet;
  const bool cut_short = text.ends_with(ELLIPSIS) || text.ends_with("...");
  // Takes off the marker by its length in bytes, which for ELLIPSIS depends on its encoding and
  // for three dots is 3.
  if (cut_short) text = text.substr(0, text.size() - (text.ends_with(ELLIPSIS) ? std::string(ELLIPSIS).size() : 3));
  SentenceCut shown = cut_at_sentence(text, BOXED_WARNING_CHARS);
  if (cut_short) {
    // A limit one character below the full length makes cut_at_sentence look for an earlier
    // sentence end, which drops the unfinished last sentence. If it finds no such place, the first
    // result stays.
    const SentenceCut whole_sentences = cut_at_sentence(text, decode_utf8(text).size() - 1);
    if (whole_sentences.cut) shown = whole_sentences;
    // Set in both cases, because the stored snippet was already incomplete before any cut made
    // here.
    shown.cut = true;
  }
  Paragraph paragraph = inline_labels(doc, {{"Boxed Warning present: ", shown.text}});
  if (!shown.cut) return;
  // The title passed in is preferred; generic names serve when there is none. With no name at all
  // there is nothing to search for, and the sentence ends without a link.
  const std::string name = product.empty() ? join(label.generic_names) : product;
  paragraph.add_run(" The rest of this boxed warning is in the full label's Boxed Warning section");
  if (name.empty()) {
    paragraph.add_run(".");
    return;
  }
  paragraph.add_run(" (DailyMed: ");
  // The name is encoded because it becomes part of a query, where spaces and signs such as & would
  // otherwise change the request.
  add_hyperlink(paragraph, DAILYMED_SEARCH_URL + form_encode(name), name);
  paragraph.add_run(").");
}

// The timing of the IRA estimate belongs to the comparator whose approval date it counts from,
// never to the asset of the report (which may be years from any approval).
std::string ira_timing_note(const IraWindow& window, const std::vector<Approval>& approvals) {
  const std::string earliest = window.earliest_approval_date.value_or("");
  // The sentence below needs the date, the number of years and the estimated year. If one of them
  // is missing, the note stored with the window is used instead.
  if (earliest.empty() || !window.years_after_approval || !window.eligible_year_estimate) return window.note;
  std::string comparator = "a comparable product";
  for (const Approval& approval : approvals) {
    // The first application with exactly this approval date gives the comparator its name: brand,
    // then generic, then application number. If none matches, the wording stays "a comparable
    // product".
    if (approval.original_approval_date.value_or("N/A") != earliest) continue;
    auto names = approval.brand_names;
    if (names.empty()) names = approval.generic_names;
    comparator = names.empty() ? "application " + approval.application_number.value_or("N/A") : join(names);
    break;
  }
  const std::string& track = window.track;
  // The track text may already contain the word, and this keeps the sentence from saying "track"
  // twice.
  const bool names_track = track.find("track") != std::string::npos;
  // The year is read from the first four characters of the date, so the date has to begin with its
  // year.
  return "Approximate only, and about a comparator, not this asset: on the " + track + (names_track ? "" : " track") +
         " a drug becomes negotiation-ELIGIBLE (not negotiated) roughly " +
         std::to_string(*window.years_after_approval) +
         " years after original approval -- for the earliest-approved comparable product found, " + comparator +
         " (approved " + earliest.substr(0, 4) + "), around " + std::to_string(*window.eligible_year_estimate) +
         ". Eligibility also requires separately ranking among Medicare's highest total-spend, single-source drugs "
         "with no generic/biosimilar competition at that time -- this estimate covers only the timing piece, not "
         "that separate spend/competition test.";
}

namespace {
// The asset as the running header names it: one line with the report's name beside it.
constexpr size_t RUNNING_HEADER_ASSET_CHARS = 60;
}  // namespace

Document start_report_document(Context& ctx, const std::string& title, const std::string& asset) {
  Document doc;
  // The program's own folder decides which layout applies, and the layout decides where the
  // packaged logo is looked for.
  const std::string program_folder = executable_folder();
  ProgramLayout layout = detect_program_layout(program_folder);
  add_logo_header(doc, ctx.out, find_logo_path(program_folder, packaged_logo_folder(layout)));
  add_page_numbers(doc);
  // Without an asset there is no running header line, and the title stands alone. The product
  // development plan is started this way.
  if (asset.empty()) {
    doc.add_heading(title, 0);
    return doc;
  }
  // A long description stays out of the header's one line; the title keeps it whole.
  const std::string shown =
      length_cp(asset) > RUNNING_HEADER_ASSET_CHARS ? take_cp(asset, RUNNING_HEADER_ASSET_CHARS - 1) + "\u2026" : asset;
  // An asset longer than 60, as length_cp counts, is cut to 59 plus the ellipsis and so still fits
  // the limit. Text of exactly 60 is left whole.
  Paragraph running = doc.header().add_paragraph();
  running.add_run(shown + " \u00b7 " + title + " \u00b7 Confidential").set_size(8).set_color(SUMMARY_META_COLOR);
  doc.add_heading(asset + " \u2014 " + title, 0);
  return doc;
}

Paragraph italic_note(Document& doc, const std::string& text, std::optional<double> size) {
  Paragraph paragraph = doc.add_paragraph();
  Run run = paragraph.add_run(text);
  run.set_italic();
  // Without a size, the run keeps whatever the paragraph's style gives it.
  if (size) run.set_size(*size);
  return paragraph;
}

// The address serves as both the target and the visible text, so a printed copy still shows it.
// With an empty address, the bold label stands alone.
void labeled_link(Document& doc, const std::string& label, const std::string& url) {
  Paragraph paragraph = doc.add_paragraph();
  paragraph.add_run(label).set_bold();
  if (!url.empty()) add_hyperlink(paragraph, url, url);
}

// Writes no section heading of its own: its headings are level 2 and expect the caller to have set
// the level above.
void render_flag_entries(Document& doc, const std::vector<ModalityFlag>& flags) {
  for (const auto& flag : flags) {
    doc.add_heading(flag.label, 2);
    doc.add_paragraph(flag.guidance);
    labeled_link(doc, "More information: ", flag.link);
  }
}

std::string format_generated_timestamp(const std::tm& when) {
  // Hours 0 and 12 both become 12: five past midnight reads 12:05 AM, and 13:05 reads 01:05 PM.
  // The AM or PM mark is taken from the original hour, not from hour12.
  int hour12 = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  char buffer[96];
  // The double remainder keeps the month index between 0 and 11 even for a negative tm_mon, and
  // tm_year counts from 1900.
  std::snprintf(buffer, sizeof buffer, "%s %02d, %04d %02d:%02d %s", kMonths[(when.tm_mon % 12 + 12) % 12],
                when.tm_mday, when.tm_year + 1900, hour12, when.tm_min, when.tm_hour < 12 ? "AM" : "PM");
  // An empty offset is said outright, so that the reader does not take the time for a known zone.
  const std::string zone = utc_offset_text(when);
  return std::string(buffer) + (zone.empty() ? " (time zone not recorded)" : " " + zone);
}

std::string recall_class_label(const std::string& classification) {
  // rfind with position 0 tests the beginning of the text and nothing else. "II" becomes "Class
  // II", while "Class II" passes unchanged and is not prefixed twice.
  if (classification.rfind("Class ", 0) == 0) return classification;
  return "Class " + classification;
}

void render_section_start(Document& doc, const SectionFrame& frame, const Insight* insight) {
  // The number comes from the caller, which counts only the sections shown; the same number must
  // be used in the table of contents.
  Paragraph heading = add_section_heading(doc, "Section " + std::to_string(frame.number) + ": " + frame.title, 1,
                                          frame.new_page ? PageStart::new_page : PageStart::flow);
  // The back link is tied to the anchor: a section without a bookmark gets no link either,
  // whatever back_link says.
  if (frame.anchor) {
    add_bookmark(heading, *frame.anchor, frame.anchor_id);
    if (frame.back_link) add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);
  }
  // All three conditions are needed: the pointer may be null, a failed model run leaves available
  // false, and an available insight may still hold no text. After them, *insight->text can be
  // read.
  if (insight && insight->available && !insight->text.value_or("").empty()) {
    Paragraph paragraph = doc.add_paragraph();
    paragraph.set_space_after(8);
    paragraph.add_run(std::string(INSIGHT_LABEL) + ": ").set_bold().set_size(11);
    paragraph.add_run(*insight->text).set_size(11);
    // The check against the verdicts runs only when the frame carries a scorecard, and its note
    // follows the paragraph it is about.
    if (frame.scorecard) render_conflict_note(doc, *insight->text, *frame.scorecard);
  }
}

std::string differing_search_forms(const Profile& profile) {
  // Lists just the terms whose search form differs, unlike searched_terms_text, which lists them
  // all. An empty result tells the caller to leave the whole line out.
  if (profile.is_animal() || !profile.openfda) return "";
  std::vector<std::string> shown;
  for (const auto& term : profile.openfda->search_terms) {
    const std::string form = openfda_search_form(term);
    if (form.empty())
      shown.push_back(term + " (not searched: none of it is plain ASCII)");
    else if (form != trim(term))
      shown.push_back(term + " (searched as \u201c" + form + "\u201d)");
  }
  return join(shown);
}

// Opens the report with what was entered and what was really searched, so that the reader can
// judge the findings. Notes that depend on the run, such as the scope warning or an entity-type
// mismatch, appear only when their condition holds.
void render_intake_and_disclaimer(Document& doc, const Profile& profile, const std::tm& generated_at) {
  const Intake& intake = profile.intake;
  const std::string& entity_type = intake.entity_type;
  const std::string context = intake.context.value_or("");

  labeled_paragraph(doc, "Entity type", label_of(ENTITY_TYPES(), entity_type), 13, "1E90FF", true);
  labeled_paragraph(doc, "Species", label_of(SPECIES(), intake.species.key()), 13, "1E90FF", true);
  labeled_paragraph(doc, "Target / molecule", intake.molecule, 13, "1E90FF", true);
  labeled_paragraph(doc, "Additional context (as entered)", context.empty() ? "None entered" : context);
  labeled_paragraph(doc, "Development stage", label_of(STAGES(), intake.stage));
  labeled_paragraph(doc, "Generated", format_generated_timestamp(generated_at));
  // The terms come from the record of the service that was asked, since that is what was sent. A
  // missing record gives an empty list instead of the terms the user typed.
  const std::vector<std::string> searched =
      profile.is_animal()
          ? (profile.animal_veterinary ? profile.animal_veterinary->search_terms : std::vector<std::string>{})
          : (profile.openfda ? profile.openfda->search_terms : std::vector<std::string>{});
  // This changes the label alone: the terms shown still come from the record above.
  const bool chosen_by_user = !intake.search_terms.empty();
  // An animal run asks FDA-CVM alone; a human run asks openFDA and NADAC.
  const std::string services = profile.is_animal() ? "FDA-CVM (openFDA)" : "openFDA and Medicaid NADAC";
  labeled_paragraph(doc,
                    chosen_by_user
                        ? "Search terms chosen by the user (the only terms searched against " + services + ")"
                        : "Actual terms searched against " + services,
                    searched_terms_text(searched));
  // A missing window and one with an empty label both read as "Not recorded".
  const std::string window = profile.reporting_window ? profile.reporting_window->label : "";
  labeled_paragraph(doc, "Reporting window (adverse events/recalls only)", window.empty() ? "Not recorded" : window);

  // Only this entity type gets the warning, because the approval and safety data it names cover
  // such products poorly.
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

  const ClassExpansion& expansion = profile.class_expansion;
  italic_note(doc, expansion.note);

  const EntityTypeCheck& check = expansion.entity_type_check;
  const std::string suggested = check.suggested_entity_type.value_or("");
  // No suggestion means no mismatch to report. The explanation is optional and brings its own
  // dashes, so the sentence reads on without it.
  if (!suggested.empty()) {
    const std::string explanation = check.explanation.value_or("");
    italic_note(doc, "Possible entity-type mismatch: this was entered as \"" + label_of(ENTITY_TYPES(), entity_type) +
                         "\", but local AI suggests \"" + label_of(ENTITY_TYPES(), suggested) +
                         "\" may be more accurate" + (explanation.empty() ? "" : " -- " + explanation) +
                         " (AI-recalled knowledge, not a curated database -- confirm and correct if needed; entity "
                         "type doesn't change which sections of this report were searched, but affects how results "
                         "should be read).");
  }

  if (profile.indication_alignment.checked)
    italic_note(doc, "Indication-alignment check: " + profile.indication_alignment.note);

  italic_note(doc,
              "This report summarizes what typically applies -- it is not a legal or regulatory determination. See "
              "\u201cImportant Disclaimers & Limitations\u201d at the end of this report for the full framing, scope "
              "note, and how to read the AI-generated and data-sourced sections below.");
}

// Has two parts: the AI interpretation, or the reason why there is none, and then the key metrics,
// which are written in both cases because they come straight from the run's data.
void render_executive_summary_section(Document& doc, const Profile& profile, const std::optional<CivilDate>& today) {
  Paragraph heading = add_section_heading(doc, "Executive Summary", 1);
  add_bookmark(heading, EXEC_SUMMARY_BOOKMARK.anchor, EXEC_SUMMARY_BOOKMARK.id);
  add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);

  const Synthesis& synthesis = profile.synthesis;
  const Scorecard scorecard = build_scorecard(profile);
  if (synthesis.available) {
    italic_note(doc,
                "The interpretation below is generated by local AI (Ollama) reading this report's own findings -- see "
                "\u201cImportant Disclaimers & Limitations\u201d at the end of this report.");
    // Pointers to the optional fields are stored rather than copies, so the loop can later
    // recognise the bottom line by its address.
    const std::pair<const std::optional<std::string>*, const char*> fields[] = {
        {&synthesis.overview, "Overview"},
        {&synthesis.competitive_positioning, "Competitive Positioning"},
        {&synthesis.manufacturing_and_regulatory_considerations, "Manufacturing & Regulatory Ease/Difficulty"},
        {&synthesis.clinical_trial_considerations, "Clinical-Trial Considerations"},
        {&synthesis.bottom_line, "Bottom Line"},
    };
    for (const auto& [text, heading_text] : fields) {
      // Missing and empty texts are skipped here, which also guarantees that the double
      // dereference below, first the pointer and then the optional, finds a value.
      if (text->value_or("").empty()) continue;
      doc.add_heading(heading_text, 2);
      Paragraph paragraph = doc.add_paragraph();
      Run run = paragraph.add_run(**text);
      // Compares addresses, not wording: only the field bottom_line itself is set in bold, even if
      // another field held the same text.
      if (text == &synthesis.bottom_line) run.set_bold();
      render_conflict_note(doc, **text, scorecard);
    }
    // Sentences the run removed (counts from a source that failed) are said to be missing.
    if (const std::string note = synthesis.note.value_or(""); !note.empty()) italic_note(doc, note, std::nullopt);
  } else {
    const std::string note = synthesis.note.value_or("");
    italic_note(doc, note.empty() ? "No AI synthesis available for this run." : note, std::nullopt);
  }

  Paragraph metrics = add_section_heading(doc, "Key Metrics", 2);
  add_bookmark(metrics, KEY_METRICS_BOOKMARK.anchor, KEY_METRICS_BOOKMARK.id);
  add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);

  // Has three states: unset when the question was not answered, true for a specific product and
  // false when a class was expanded.
  const std::optional<bool>& specific = profile.class_expansion.is_specific_product;
  std::string expansion_value = "Unknown (local AI unavailable -- searched as typed)";
  // The user's own terms are tested first, because with them no expansion took place whatever the
  // record says.
  if (!profile.intake.search_terms.empty())
    expansion_value = "No -- search terms chosen by the user";
  else if (specific)
    expansion_value = *specific ? "No (specific product name)" : "Yes -- see intake section above";
  labeled_paragraph(doc, "Class/mechanism expansion applied", expansion_value);

  // A count whose lookup got no answer is not known, never 0.
  auto count_text = [&](long long count, const LookupStatus& status, const char* service) {
    // A negative count is raised to 0 before the cast; as a size_t it would turn into a huge
    // number.
    return count_or_scope(static_cast<size_t>(std::max(count, 0LL)), status, service);
  };
  if (profile.is_animal()) {
    // A missing record counts as 0, and count_text then uses the lookup status to tell a real zero
    // from an unknown one.
    const long long total = profile.animal_veterinary ? profile.animal_veterinary->adverse_events.total_reports : 0;
    labeled_paragraph(doc, "FDA-CVM adverse event reports (total)",
                      count_text(total, openfda_lookup_status(profile, "animalandveterinary"), "openFDA"));
    labeled_paragraph(doc, "Animal drug approval status",
                      "Not queried live -- see the FDA-CVM section below for the manual-check link");
    labeled_paragraph(doc, "Orphan drug designation (human program) / NADAC", "N/A for animal-health assets");
  } else {
    const OpenFdaRecord openfda = profile.openfda.value_or(OpenFdaRecord{});
    const auto size = [](const auto& list) { return static_cast<long long>(list.size()); };
    // The totals may be absent from a record, in which case the list sizes are passed on without a
    // total beside them.
    const auto totals = openfda.totals;
    // A lookup that answered gives its count of the service's total; one that did not, "not known".
    const LookupStatus approvals_status = openfda_lookup_status(profile, "drugsfda");
    const LookupStatus recalls_status = openfda_lookup_status(profile, "enforcement");
    const LookupStatus labels_status = openfda_lookup_status(profile, "label");
    labeled_paragraph(doc, "FDA applications found (Drugs@FDA)",
                      approvals_status.answered() ? applications_found(openfda)
                                                  : count_text(size(openfda.approvals), approvals_status, "openFDA"));
    labeled_paragraph(
        doc, "FAERS adverse event reports (total)",
        count_text(openfda.adverse_events.total_reports, openfda_lookup_status(profile, "event"), "openFDA"));
    // An answered lookup states the listed recalls together with the service's own total, so a
    // shortened list does not pass for the full number. The labels below follow the same pattern.
    labeled_paragraph(doc, "Recalls/enforcement reports found",
                      recalls_status.answered() ? count_of_total(openfda.recalls.size(),
                                                                 totals ? std::optional(totals->recalls) : std::nullopt)
                                                : count_text(size(openfda.recalls), recalls_status, "openFDA"));
    labeled_paragraph(doc, "Current label records found",
                      labels_status.answered()
                          ? count_of_total(openfda.labels.size(), totals ? std::optional(totals->labels) : std::nullopt)
                          : count_text(size(openfda.labels), labels_status, "openFDA"));
    labeled_paragraph(doc, "Orphan drug designations found (MyChem.info mirror)",
                      count_text(size(profile.orphan_drug.designations), orphan_lookup_status(profile), "MyChem.info"));
    labeled_paragraph(
        doc, "NADAC price rows listed",
        count_text(size(profile.cms_reimbursement.pricing), nadac_lookup_status(profile), "Medicaid NADAC"));
  }
  // No lookup stands behind this count, so its zero is a real zero and needs no status.
  labeled_paragraph(doc, "Special-modality flags raised",
                    grouped(static_cast<long long>(profile.special_modality_flags.size())));
  labeled_paragraph(doc, "Related clinical trials (cross-reference)",
                    related_trials_count(profile.related_trials, trials_lookup_status(profile)));
  // The table is built first and then corrected, so cells fed by an unanswered lookup do not read
  // as findings.
  render_comparables_table(doc, with_unknown_columns(build_comparables_table(profile, today), profile));
}

std::vector<SummaryRow> build_summary_rows(const Profile& profile) {
  std::vector<SummaryRow> rows;
  // Rows exist for openFDA entries alone. An animal run or a missing record returns an empty list,
  // on which generate_report drops the summary heading.
  if (!profile.openfda || profile.is_animal()) return rows;
  const std::vector<Approval>& approvals = profile.openfda->approvals;
  int i = 0;
  for (const Approval& approval : approvals) {
    ++i;
    SummaryRow row;
    // Must equal the bookmark render_openfda_section sets on the same application. It holds as
    // long as both walk the approvals in the same order and count from 1.
    row.anchor = "approval_" + std::to_string(i);
    row.title = "FDA Application " + approval.application_number.value_or("N/A");
    row.type = "FDA Approval";
    row.researchers = approval.sponsor_name.value_or("Unknown sponsor");
    row.institution = joined_or_na(approval.brand_names);
    row.description = "Latest: " + approval.latest_submission_type.value_or("N/A") + " (" +
                      approval.latest_submission_status.value_or("N/A") + ", " +
                      readable_date(approval.latest_submission_date.value_or("N/A")) + ")";
    row.stage = joined_or_na(approval.marketing_statuses);
    row.stage_label = "Marketing status";
    rows.push_back(row);
  }
  int j = 0;
  for (const Recall& recall : profile.openfda->recalls) {
    ++j;
    SummaryRow row;
    // Recalls go on counting after the approvals, as entry_number does in the section itself: with
    // 3 approvals, the first recall is recall_4.
    row.anchor = "recall_" + std::to_string(static_cast<int>(approvals.size()) + j);
    row.title = "Recall " + shown(&recall.recall_number);
    row.type = "Recall \u2014 " + recall_class_label(shown(&recall.classification));
    // An empty fallback is used here instead of "N/A", so a missing status or reason leaves the
    // field blank in the row.
    row.institution = shown(&recall.status, "");
    row.description = first_sentence(shown(&recall.reason_for_recall, ""));
    row.stage = readable_date(shown(&recall.recall_initiation_date, ""));
    row.stage_label = "Initiated";
    rows.push_back(row);
  }
  // Labels get no rows, although the section numbers them too; as they come after the recalls, the
  // numbers above are not disturbed.
  return rows;
}

void render_animal_veterinary_section(Document& doc, const AnimalRecord& record, const SectionFrame& frame,
                                      const Insight* insight) {
  render_section_start(doc, frame, insight);
  italic_note(doc,
              "openFDA's Animal & Veterinary API category has exactly one confirmed live endpoint: adverse event "
              "reports. There is no confirmed animal-drug-approvals or animal-drug-labeling API -- approval status "
              "below is a manual-check pointer, not a live lookup.");
  // Comes before the counts, so the reader learns of a failed lookup before meeting its zeros.
  failed_queries_note(doc, record.failed_queries.value_or(std::vector<std::string>{}));
  doc.add_heading("Adverse Event Reports (FDA-CVM, VeDDRA-coded)", 2);
  const AdverseEvents& events = record.adverse_events;
  // Reused for the total and for the figures per product, so both treat an unanswered lookup in
  // the same way.
  const bool answered = !lists_failed(record.failed_queries, "animalandveterinary");
  labeled_paragraph(doc, "Total matching reports (all searched products combined)",
                    total_text(events.total_reports, answered));
  if (!events.per_term_totals.empty()) {
    doc.add_heading("Reports by individual product (not blended)", 3);
    // The products stay a list here, and their zeros read as not known when the lookup got no
    // answer.
    count_bullets(doc, named(events.per_term_totals), !answered);
    overlap_note(doc, events.per_term_totals);
  }
  if (!events.top_reactions.empty()) {
    doc.add_heading("Most frequently reported reactions (VeDDRA terms)", 3);
    const auto reactions = named(events.top_reactions);
    // The number of distinct terms is optional; without it, the sentence saying how much of the
    // list is shown is left out.
    if (events.reaction_terms)
      italic_note(doc, "The list shows " + top_terms(reactions.size(), events.reaction_terms, "reaction terms") + ".");
    counts_as_chart_or_list(doc, "FDA-CVM: most frequently reported reactions", reactions);
  }
  if (events.species_breakdown && !events.species_breakdown->empty()) {
    doc.add_heading("Animal species affected", 3);
    // Works on a copy, because a row is renamed below and the record itself has to keep the
    // service's own spelling.
    auto species = named(*events.species_breakdown);
    // FDA-CVM files a person's exposure to an animal drug under the species "Human".
    for (auto& row : species)
      if (equals_ignore_case(trim(row.name), "human")) row.name = "Human (human-exposure reports)";
    if (events.species_terms)
      italic_note(doc, "The list shows " + top_terms(species.size(), events.species_terms, "species") + ".");
    counts_as_chart_or_list(doc, "FDA-CVM: animal species affected", species);
  }
  if (!events.serious_breakdown.empty()) {
    doc.add_heading("Serious vs. non-serious reports", 3);
    const auto labelled = seriousness_rows(events.serious_breakdown);
    // The last argument asks for upright bars, where the other charts of this section lie flat.
    counts_as_chart_or_list(doc, "FDA-CVM: serious vs. non-serious reports", labelled, false);
  }
  doc.add_heading("Animal Drugs @ FDA Approval Status (manual check)", 2);
  doc.add_paragraph(record.approval_status.note);
  labeled_link(doc, "Check the official database: ", record.approval_status.search_url);
}

void render_openfda_section(Document& doc, const OpenFdaRecord& record, const SectionFrame& frame,
                            const Insight* insight, int& entry_number) {
  render_section_start(doc, frame, insight);
  failed_queries_note(doc, record.failed_queries.value_or(std::vector<std::string>{}));

  doc.add_heading("FDA Approvals (Drugs@FDA)", 2);
  // The total covers generic applications as well, so it can be larger than the list below; the
  // note explains the difference.
  if (record.totals)
    italic_note(doc, "Applications found: " + applications_found(record) +
                         ". The innovator applications are listed below and stand for the comparable products; "
                         "generic (ANDA) applications are counted, not listed.");
  // An empty list has two meanings, and the failed-lookup list decides between them: no answer, or
  // an answer without matches.
  if (record.approvals.empty())
    doc.add_paragraph(lists_failed(record.failed_queries, "drugsfda")
                          ? not_known("openFDA") + ": the Drugs@FDA lookup got no answer in this run."
                          : "No matching FDA application records found in Drugs@FDA.");
  for (const Approval& approval : record.approvals) {
    // Raised before use, so numbering starts at 1. The same k gives the bookmark its name and its
    // id, and the summary rows rely on this order.
    int k = ++entry_number;
    Paragraph heading = doc.add_heading("Application " + approval.application_number.value_or("N/A"), 3);
    add_bookmark(heading, "approval_" + std::to_string(k), k);
    inline_labels(doc, {{"Sponsor: ", approval.sponsor_name.value_or("Unknown sponsor")},
                        {approval.brand_names.size() == 1 ? "    Brand name: " : "    Brand names: ",
                         joined_or_na(approval.brand_names)}});
    // Substance names stand in when the application lists no generic names.
    const auto& generic = approval.generic_names.empty() ? approval.substance_names : approval.generic_names;
    inline_labels(doc, {{"Generic/substance: ", joined_or_na(generic)},
                        {approval.dosage_forms.size() == 1 ? "    Dosage form: " : "    Dosage forms: ",
                         joined_or_na(approval.dosage_forms)}});
    inline_labels(
        doc, {{"Marketing status: ", joined_or_na(approval.marketing_statuses)},
              {"    Latest submission: ", approval.latest_submission_type.value_or("N/A") + " (" +
                                              approval.latest_submission_status.value_or("N/A") + ", " +
                                              readable_date(approval.latest_submission_date.value_or("N/A")) + ")"}});
    labeled_link(doc, "Official record: ", approval.url);
  }

  doc.add_heading("FAERS Adverse Event Reports (aggregate signal, not a safety verdict)", 2);
  italic_note(doc,
              "FAERS is a spontaneous-report database, not causally verified -- see Disclaimers at the end for how to "
              "interpret these counts.");
  const AdverseEvents& events = record.adverse_events;
  const bool faers_answered = !lists_failed(record.failed_queries, "drug/event");
  labeled_paragraph(doc, "Total matching reports (all searched products combined)",
                    total_text(events.total_reports, faers_answered));
  if (!events.per_term_totals.empty()) {
    doc.add_heading("Reports by individual product (not blended -- each product's own safety history)", 3);
    // Searched phrases without reports that match no product are taken out of the chart and named
    // in a sentence below it, so their zero is not read as a safety finding.
    const auto unnamed = unnamed_terms(events.per_term_totals, record.approvals);
    const std::set<std::string> unlisted(unnamed.begin(), unnamed.end());
    std::vector<NamedCount> per_term;
    for (const auto& row : named(events.per_term_totals))
      if (!unlisted.count(row.name)) per_term.push_back(row);
    // The full answered state is passed on, so after a failed lookup the products appear as a list
    // with "not known" in place of zeros.
    counts_as_chart_or_list(doc, "FAERS: reports per searched product", per_term, true, !faers_answered);
    if (!unnamed.empty())
      italic_note(doc, "FAERS names products, not classes: no report names " + join(unnamed) +
                           " as a product, so no count is shown for it.");
    // Takes the full list rather than the filtered one, so the note depends on how many terms were
    // searched, not on how many are charted.
    overlap_note(doc, events.per_term_totals);
  }
  if (!events.top_reactions.empty()) {
    doc.add_heading("Most frequently reported reactions", 3);
    const auto reactions = named(events.top_reactions);
    if (events.reaction_terms)
      italic_note(doc, "The list shows " + top_terms(reactions.size(), events.reaction_terms, "reaction terms") + ".");
    counts_as_chart_or_list(doc, "FAERS: most frequently reported reactions", reactions);
  }
  if (!events.serious_breakdown.empty()) {
    doc.add_heading("Serious vs. non-serious reports", 3);
    count_bullets(doc, seriousness_rows(events.serious_breakdown));
  }

  doc.add_heading("Recalls & Enforcement Reports", 2);
  if (record.recalls.empty())
    doc.add_paragraph(lists_failed(record.failed_queries, "enforcement")
                          ? not_known("openFDA") + ": the recall lookup got no answer in this run."
                          : "No matching recall/enforcement records found.");
  // Written only if openFDA holds more than is listed; with equal numbers the note would say
  // nothing new.
  if (record.totals && record.totals->recalls > static_cast<long long>(record.recalls.size()))
    italic_note(doc, "Listed: " + count_of_total(record.recalls.size(), record.totals->recalls) +
                         " recall/enforcement reports openFDA holds for these terms.");
  // The result is read in parallel with the recalls: entry r belongs to recall r. Hence the loop
  // by index and not by element.
  const std::vector<RecallTarget> targets = attribute_recalls(record);
  for (size_t r = 0; r < record.recalls.size(); ++r) {
    const Recall& recall = record.recalls[r];
    int k = ++entry_number;
    Paragraph heading = doc.add_heading("Recall " + shown(&recall.recall_number) + " \u2014 " +
                                            recall_class_label(shown(&recall.classification, "Unclassified")),
                                        3);
    add_bookmark(heading, "recall_" + std::to_string(k), k);
    inline_labels(doc, {{"Status: ", shown(&recall.status, "Unknown")},
                        {"    Initiated: ", readable_date(shown(&recall.recall_initiation_date))},
                        {"    Voluntary/Mandated: ", shown(&recall.voluntary_mandated)}});
    inline_labels(doc, {{"Product: ", shown(&recall.product_description, "")}});
    inline_labels(doc, {{"Reason for recall: ", shown(&recall.reason_for_recall, "Not specified")}});
    // A recall saved without a product value gets no attribution line, since there is nothing to
    // attribute it by.
    if (recall.product) render_recall_attribution(doc, recall, targets[r], record.approvals);
  }

  doc.add_heading("Current Drug Labeling", 2);
  if (record.labels.empty())
    doc.add_paragraph(lists_failed(record.failed_queries, "drug/label")
                          ? not_known("openFDA") + ": the label lookup got no answer in this run."
                          : "No matching current label records found.");
  if (record.totals && record.totals->labels > static_cast<long long>(record.labels.size()))
    italic_note(doc, "Listed: " + count_of_total(record.labels.size(), record.totals->labels) +
                         " label records openFDA holds for these terms.");
  for (const Label& label : record.labels) {
    // Labels are numbered last in this section, and the trials section carries on from the number
    // reached here.
    int k = ++entry_number;
    // The title is also handed to the boxed warning as the name to search for, so the raw value is
    // kept and the "Label record" fallback is used for the heading alone.
    const std::string title = join(label.brand_names.empty() ? label.generic_names : label.brand_names);
    Paragraph heading = doc.add_heading(title.empty() ? "Label record" : title, 3);
    add_bookmark(heading, "label_" + std::to_string(k), k);
    inline_labels(doc, {{"Route: ", label.route}, {"    Product type: ", label.product_type}});
    if (label.has_boxed_warning) render_boxed_warning(doc, label, title);
    inline_labels(doc, {{"Indications & Usage: ", label.indications_and_usage}});
  }
}

void render_orphan_drug_section(Document& doc, const OrphanRecord& record, const SectionFrame& frame,
                                const Insight* insight) {
  render_section_start(doc, frame, insight);
  italic_note(doc, record.source_note);
  for (const Designation& designation : record.designations) {
    // The heading takes the generic name, then the trade name, then a fixed phrase. The text "N/A"
    // is treated like an empty name, so it cannot become a heading.
    std::string name = service_text(designation.generic_name);
    if (name.empty() || name == "N/A") name = service_text(designation.trade_name);
    if (name.empty() || name == "N/A") name = "Orphan designation";
    doc.add_heading(name, 2);
    inline_labels(doc,
                  {{"Trade name: ", shown(&designation.trade_name)}, {"    Sponsor: ", shown(&designation.sponsor)}});
    // Built as a list, so that the approval date can be added as a third pair only when there is
    // one.
    std::vector<std::pair<std::string, std::string>> status = {
        {"Designation status: ", shown(&designation.designation_status)},
        {"    Designated: ", readable_date(shown(&designation.designated_date))}};
    std::string approved = readable_date(shown(&designation.marketing_approval_date));
    if (approved != "N/A" && !approved.empty()) status.push_back({"    Marketing approved: ", approved});
    inline_labels(doc, status);
    inline_labels(doc, {{"Orphan designation: ", designation.orphan_designation}});
  }
  const std::string note = record.note.value_or("");
  if (!note.empty()) italic_note(doc, note, std::nullopt);
  // Written whether or not designations were found, so an empty section still tells the reader
  // where to check.
  labeled_link(doc, "Verify against FDA's own database: ", record.search_url);
}

void render_cms_reimbursement_section(Document& doc, const ReimbursementRecord& record, const SectionFrame& frame,
                                      const Insight* insight, const std::vector<Approval>& approvals,
                                      bool drugsfda_unanswered) {
  render_section_start(doc, frame, insight);
  if (!record.reimbursability_scope_note.empty())
    doc.add_paragraph().add_run(record.reimbursability_scope_note).set_bold().set_size(10);
  italic_note(doc, record.source_note);
  for (const PricingRow& row : record.pricing) {
    doc.add_paragraph().add_run(shown(&row.ndc_description)).set_bold();
    std::string price = shown(&row.nadac_per_unit);
    // A missing price stays a bare "N/A" and is not passed to price_per_unit, which would put a
    // unit next to it.
    inline_labels(doc, {{"NADAC per unit: ", price == "N/A" ? "N/A" : price_per_unit(price, shown(&row.pricing_unit))},
                        {"    Effective: ", readable_date(shown(&row.effective_date))},
                        {"    Pharmacy type: ", shown(&row.pharmacy_type)}});
  }
  // Records with prices looked up product by product are explained one way, and those holding just
  // a list of rows another, because a missing product means something different in each.
  if (record.product_prices) {
    std::vector<std::string> unpriced, unanswered, not_asked;
    for (const ProductPrice& p : *record.product_prices) {
      // Products are sorted by why they lack a price: no row on file, no answer, or not asked. A
      // product with any other status is not mentioned in the note.
      if (p.status == "no_row") unpriced.push_back(p.product);
      if (p.status == "failed") unanswered.push_back(p.product);
      if (p.status == "not_looked_up") not_asked.push_back(p.product);
    }
    std::string note =
        "Each innovator comparable product found is priced by its own name: its lowest NADAC price per unit in the "
        "newest weekly file, with the date that price took effect.";
    for (const auto& product : unpriced) note += " No NADAC row for " + product + ".";
    if (!unanswered.empty()) note += " " + not_known("Medicaid NADAC") + " for " + join(unanswered) + ".";
    // Products past the ceiling were not asked about, so they are named apart from those without a
    // row.
    if (!not_asked.empty())
      note += " Not looked up (past the first " + std::to_string(NADAC_PRODUCT_CEILING) +
              " products): " + join(not_asked) + ".";
    italic_note(doc, note);
  } else if (!record.pricing.empty()) {
    // The lookup stops at a fixed number of rows, taken term by term: the terms after the list filled
    // were never looked up, so a missing product is no finding of "no price".
    std::string shown_rows = "The list shows the first NADAC rows found (at most " + std::to_string(NADAC_ROW_LIMIT) +
                             "), taken in the order of the searched terms -- not every price on file; terms after "
                             "the list filled were not looked up.";
    // Compares the approved products with the rows listed, so that the gaps are named instead of
    // being left for the reader to spot.
    const auto unpriced = unpriced_products(approvals, record.pricing);
    if (!unpriced.empty()) shown_rows += " Comparable products found with no price here: " + join(unpriced) + ".";
    italic_note(doc, shown_rows);
  }
  const bool nadac_failed = record.failed_queries && !record.failed_queries->empty();
  // The strong wording is kept for a failed lookup that returned no rows at all. If some rows came
  // back, the record's own note is shown instead, provided there is one.
  if (nadac_failed && record.pricing.empty())
    doc.add_paragraph(not_known("Medicaid NADAC") +
                      ": the pricing lookup got no answer in this run, so no price "
                      "here is a finding of \"no price\".");
  else if (const std::string note = record.note.value_or(""); !note.empty())
    italic_note(doc, note, std::nullopt);
  labeled_link(doc, "NADAC lookup tool: ", record.landing_page);
  italic_note(doc, record.coverage_determinations_note);
  labeled_link(doc, "Coverage determinations (NCD/LCD) API docs: ", record.coverage_determinations_link);

  const auto& benefit = record.benefit_category;
  const auto& window = record.ira_negotiation_window;
  const auto& landscape = record.competitive_landscape;
  // The heading appears only if at least one of the three signals exists, so it does not stand
  // over nothing.
  if (benefit || window || landscape) {
    doc.add_heading("Reimbursement Risk Considerations (derived from this run's data -- not a verdict)", 2);
    italic_note(doc, "Risk factors to weigh, not a prediction -- see Disclaimers at the end.");
    if (benefit) {
      inline_labels(doc, {{"Likely benefit category: ", benefit->category}});
      italic_note(doc, benefit->basis);
    }
    if (window) {
      inline_labels(doc, {{"IRA price-negotiation-eligibility track: ", window->track}});
      italic_note(doc, ira_timing_note(*window, approvals));
    }
    // Tested before the plain landscape branch: the signal is derived from the number of
    // approvals, and an unanswered lookup would make the field look uncrowded.
    if (landscape && drugsfda_unanswered) {
      inline_labels(doc, {{"Competitive landscape / formulary risk signal: ", not_known("openFDA")}});
      italic_note(doc, "The signal counts the Drugs@FDA approvals found, and that lookup got no answer in this run.");
    } else if (landscape) {
      inline_labels(doc,
                    {{"Competitive landscape / formulary risk signal: ", landscape->signal.value_or("Not assessed")}});
      italic_note(doc, landscape->note);
    }
  }

  if (!record.reasonable_and_necessary_checklist.empty()) {
    doc.add_heading("Other CMS Considerations to Weigh (general guidance, not derived from this run's data)", 2);
    for (const auto& [title, text] : record.reasonable_and_necessary_checklist) {
      doc.add_heading(title, 3);
      doc.add_paragraph(text);
    }
  }
}

void render_special_modality_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame) {
  // Keeps a numbered heading from standing over an empty section; generate_report applies the same
  // condition when it plans the sections.
  if (flags.empty()) return;
  render_section_start(doc, frame);
  render_flag_entries(doc, flags);
}

void render_oversight_section(Document& doc, const std::vector<OversightItem>& items, const SectionFrame& frame) {
  render_section_start(doc, frame);
  for (const OversightItem& item : items) {
    doc.add_heading(item.body, 2);
    Paragraph status = doc.add_paragraph();
    status.add_run("Status at your reported stage: ").set_bold();
    // The value is bold as well as its label, so the status stands out from the guidance below it.
    status.add_run(item.status).set_bold();
    doc.add_paragraph(item.guidance);
  }
}

// Reduces a company name to a key for comparison: lower case, punctuation dropped and legal forms
// removed from the end. "Example Pharma, Inc." and "EXAMPLE PHARMA LLC" both become "example
// pharma".
std::string company_key(const std::string& name) {
  static const std::set<std::string> legal_forms = {
      "inc",         "incorporated", "llc",     "ltd", "limited", "a/s", "as",  "gmbh", "corp",
      "corporation", "co",           "company", "plc", "ag",      "sa",  "sas", "bv",   "nv",
      "ab",          "spa",          "srl",     "pty", "kk",      "lp",  "llp", "se"};
  std::vector<std::string> words;
  std::string word;
  // The added space closes the last word, which would otherwise stay in word and be lost.
  for (char c : to_lower(name) + " ") {
    // Spaces, commas and tabs end a word, while dots and brackets vanish without ending it: "S.A."
    // becomes "sa" and is recognised as a legal form.
    if (c == ' ' || c == ',' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c != '.' && c != '(' && c != ')') {
      word += c;
    }
  }
  while (words.size() > 1 && legal_forms.count(words.back())) words.pop_back();
  // By now the legal forms have been taken off one by one from the end, so "Example Co., Ltd."
  // loses both. The first word stays even if it is one of them, so a company called "AG" keeps the
  // key "ag".
  return join(words, " ");
}

void render_related_trials_section(Document& doc, const std::vector<Json>& trials, const SectionFrame& frame,
                                   const Insight* insight, int& entry_number, const Species& species,
                                   const LookupStatus& lookup, const std::vector<std::string>& orphan_sponsors) {
  render_section_start(doc, frame, insight);
  // Comes before the lookup state is read, because for an animal asset neither a failure nor an
  // empty list would mean anything.
  if (species.is_animal()) {
    doc.add_paragraph(
        "Not applicable -- ClinicalTrials.gov is a human-subjects trial registry and doesn't apply to an "
        "animal-health asset.");
    return;
  }
  const bool none = trials.empty();
  const bool failed = lookup.state == LookupStatus::State::failed;
  // Two cases end with the lookup sentence alone: no answer for a reason other than failure, and a
  // failure that left no trials. A failed lookup that still returned some goes on and gets the
  // caution below.
  if ((!lookup.answered() && !failed) || (none && failed)) {
    doc.add_paragraph(lookup_sentence(lookup));
    return;
  }
  // Reached only after an answered lookup, so here an empty list is a real result.
  if (none) {
    doc.add_paragraph("No related trials found for this molecule.");
    return;
  }
  if (failed)
    italic_note(doc,
                "Some ClinicalTrials.gov searches failed in this run -- the trials below may not be all there are.");
  // i restarts at 1 for the reader, while k goes on from the earlier sections, so that bookmark
  // ids stay distinct across the report.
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
      // An empty key is refused, since it would match a sponsor whose key is empty too. Comparing
      // keys rather than names lets "Inc." and "LLC" spellings of one company meet.
      const bool orphan = !key.empty() && std::any_of(orphan_sponsors.begin(), orphan_sponsors.end(),
                                                      [&](const std::string& s) { return company_key(s) == key; });
      if (orphan) line.add_run(" (also holds an orphan designation among this run's findings)").set_italic();
    }
    std::vector<std::pair<std::string, std::string>> facts;
    const std::string phase_text = string_member(trial, "phase");
    if (!phase_text.empty()) facts.push_back({"Phase: ", phase_text});
    const std::string start = string_member(trial, "fiscal_year");
    // The leading spaces separate this label from the one before it, so they are left out when it
    // comes first on the line.
    if (!start.empty()) facts.push_back({facts.empty() ? "Start: " : "    Start: ", readable_date(start)});
    // A missing enrollment reads as 0, and 0 is not shown, so the line does not claim an empty
    // trial.
    const long long enrollment = integer_member(trial, "enrollment", 0);
    if (enrollment > 0) facts.push_back({facts.empty() ? "Enrollment: " : "    Enrollment: ", grouped(enrollment)});
    if (!facts.empty()) inline_labels(doc, facts);
    std::vector<std::string> conditions = string_items(trial, "conditions");
    if (!conditions.empty()) {
      // The original number is kept before the list is shortened: five conditions become three and
      // "and 2 more". It also decides between the singular and the plural label.
      const size_t listed = conditions.size();
      if (listed > 3) {
        conditions.resize(3);
        conditions.push_back("and " + std::to_string(listed - 3) + " more");
      }
      inline_labels(doc, {{listed == 1 ? "Condition: " : "Conditions: ", join(conditions)}});
    }
    labeled_link(doc, "Link: ", string_member(trial, "url"));
    // The model's reading of the summary, marked as such: minutes of model time, never passed off as the registry's.
    if (const std::string line = snapshot_line(trial_snapshot(trial)); !line.empty()) italic_note(doc, line);
  }
}

void render_news_section(Document& doc, const NewsRecord& news, const SectionFrame& frame) {
  render_section_start(doc, frame);
  italic_note(doc, "Live results from Google News for \u201c" + news.query +
                       "\u201d -- general public news coverage, not a regulatory or scientific source. Included for "
                       "context/awareness only.");
  // The message names both possible reasons, because the record does not tell an empty result from
  // a feed that could not be reached.
  if (news.articles.empty()) {
    doc.add_paragraph(
        "No recent news results found for this search (or the news feed wasn't reachable when this report was "
        "generated).");
    return;
  }
  for (const NewsArticle& article : news.articles) {
    Paragraph link = doc.add_paragraph();
    // A link without a target would leave an empty relationship in the package.
    if (article.link.empty())
      link.add_run(article.title);
    else
      add_hyperlink(link, article.link, article.title);
    std::vector<std::string> meta;
    // Source and date are optional; only those with text are joined, so no separator is left at
    // either end.
    for (const std::string* value : {&article.source, &article.published})
      if (!value->empty()) meta.push_back(*value);
    if (!meta.empty()) italic_note(doc, join(meta, " \u00b7 "));
  }
}

void render_deferred_sources_note(Document& doc, const SectionFrame& frame, const Species& species) {
  render_section_start(doc, frame);
  doc.add_paragraph(
      "The following are intentionally not covered live in this report yet, so they don't block getting a working "
      "report in front of you now:");
  // The first bullet depends on the species, as the two runs leave out different sources; the ones
  // after it are the same for both.
  if (species.is_animal()) {
    Paragraph item = doc.add_paragraph(
        "Animal Drugs @ FDA (approvals) and FDA-CVM's MUMS designation both lack a confirmed API -- not live "
        "lookups: check approvals at the Animal Drugs @ FDA link above and MUMS designations at ",
        "List Bullet");
    // The address is added to the bullet after its text and followed by a full stop of its own, so
    // the whole reads as one sentence with a working link.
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

void render_sources_section(Document& doc, const Profile& profile, const SectionFrame& frame) {
  render_section_start(doc, frame);
  // The body is a function of its own because the product development plan prints the same sources
  // under a heading without a section number.
  render_sources_body(doc, profile);
}

void render_disclaimers_section(Document& doc, const SectionFrame& frame, const std::string& data_sharing) {
  render_section_start(doc, frame);
  // The data-sharing text is joined to this paragraph, which is why the fixed part ends with a
  // space.
  doc.add_paragraph(
      "This report summarizes what publicly applies and what is typically required at each regulatory stage, based "
      "on publicly available FDA and related federal data sources. It does NOT constitute a legal or regulatory "
      "determination, and nothing in this report should be read as a statement that a given requirement "
      "definitively applies to your asset. Confirm applicability with qualified regulatory counsel before making "
      "filing, development, or disclosure decisions. " +
      data_sharing);
  doc.add_paragraph(
      "Scope: therapeutics -- small molecules, peptides, natural products, and (as of July 2026, with real caveats "
      "-- see the entity-type note above if this run is a biologic/gene/cell therapy) biologics and gene & cell "
      "therapies. Diagnostics, medical devices, CLIA, and the FDA's IVD pathway remain explicitly out of scope for "
      "this report (future, separate buckets). SEC/securities disclosure is a separate, deferred module -- only "
      "relevant once a company is public or raising via securities -- and is not mixed into this stage-by-stage "
      "regulatory view.");
  // Fixed texts that do not depend on the run, kept as pairs of label and explanation; the loop
  // below prints them in this order with the label in bold.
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
