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

OpenFdaCall query(Context& ctx, FailedQueries* failed, const std::string& path, const std::string& search,
                  const std::string& count = "", int limit = 10, int skip = 0) {
  // Every term of this search was left without a plain-ASCII form: nothing to ask.
  if (search.empty()) return {openfda_empty_result(), false};
  OpenFdaCall result = openfda_query(ctx, path, search, count, limit, skip);
  if (result.failed && failed) failed->push_back(path);
  return result;
}

Json call(Context& ctx, FailedQueries* failed, const std::string& path, const std::string& search,
          const std::string& count = "", int limit = 10) {
  return query(ctx, failed, path, search, count, limit).answer;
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

// " (of M)" when the service holds more than the list shows.
std::string of_total(size_t shown, long long total) {
  return total > static_cast<long long>(shown) ? " (of " + grouped(total) + ")" : "";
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
  record["product_ndcs"] = to_json(string_items(openfda, "product_ndc"));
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
  // The recall's own product fields attribute it; its description names molecules, not products.
  const Json openfda = object_member(result, "openfda");
  record["product"] = Json{{"brand_names", to_json(string_items(openfda, "brand_name"))},
                           {"application_numbers", to_json(string_items(openfda, "application_number"))},
                           {"product_ndcs", to_json(string_items(openfda, "product_ndc"))}};
  record["recalling_firm"] = clean_text(string_member(result, "recalling_firm"));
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

FoundApplications enrich_approvals(Context& ctx, const std::vector<std::string>& terms, FailedQueries* failed) {
  const std::string search = _build_search(terms, APPROVAL_NAME_FIELDS());
  FoundApplications found;
  std::set<std::string> seen;
  for (int skip = 0; skip < DRUGSFDA_APPLICATION_CEILING; skip += DRUGSFDA_PAGE_LIMIT) {
    const int limit = std::min(DRUGSFDA_PAGE_LIMIT, DRUGSFDA_APPLICATION_CEILING - skip);
    OpenFdaCall page = query(ctx, failed, DRUGSFDA, search, "", limit, skip);
    if (page.failed) break;
    if (skip == 0) found.total = _answer_total(page.answer);
    const Json results = _answer_results(page.answer);
    for (const auto& result : results) {
      if (static_cast<long long>(seen.size()) >= DRUGSFDA_APPLICATION_CEILING) break;
      Json record = _parse_approval(result);
      // A page that repeats an application (the index moved between pages) counts it once.
      const std::string number = string_member(record, "application_number");
      if (number != "N/A" && !seen.insert(number).second) continue;
      if (number == "N/A") seen.insert("#" + std::to_string(found.read));
      ++found.read;
      if (record["application_type_prefix"] == "ANDA")
        ++found.generics;
      else
        found.innovators.push_back(std::move(record));
    }
    // A short page is the last one; so is one that reaches what the service said it holds.
    if (static_cast<int>(results.size()) < limit || skip + limit >= found.total) break;
  }
  return found;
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
  const OpenFdaCall reactions = query(ctx, failed, EVENT, search, "patient.reaction.reactionmeddrapt.exact");
  record["top_reactions"] = _term_buckets(reactions.answer, "term", 10);

  record["serious_breakdown"] = _flag_buckets(call(ctx, failed, EVENT, search, "serious"));
  record["per_term_totals"] = get_faers_totals_per_term(ctx, terms, from_date, to_date, failed);
  if (!reactions.failed) record["reaction_terms"] = _term_list_size(reactions.answer);
  return record;
}

FoundRecords enrich_recalls(Context& ctx, const std::vector<std::string>& terms, int limit,
                            const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                            FailedQueries* failed) {
  std::string search = _apply_date_range(_build_search(terms, RECALL_NAME_FIELDS()), "recall_initiation_date",
                                         from_date, to_date, ctx.clock);
  Json answer = call(ctx, failed, ENFORCEMENT, search, "", limit);
  return {parse_results(answer, limit, _parse_recall), _answer_total(answer)};
}

FoundRecords enrich_labels(Context& ctx, const std::vector<std::string>& terms, int limit, FailedQueries* failed) {
  Json answer = call(ctx, failed, LABEL, _build_search(terms, LABEL_NAME_FIELDS()), "", limit);
  return {parse_results(answer, limit, _parse_label), _answer_total(answer)};
}

Json enrich_openfda_profile(Context& ctx, const std::vector<std::string>& terms, int limit,
                            const std::optional<std::string>& from_date, const std::optional<std::string>& to_date) {
  ctx.out.line(printable("Querying openFDA for: " + list_form(terms)));
  print_search_forms(ctx, terms);
  FailedQueries failed;

  FoundApplications approvals = enrich_approvals(ctx, terms, &failed);
  std::string applications =
      "  Drugs@FDA: " + counted(static_cast<long long>(approvals.innovators.size()), "application", "applications") +
      " found";
  if (approvals.generics > 0)
    applications +=
        ", plus " + counted(approvals.generics, "generic (ANDA) application", "generic (ANDA) applications");
  if (approvals.read < approvals.total)
    applications += " (the first " + grouped(approvals.read) + " of " + grouped(approvals.total) + " read)";
  ctx.out.line(applications);
  Json adverse_events = enrich_adverse_events(ctx, terms, from_date, to_date, &failed);
  ctx.out.line(
      "  FAERS: " +
      counted(integer_member(adverse_events, "total_reports", 0), "adverse event report", "adverse event reports") +
      " found");
  FoundRecords recalls = enrich_recalls(ctx, terms, limit, from_date, to_date, &failed);
  ctx.out.line("  Enforcement: " + counted(static_cast<long long>(recalls.records.size()), "recall", "recalls") +
               " found" + of_total(recalls.records.size(), recalls.total));
  FoundRecords labels = enrich_labels(ctx, terms, limit, &failed);
  ctx.out.line("  Labeling: " +
               counted(static_cast<long long>(labels.records.size()), "current label record", "current label records") +
               " found" + of_total(labels.records.size(), labels.total));

  Json profile = Json::object();
  profile["search_terms"] = to_json(terms);
  profile["approvals"] = std::move(approvals.innovators);
  profile["adverse_events"] = std::move(adverse_events);
  profile["recalls"] = std::move(recalls.records);
  profile["labels"] = std::move(labels.records);
  profile["failed_queries"] = to_json(failed);
  profile["totals"] = Json{{"applications", approvals.total},
                           {"applications_read", approvals.read},
                           {"generic_applications", approvals.generics},
                           {"recalls", recalls.total},
                           {"labels", labels.total}};
  return profile;
}

}  // namespace torvane
