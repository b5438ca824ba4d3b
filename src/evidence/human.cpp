#include "evidence/human.h"

#include <algorithm>
#include <set>

#include "core/settings.h"
#include "core/text.h"
#include "evidence/openfda.h"

namespace torvane {

const std::vector<std::string>& APPROVAL_NAME_FIELDS() {
  static const std::vector<std::string> fields = {"openfda.generic_name", "openfda.brand_name",
                                                  "openfda.substance_name", "products.brand_name"};
  return fields;
}

const std::vector<std::string>& EVENT_NAME_FIELDS() {
  static const std::vector<std::string> fields = {"patient.drug.openfda.generic_name",
                                                  "patient.drug.openfda.brand_name", "patient.drug.medicinalproduct"};
  return fields;
}

const std::vector<std::string>& RECALL_NAME_FIELDS() {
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

Json call(Context& ctx, FailedQueries* failed, const std::string& path, const std::string& search,
          const std::string& count = "", int limit = 10) {
  // Every term of this search was left without a plain-ASCII form: nothing to ask.
  if (search.empty()) return openfda_empty_result();
  OpenFdaCall result = openfda_query(ctx, path, search, count, limit, 0);
  if (result.failed && failed) failed->push_back(path);
  return std::move(result.answer);
}

// Parsed results, at most `limit` of them even when the service sends more.
template <typename Parse>
Json parse_results(const Json& answer, int limit, Parse parse) {
  Json records = Json::array();
  for (const auto& result : _answer_results(answer)) {
    if (limit >= 0 && static_cast<int>(records.size()) >= limit) break;
    records.push_back(parse(result));
  }
  return records;
}

Json to_json(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

std::string joined_or_na(const std::vector<std::string>& items) {
  if (items.empty()) return "N/A";
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

// The first paragraph of a label section (openFDA gives each section as a list of texts).
std::optional<std::string> first_paragraph(const Json& label, std::string_view key) {
  const Json* section = member(label, key);
  if (!section) return std::nullopt;
  if (section->is_string()) return section->get<std::string>();
  if (section->is_array() && !section->empty() && section->front().is_string())
    return section->front().get<std::string>();
  return std::nullopt;
}

bool non_empty_section(const Json& label, std::string_view key) {
  const Json* section = member(label, key);
  if (!section) return false;
  if (section->is_string()) return !section->get_ref<const std::string&>().empty();
  return section->is_array() && !section->empty();
}

std::string strip_leading(const std::string& text, const std::string& letters) {
  size_t i = 0;
  while (i < text.size() && letters.find(text[i]) != std::string::npos) ++i;
  return text.substr(i);
}

std::string overview_url(const std::string& application_number) {
  std::string digits = strip_leading(strip_leading(application_number, "AND"), "BLA");
  return std::string(DRUGS_AT_FDA_BASE) + DRUGS_AT_FDA_PATH + "?" +
         encode_query({{"event", "overview.process"}, {"ApplNo", digits}});
}

}  // namespace

Json _application_type_prefix(const std::string& application_number) {
  size_t i = 0;
  while (i < application_number.size() && application_number[i] >= 'A' && application_number[i] <= 'Z') ++i;
  if (i == 0) return nullptr;
  return application_number.substr(0, i);
}

Json _parse_approval(const Json& result) {
  const Json openfda = object_member(result, "openfda");
  const Json products = list_member(result, "products");
  const std::string number = string_member(result, "application_number");

  std::vector<std::string> brands = string_items(openfda, "brand_name");
  if (brands.empty()) {
    for (const auto& product : products) {
      std::string brand = string_member(product, "brand_name");
      if (!brand.empty()) brands.push_back(brand);
    }
  }
  auto distinct = [&](std::string_view key) {
    std::set<std::string> values;
    for (const auto& product : products) {
      std::string value = string_member(product, key);
      if (!value.empty()) values.insert(value);
    }
    return to_json(std::vector<std::string>(values.begin(), values.end()));
  };

  struct Submission {
    std::string type, status, date;
  };
  std::vector<Submission> dated;
  for (const auto& s : list_member(result, "submissions")) {
    std::string date = string_member(s, "submission_status_date");
    if (!date.empty())
      dated.push_back({string_member(s, "submission_type"), string_member(s, "submission_status"), date});
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const Submission& a, const Submission& b) { return a.date > b.date; });

  std::string original;
  for (const auto& s : dated)
    if (s.type == "ORIG" && s.status == "AP" && (original.empty() || s.date < original)) original = s.date;
  if (original.empty())
    for (const auto& s : dated)
      if (s.type == "ORIG" && (original.empty() || s.date < original)) original = s.date;

  auto or_na = [](const std::string& text) { return text.empty() ? std::string("N/A") : text; };
  Json record = Json::object();
  record["application_number"] = or_na(number);
  record["application_type_prefix"] = _application_type_prefix(number);
  record["sponsor_name"] = string_member(result, "sponsor_name", "Unknown sponsor");
  record["brand_names"] = to_json(brands);
  record["generic_names"] = to_json(string_items(openfda, "generic_name"));
  record["substance_names"] = to_json(string_items(openfda, "substance_name"));
  record["dosage_forms"] = distinct("dosage_form");
  record["routes"] = distinct("route");
  record["marketing_statuses"] = distinct("marketing_status");
  record["latest_submission_type"] = dated.empty() ? "N/A" : or_na(dated.front().type);
  record["latest_submission_status"] = dated.empty() ? "N/A" : or_na(dated.front().status);
  record["latest_submission_date"] = dated.empty() ? "N/A" : dated.front().date;
  record["original_approval_date"] = or_na(original);
  record["url"] = number.empty() ? std::string(DRUGS_AT_FDA_BASE) + DRUGS_AT_FDA_PATH : overview_url(number);
  return record;
}

Json _parse_recall(const Json& result) {
  Json record = Json::object();
  record["recall_number"] = string_member(result, "recall_number", "N/A");
  record["classification"] = string_member(result, "classification", "Unclassified");
  record["status"] = string_member(result, "status", "Unknown");
  record["product_description"] = clean_text(string_member(result, "product_description"));
  const Json* reason = member(result, "reason_for_recall");
  record["reason_for_recall"] =
      reason && reason->is_string() ? clean_text(reason->get<std::string>()) : std::string("Not specified");
  record["recall_initiation_date"] = string_member(result, "recall_initiation_date", "N/A");
  record["voluntary_mandated"] = string_member(result, "voluntary_mandated", "N/A");
  record["distribution_pattern"] = string_member(result, "distribution_pattern", "N/A");
  return record;
}

Json _parse_label(const Json& result) {
  const Json openfda = object_member(result, "openfda");
  bool boxed = non_empty_section(result, "boxed_warning");
  std::string indications = truncate(first_paragraph(result, "indications_and_usage").value_or(""), 500);

  Json record = Json::object();
  record["brand_names"] = to_json(string_items(openfda, "brand_name"));
  record["generic_names"] = to_json(string_items(openfda, "generic_name"));
  record["route"] = joined_or_na(string_items(openfda, "route"));
  record["product_type"] = joined_or_na(string_items(openfda, "product_type"));
  record["has_boxed_warning"] = boxed;
  record["boxed_warning_snippet"] =
      boxed ? cut_at_sentence(first_paragraph(result, "boxed_warning").value_or(""), BOXED_WARNING_CHARS).text : "";
  record["indications_and_usage"] = indications.empty() ? std::string("Not stated in label.") : indications;
  record["effective_time"] = string_member(result, "effective_time", "N/A");
  return record;
}

Json enrich_approvals(Context& ctx, const std::vector<std::string>& terms, int limit, FailedQueries* failed) {
  Json answer = call(ctx, failed, DRUGSFDA, _build_search(terms, APPROVAL_NAME_FIELDS()), "", limit);
  return parse_results(answer, limit, _parse_approval);
}

Json get_faers_totals_per_term(Context& ctx, const std::vector<std::string>& terms,
                               const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                               FailedQueries* failed) {
  Json totals = Json::array();
  if (terms.size() < 2) return totals;
  for (const auto& term : terms) {
    std::string search =
        _apply_date_range(_build_search({term}, EVENT_NAME_FIELDS()), "receivedate", from_date, to_date, ctx.clock);
    Json answer = call(ctx, failed, EVENT, search, "", 1);
    totals.push_back(Json{{"term", term}, {"total_reports", _answer_total(answer)}});
  }
  return totals;
}

Json enrich_adverse_events(Context& ctx, const std::vector<std::string>& terms,
                           const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                           FailedQueries* failed) {
  std::string search =
      _apply_date_range(_build_search(terms, EVENT_NAME_FIELDS()), "receivedate", from_date, to_date, ctx.clock);
  Json record = Json::object();
  record["total_reports"] = _answer_total(call(ctx, failed, EVENT, search, "", 1));
  record["top_reactions"] =
      _term_buckets(call(ctx, failed, EVENT, search, "patient.reaction.reactionmeddrapt.exact"), "term", 10);

  record["serious_breakdown"] = _flag_buckets(call(ctx, failed, EVENT, search, "serious"));
  record["per_term_totals"] = get_faers_totals_per_term(ctx, terms, from_date, to_date, failed);
  return record;
}

Json enrich_recalls(Context& ctx, const std::vector<std::string>& terms, int limit,
                    const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                    FailedQueries* failed) {
  std::string search = _apply_date_range(_build_search(terms, RECALL_NAME_FIELDS()), "recall_initiation_date",
                                         from_date, to_date, ctx.clock);
  return parse_results(call(ctx, failed, ENFORCEMENT, search, "", limit), limit, _parse_recall);
}

Json enrich_labels(Context& ctx, const std::vector<std::string>& terms, int limit, FailedQueries* failed) {
  Json answer = call(ctx, failed, LABEL, _build_search(terms, LABEL_NAME_FIELDS()), "", limit);
  return parse_results(answer, limit, _parse_label);
}

Json enrich_openfda_profile(Context& ctx, const std::vector<std::string>& terms, int limit,
                            const std::optional<std::string>& from_date, const std::optional<std::string>& to_date) {
  ctx.out.line(printable("Querying openFDA for: " + list_form(terms)));
  print_search_forms(ctx, terms);
  FailedQueries failed;

  Json approvals = enrich_approvals(ctx, terms, limit, &failed);
  ctx.out.line("  Drugs@FDA: " + std::to_string(approvals.size()) + " application(s) found");
  Json adverse_events = enrich_adverse_events(ctx, terms, from_date, to_date, &failed);
  ctx.out.line("  FAERS: " + std::to_string(integer_member(adverse_events, "total_reports", 0)) +
               " adverse event report(s) found");
  Json recalls = enrich_recalls(ctx, terms, limit, from_date, to_date, &failed);
  ctx.out.line("  Enforcement: " + std::to_string(recalls.size()) + " recall(s) found");
  Json labels = enrich_labels(ctx, terms, limit, &failed);
  ctx.out.line("  Labeling: " + std::to_string(labels.size()) + " current label record(s) found");

  Json profile = Json::object();
  profile["search_terms"] = to_json(terms);
  profile["approvals"] = std::move(approvals);
  profile["adverse_events"] = std::move(adverse_events);
  profile["recalls"] = std::move(recalls);
  profile["labels"] = std::move(labels);
  profile["failed_queries"] = to_json(failed);
  return profile;
}

}  // namespace torvane
