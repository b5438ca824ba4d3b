/*
 * Turns a list of drug name terms into openFDA evidence: approvals, adverse event reports, recalls
 * and labels. enrich_openfda_profile runs the four lookups in turn, and each one builds a search
 * over its own name fields, sends it through the helpers query or call, and hands the JSON results
 * to a _parse_ function that fills one record with fallbacks for missing fields. The lookups share
 * one list of failed paths, because a failed call otherwise ends up looking like an empty answer.
 * Totals come from the service's own count, so they can exceed the number of records kept.
 */
#include "evidence/human.h"

#include <algorithm>
#include <set>

#include "core/settings.h"
#include "core/text.h"
#include "evidence/openfda.h"

namespace torvane {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The other three field lists work the same way.
const std::vector<std::string>& APPROVAL_NAME_FIELDS() {
  // products.brand_name sits outside the openfda block, so an application whose openfda block is
  // missing can still be found by brand. _parse_approval has the matching fallback when it reads
  // the names.
  static const std::vector<std::string> fields = {"openfda.generic_name", "openfda.brand_name",
                                                  "openfda.substance_name", "products.brand_name"};
  return fields;
}

const std::vector<std::string>& EVENT_NAME_FIELDS() {
  // medicinalproduct lies outside the openfda block, so a report can match on the drug name it
  // carries even where no openfda names are attached.
  static const std::vector<std::string> fields = {"patient.drug.openfda.generic_name",
                                                  "patient.drug.openfda.brand_name", "patient.drug.medicinalproduct"};
  return fields;
}

const std::vector<std::string>& RECALL_NAME_FIELDS() {
  // product_description is free text, so a recall can match on a name that is merely mentioned
  // there.
  static const std::vector<std::string> fields = {"openfda.generic_name", "openfda.brand_name", "product_description"};
  return fields;
}

const std::vector<std::string>& LABEL_NAME_FIELDS() {
  static const std::vector<std::string> fields = {"openfda.generic_name", "openfda.brand_name",
                                                  "openfda.substance_name"};
  return fields;
}

namespace {

constexpr const char* DRUGSFDA = "drug/drugsfda";
constexpr const char* EVENT = "drug/event";
constexpr const char* ENFORCEMENT = "drug/enforcement";
constexpr const char* LABEL = "drug/label";

// The single gateway to openfda_query in this code. An empty search returns before the request and
// is not counted as a failure; a request that fails adds its path to the list, unless the caller
// passed null. The falsy result is still returned, so the caller can tell failure from an empty
// answer.
OpenFdaCall query(Context& ctx, FailedQueries* failed, const std::string& path, const std::string& search,
                  const std::string& count = "", int limit = 10, int skip = 0) {
  // Every term of this search was left without a plain-ASCII form: nothing to ask.
  if (search.empty()) return openfda_empty_result();
  OpenFdaCall result = openfda_query(ctx, path, search, count, limit, skip);
  if (!result && failed) failed->push_back(path);
  return result;
}

// For callers that can treat a failure as no data: the failed path is noted by query, and the
// answer is then replaced by an empty one. Use query directly where the two cases must lead to
// different results.
Json call(Context& ctx, FailedQueries* failed, const std::string& path, const std::string& search,
          const std::string& count = "", int limit = 10) {
  return answer_or_empty(query(ctx, failed, path, search, count, limit));
}

// Parsed results, at most `limit` of them even when the service sends more.
template <typename Parse>
auto parse_results(const Json& answer, int limit, Parse parse) {
  // The element type is whatever parse returns; the expression inside decltype is not evaluated,
  // so no parsing happens here.
  std::vector<decltype(parse(answer))> records;
  for (const auto& result : _answer_results(answer)) {
    // A limit of 0 keeps nothing, while a negative limit switches the cap off.
    if (limit >= 0 && static_cast<int>(records.size()) >= limit) break;
    records.push_back(parse(result));
  }
  return records;
}

std::string joined_or_na(const std::vector<std::string>& items) {
  if (items.empty()) return "N/A";
  std::string out;
  // The separator goes before each item but the first, so two routes give "ORAL, TOPICAL" with
  // nothing trailing.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

// The first paragraph of a label section (openFDA gives each section as a list of texts).
std::optional<std::string> text_of(const Json& object, std::string_view key) {
  // A missing key and a value that is not a string both give nullopt, but an empty string is
  // returned as an empty string.
  const Json* value = member(object, key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// Accepts a section given as a plain string as well as a list. An empty list, or a list whose
// first item is not a string, gives nullopt rather than throwing.
std::optional<std::string> first_paragraph(const Json& label, std::string_view key) {
  const Json* section = member(label, key);
  if (!section) return std::nullopt;
  if (section->is_string()) return section->get<std::string>();
  if (section->is_array() && !section->empty() && section->front().is_string())
    return section->front().get<std::string>();
  return std::nullopt;
}

// Tests presence, not readable text: a list with one item counts even if that item is not a
// string. first_paragraph can therefore return nothing for a section that passes here, and its
// callers need a fallback.
bool non_empty_section(const Json& label, std::string_view key) {
  const Json* section = member(label, key);
  if (!section) return false;
  if (section->is_string()) return !section->get_ref<const std::string&>().empty();
  return section->is_array() && !section->empty();
}

// The letters are a set, not a prefix: leading characters are dropped as long as each is one of
// them, in whatever order they come.
std::string strip_leading(const std::string& text, const std::string& letters) {
  size_t i = 0;
  while (i < text.size() && letters.find(text[i]) != std::string::npos) ++i;
  return text.substr(i);
}

// " (of M)" when the service holds more than the list shows.
std::string of_total(size_t shown, long long total) {
  // With 8 shown and a total of 40 this gives " (of 40)"; with 8 of 8 it gives an empty string.
  // The cast keeps the comparison signed.
  return total > static_cast<long long>(shown) ? " (of " + grouped(total) + ")" : "";
}

std::string overview_url(const std::string& application_number) {
  // Two passes cover the three prefixes. "ANDA000123" loses A, N, D, A in the first pass and the
  // second stops at the digit, leaving "000123" with its zeros. "BLA000123" passes the first
  // untouched, since B is not in that set, and loses its letters in the second.
  std::string digits = strip_leading(strip_leading(application_number, "AND"), "BLA");
  return std::string(DRUGS_AT_FDA_BASE) + DRUGS_AT_FDA_PATH + "?" +
         encode_query({{"event", "overview.process"}, {"ApplNo", digits}});
}

}  // namespace

// "ANDA000123" gives "ANDA"; a number that starts with a digit, or an empty one, gives nullopt, so
// a present prefix is never empty.
std::optional<std::string> _application_type_prefix(const std::string& application_number) {
  size_t i = 0;
  while (i < application_number.size() && application_number[i] >= 'A' && application_number[i] <= 'Z') ++i;
  if (i == 0) return std::nullopt;
  return application_number.substr(0, i);
}

// Names come from the openfda block, product details from the products list, and the dates from
// the submissions list. Missing parts leave their fields empty, so a caller can pass a sparse
// result.
Approval _parse_approval(const Json& result) {
  const Json openfda = object_member(result, "openfda");
  const Json products = list_member(result, "products");
  const std::string number = string_member(result, "application_number");

  std::vector<std::string> brands = string_items(openfda, "brand_name");
  // Without brand names in the openfda block, they are taken from the products, in product order
  // and with repeats kept.
  if (brands.empty()) {
    for (const auto& product : products) {
      std::string brand = string_member(product, "brand_name");
      if (!brand.empty()) brands.push_back(brand);
    }
  }
  // Collects one product field through a set, so the values come out without repeats and in
  // alphabetical order, not in product order.
  auto distinct = [&](std::string_view key) {
    std::set<std::string> values;
    for (const auto& product : products) {
      std::string value = string_member(product, key);
      if (!value.empty()) values.insert(value);
    }
    return std::vector<std::string>(values.begin(), values.end());
  };

  struct Submission {
    std::string type, status, date;
  };
  // Submissions without a date are left out, as they could be neither ordered nor used as an
  // approval date.
  std::vector<Submission> dated;
  for (const auto& s : list_member(result, "submissions")) {
    std::string date = string_member(s, "submission_status_date");
    if (!date.empty())
      dated.push_back({string_member(s, "submission_type"), string_member(s, "submission_status"), date});
  }
  // Newest first. Dates are compared as text, which matches time order when they are written year
  // first at a fixed width. The stable sort keeps the service's order among equal dates, so the
  // first of these becomes the latest submission.
  std::stable_sort(dated.begin(), dated.end(),
                   [](const Submission& a, const Submission& b) { return a.date > b.date; });

  // The earliest approved original submission (ORIG with status AP) wins. The second loop runs
  // when there is none and takes the earliest ORIG whatever its status, so the date then need not
  // be that of an approval. With no dated ORIG at all it stays empty.
  std::string original;
  for (const auto& s : dated)
    if (s.type == "ORIG" && s.status == "AP" && (original.empty() || s.date < original)) original = s.date;
  if (original.empty())
    for (const auto& s : dated)
      if (s.type == "ORIG" && (original.empty() || s.date < original)) original = s.date;

  // Turns an empty string into nullopt, so that readers of the record need to test for absence in
  // one way.
  auto given = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional<std::string>(text); };
  Approval record;
  record.application_number = given(number);
  record.application_type_prefix = _application_type_prefix(number);
  record.sponsor_name = text_of(result, "sponsor_name");
  record.brand_names = brands;
  record.generic_names = string_items(openfda, "generic_name");
  record.substance_names = string_items(openfda, "substance_name");
  record.dosage_forms = distinct("dosage_form");
  record.routes = distinct("route");
  record.marketing_statuses = distinct("marketing_status");
  // front() needs a non-empty list. The date is stored without given() because undated submissions
  // were dropped above.
  if (!dated.empty()) {
    record.latest_submission_type = given(dated.front().type);
    record.latest_submission_status = given(dated.front().status);
    record.latest_submission_date = dated.front().date;
  }
  record.original_approval_date = given(original);
  // Without a number there is no overview page to point to, so the link falls back to the site's
  // start page.
  record.url = number.empty() ? std::string(DRUGS_AT_FDA_BASE) + DRUGS_AT_FDA_PATH : overview_url(number);
  record.product_ndcs = string_items(openfda, "product_ndc");
  return record;
}

Recall _parse_recall(const Json& result) {
  Recall record;
  record.recall_number = string_member(result, "recall_number", "N/A");
  record.classification = string_member(result, "classification", "Unclassified");
  record.status = string_member(result, "status", "Unknown");
  record.product_description = clean_text(string_member(result, "product_description"));
  // The fallback text stands in for a missing or non-string reason; a reason that is present but
  // empty is not replaced by it.
  const Json* reason = member(result, "reason_for_recall");
  record.reason_for_recall =
      reason && reason->is_string() ? clean_text(reason->get<std::string>()) : std::string("Not specified");
  record.recall_initiation_date = string_member(result, "recall_initiation_date", "N/A");
  record.voluntary_mandated = string_member(result, "voluntary_mandated", "N/A");
  record.distribution_pattern = string_member(result, "distribution_pattern", "N/A");
  // The recall's own product fields attribute it; its description names molecules, not products.
  const Json openfda = object_member(result, "openfda");
  record.product = Recall::Product{string_items(openfda, "brand_name"), string_items(openfda, "application_number"),
                                   string_items(openfda, "product_ndc")};
  record.recalling_firm = clean_text(string_member(result, "recalling_firm"));
  return record;
}

Label _parse_label(const Json& result) {
  const Json openfda = object_member(result, "openfda");
  Label record;
  record.brand_names = string_items(openfda, "brand_name");
  record.generic_names = string_items(openfda, "generic_name");
  record.route = joined_or_na(string_items(openfda, "route"));
  record.product_type = joined_or_na(string_items(openfda, "product_type"));
  // The flag and the snippet are set separately: a section that is present but has no readable
  // first paragraph leaves the flag true with a snippet made from an empty string.
  record.has_boxed_warning = non_empty_section(result, "boxed_warning");
  if (record.has_boxed_warning)
    record.boxed_warning_snippet =
        cut_at_sentence(first_paragraph(result, "boxed_warning").value_or(""), BOXED_WARNING_CHARS).text;
  // A missing section and an empty one both end as an empty string here, so one test on the next
  // line covers both.
  const std::string indications = truncate(first_paragraph(result, "indications_and_usage").value_or(""), 500);
  record.indications_and_usage = indications.empty() ? std::string("Not stated in label.") : indications;
  record.effective_time = string_member(result, "effective_time", "N/A");
  return record;
}

// Keeps seen.size() equal to found.read: each accepted application adds one entry to the set and
// one to the count, and a repeat adds to neither.
FoundApplications enrich_approvals(Context& ctx, const std::vector<std::string>& terms, FailedQueries* failed) {
  const std::string search = _build_search(terms, APPROVAL_NAME_FIELDS());
  FoundApplications found;
  std::set<std::string> seen;
  for (int skip = 0; skip < DRUGSFDA_APPLICATION_CEILING; skip += DRUGSFDA_PAGE_LIMIT) {
    // The last page is cut to fit the ceiling. With pages of 100 and a ceiling of 250, the
    // requests ask for 100, 100 and 50.
    const int limit = std::min(DRUGSFDA_PAGE_LIMIT, DRUGSFDA_APPLICATION_CEILING - skip);
    OpenFdaCall page = query(ctx, failed, DRUGSFDA, search, "", limit, skip);
    // A failed page ends the reading but keeps what earlier pages gave. The total from the first
    // page then still shows that more exists.
    if (!page) break;
    if (skip == 0) found.total = _answer_total(*page);
    const Json results = _answer_results(*page);
    for (const auto& result : results) {
      if (static_cast<long long>(seen.size()) >= DRUGSFDA_APPLICATION_CEILING) break;
      Approval record = _parse_approval(result);
      // A page that repeats an application (the index moved between pages) counts it once.
      if (record.application_number && !seen.insert(*record.application_number).second) continue;
      // An application without a number cannot be checked for repeats, so it gets a made-up key
      // from the running count. This makes it count towards the ceiling like the others.
      if (!record.application_number) seen.insert("#" + std::to_string(found.read));
      ++found.read;
      // An absent prefix compares unequal to "ANDA", so applications of unknown type are listed
      // among the innovators and not lost in the generic count.
      if (record.application_type_prefix == "ANDA")
        ++found.generics;
      else
        found.innovators.push_back(std::move(record));
    }
    // A short page is the last one; so is one that reaches what the service said it holds.
    if (static_cast<int>(results.size()) < limit || skip + limit >= found.total) break;
  }
  return found;
}

std::vector<TermTotal> get_faers_totals_per_term(Context& ctx, const std::vector<std::string>& terms,
                                                 const std::optional<std::string>& from_date,
                                                 const std::optional<std::string>& to_date, FailedQueries* failed) {
  std::vector<TermTotal> totals;
  // A single term's total would only repeat the combined total, so no request is spent on it.
  if (terms.size() < 2) return totals;
  for (const auto& term : terms) {
    std::string search =
        _apply_date_range(_build_search({term}, EVENT_NAME_FIELDS()), "receivedate", from_date, to_date, ctx.clock);
    // An entry is added even when the call fails, so the list keeps the length and order of terms.
    // One record is requested because the total is read from the answer as a whole.
    totals.push_back(TermTotal{term, _answer_total(call(ctx, failed, EVENT, search, "", 1))});
  }
  return totals;
}

// Sends the same search three times: for the total, for counts by reaction and for counts by
// seriousness. The per-term totals follow as further calls.
AdverseEvents enrich_adverse_events(Context& ctx, const std::vector<std::string>& terms,
                                    const std::optional<std::string>& from_date,
                                    const std::optional<std::string>& to_date, FailedQueries* failed) {
  std::string search =
      _apply_date_range(_build_search(terms, EVENT_NAME_FIELDS()), "receivedate", from_date, to_date, ctx.clock);
  AdverseEvents record;
  record.total_reports = _answer_total(call(ctx, failed, EVENT, search, "", 1));
  // Uses query instead of call so that a failure stays visible: reaction_terms is set below only
  // if this request succeeded.
  const OpenFdaCall reactions = query(ctx, failed, EVENT, search, "patient.reaction.reactionmeddrapt.exact");
  record.top_reactions = _term_buckets(answer_or_empty(reactions), 10);

  record.serious_breakdown = _flag_buckets(call(ctx, failed, EVENT, search, "serious"));
  record.per_term_totals = get_faers_totals_per_term(ctx, terms, from_date, to_date, failed);
  if (reactions) record.reaction_terms = _term_list_size(*reactions);
  return record;
}

FoundRecords<Recall> enrich_recalls(Context& ctx, const std::vector<std::string>& terms, int limit,
                                    const std::optional<std::string>& from_date,
                                    const std::optional<std::string>& to_date, FailedQueries* failed) {
  std::string search = _apply_date_range(_build_search(terms, RECALL_NAME_FIELDS()), "recall_initiation_date",
                                         from_date, to_date, ctx.clock);
  // The limit is sent to the service and applied again while parsing, while the total covers the
  // whole search.
  Json answer = call(ctx, failed, ENFORCEMENT, search, "", limit);
  return {parse_results(answer, limit, _parse_recall), _answer_total(answer)};
}

FoundRecords<Label> enrich_labels(Context& ctx, const std::vector<std::string>& terms, int limit,
                                  FailedQueries* failed) {
  Json answer = call(ctx, failed, LABEL, _build_search(terms, LABEL_NAME_FIELDS()), "", limit);
  return {parse_results(answer, limit, _parse_label), _answer_total(answer)};
}

OpenFdaRecord enrich_openfda_profile(Context& ctx, const std::vector<std::string>& terms, int limit,
                                     const std::optional<std::string>& from_date,
                                     const std::optional<std::string>& to_date) {
  ctx.out.line(printable("Querying openFDA for: " + list_form(terms)));
  print_search_forms(ctx, terms);
  FailedQueries failed;

  // The lookups run one after another, and this order fixes both the printed lines and the order
  // of entries in failed. A lookup whose call failed prints the same line as one that found
  // nothing; failed_queries tells them apart.
  FoundApplications approvals = enrich_approvals(ctx, terms, &failed);
  std::string applications =
      "  Drugs@FDA: " + counted(static_cast<long long>(approvals.innovators.size()), "application", "applications") +
      " found";
  if (approvals.generics > 0)
    applications +=
        ", plus " + counted(approvals.generics, "generic (ANDA) application", "generic (ANDA) applications");
  // True when the ceiling or a failed page stopped the reading, and also when repeated
  // applications were merged.
  if (approvals.read < approvals.total)
    applications += " (the first " + grouped(approvals.read) + " of " + grouped(approvals.total) + " read)";
  ctx.out.line(applications);
  AdverseEvents adverse_events = enrich_adverse_events(ctx, terms, from_date, to_date, &failed);
  ctx.out.line("  FAERS: " + counted(adverse_events.total_reports, "adverse event report", "adverse event reports") +
               " found");
  FoundRecords<Recall> recalls = enrich_recalls(ctx, terms, limit, from_date, to_date, &failed);
  ctx.out.line("  Enforcement: " + counted(static_cast<long long>(recalls.records.size()), "recall", "recalls") +
               " found" + of_total(recalls.records.size(), recalls.total));
  FoundRecords<Label> labels = enrich_labels(ctx, terms, limit, &failed);
  ctx.out.line("  Labeling: " +
               counted(static_cast<long long>(labels.records.size()), "current label record", "current label records") +
               " found" + of_total(labels.records.size(), labels.total));

  OpenFdaRecord record;
  record.search_terms = terms;
  // The moves come after the count lines, which still need the list sizes. The plain counters used
  // for the totals below are not affected by moving the lists.
  record.approvals = std::move(approvals.innovators);
  record.adverse_events = std::move(adverse_events);
  record.recalls = std::move(recalls.records);
  record.labels = std::move(labels.records);
  record.failed_queries = std::move(failed);
  record.totals =
      OpenFdaRecord::Totals{approvals.total, approvals.read, approvals.generics, recalls.total, labels.total};
  return record;
}

}  // namespace torvane
