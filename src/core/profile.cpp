/*
 * Converts a drug profile between JSON and typed records in both directions: read_profile builds a
 * Profile from a document and to_json(const Profile&) writes one back. The sections have their own
 * readers and writers, which the two profile functions call in turn, and these rest on small
 * helpers in the unnamed namespace. Optional fields carry the difference between a missing value
 * and an empty one through the round trip, as a left-out key or an explicit null, so a reader and
 * its writer must change together. The functions keep no state between calls. Two status functions
 * near the end derive from a filled Profile how its orphan and trials lookups went.
 */
#include "core/profile.h"

namespace torvane {

namespace {

// ---- reading: a member of the wrong kind reads as absent -------------------------------------

std::optional<std::string> opt_text(const Json& object, std::string_view key) {
  // The kind is tested before get<std::string>(), which throws on a value that is not a string. A
  // number under the key therefore gives nullopt and not an exception.
  const Json* value = member(object, key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// A text where one placeholder stands for "none".
std::optional<std::string> text_unless(const Json& object, std::string_view key, std::string_view placeholder) {
  // Folds two spellings of "none" into one: a missing member and the exact placeholder text both
  // give nullopt. With placeholder "N/A", the text "N/A" becomes nullopt, while "n/a" stays as it
  // is because the comparison is case-sensitive. text_or puts the placeholder back on writing.
  auto text = opt_text(object, key);
  if (text && *text == placeholder) return std::nullopt;
  return text;
}

std::string text(const Json& object, std::string_view key) { return string_member(object, key); }

// Keeps three outcomes apart: true, false and not stated. Use boolean() where a missing value may
// be folded into a default.
std::optional<bool> opt_bool(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

// The fallback also stands in for a member of the wrong kind: a string "true" is not a boolean, so
// with fallback false it reads as false.
bool boolean(const Json& object, std::string_view key, bool fallback) {
  return opt_bool(object, key).value_or(fallback);
}

// Looks the member up to learn whether a number is there at all, then leaves the conversion to
// integer_member. The first step is what separates a real 0 from a missing count, since a plain
// integer result could not show the difference.
std::optional<long long> opt_integer(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value && value->is_number()) return integer_member(object, key);
  return std::nullopt;
}

std::vector<std::string> texts(const Json& object, std::string_view key) { return string_items(object, key); }

// A scalar as a service sent it; `fallback` when absent.
Json raw(const Json& object, std::string_view key, const Json& fallback = nullptr) {
  // Keeps the value's JSON kind, so a number, a text or a null that the lookup returns can be
  // written back unchanged. The fallback applies to absence only; no kind is checked here, and
  // users of the field must be ready for any kind.
  const Json* value = member(object, key);
  return value ? *value : fallback;
}

// Reads a list of objects with the given element reader, keeping their order. Elements that are
// not objects are skipped without a trace, so the result can be shorter than the list: [{...},
// null, 3] gives one item. Positions in the result need not match positions in the JSON.
template <typename Read>
auto list_of(const Json& object, std::string_view key, Read read) {
  // The element type is deduced from what the reader returns. The call inside decltype is
  // unevaluated, so the reader does not run on the empty Json.
  std::vector<decltype(read(Json()))> out;
  for (const auto& item : list_member(object, key))
    if (item.is_object()) out.push_back(read(item));
  return out;
}

// ---- writing ---------------------------------------------------------------------------------

template <typename T>
Json opt(const std::optional<T>& value) {
  // Tests presence, not truth: an optional holding false or 0 is written as false or 0, and just
  // the empty one becomes null. Both branches are spelled as Json because the conditional operator
  // needs a common type.
  return value ? Json(*value) : Json(nullptr);
}

// Counterpart of text_unless. The placeholder passed here must equal the one used on reading, or
// an empty field would come back as a real text.
Json text_or(const std::optional<std::string>& value, const char* placeholder) {
  return Json(value.value_or(placeholder));
}

template <typename T, typename Write>
Json list_json(const std::vector<T>& items, Write write) {
  // Starts from an explicit array, because a default Json is null and an empty vector would then
  // be written as null and not as [].
  Json list = Json::array();
  for (const auto& item : items) list.push_back(write(item));
  return list;
}

// An empty vector gives [] here too, for the same reason as in list_json.
Json texts_json(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

// ---- openFDA and animal ----------------------------------------------------------------------

Approval read_approval(const Json& j) {
  // Three treatments of missing data meet here: fields with a placeholder go through text_unless,
  // application_type_prefix has none and is simply empty, and the url is a plain string with no
  // separate empty state.
  Approval a;
  a.application_number = text_unless(j, "application_number", "N/A");
  a.application_type_prefix = opt_text(j, "application_type_prefix");
  a.sponsor_name = text_unless(j, "sponsor_name", "Unknown sponsor");
  a.brand_names = texts(j, "brand_names");
  a.generic_names = texts(j, "generic_names");
  a.substance_names = texts(j, "substance_names");
  a.dosage_forms = texts(j, "dosage_forms");
  a.routes = texts(j, "routes");
  a.marketing_statuses = texts(j, "marketing_statuses");
  a.latest_submission_type = text_unless(j, "latest_submission_type", "N/A");
  a.latest_submission_status = text_unless(j, "latest_submission_status", "N/A");
  a.latest_submission_date = text_unless(j, "latest_submission_date", "N/A");
  a.original_approval_date = text_unless(j, "original_approval_date", "N/A");
  a.url = text(j, "url");
  // The optional records whether the key was there, apart from what the list holds. An approval
  // without the key keeps product_ndcs empty, and approval_json then leaves the key out; one with
  // the key gets a list, even if nothing is in it.
  if (member(j, "product_ndcs")) a.product_ndcs = texts(j, "product_ndcs");
  return a;
}

Json approval_json(const Approval& a) {
  Json j = Json::object();
  // The placeholders mirror those in read_approval. A missing sponsor is read as nullopt, written
  // as "Unknown sponsor", and read as nullopt again, so repeated round trips settle on the same
  // record.
  j["application_number"] = text_or(a.application_number, "N/A");
  j["application_type_prefix"] = opt(a.application_type_prefix);
  j["sponsor_name"] = text_or(a.sponsor_name, "Unknown sponsor");
  j["brand_names"] = texts_json(a.brand_names);
  j["generic_names"] = texts_json(a.generic_names);
  j["substance_names"] = texts_json(a.substance_names);
  j["dosage_forms"] = texts_json(a.dosage_forms);
  j["routes"] = texts_json(a.routes);
  j["marketing_statuses"] = texts_json(a.marketing_statuses);
  j["latest_submission_type"] = text_or(a.latest_submission_type, "N/A");
  j["latest_submission_status"] = text_or(a.latest_submission_status, "N/A");
  j["latest_submission_date"] = text_or(a.latest_submission_date, "N/A");
  j["original_approval_date"] = text_or(a.original_approval_date, "N/A");
  j["url"] = a.url;
  if (a.product_ndcs) j["product_ndcs"] = texts_json(*a.product_ndcs);
  return j;
}

// One reader serves both reactions and species; the two differ only in the key that holds the
// name. An item without a name is counted under "Unknown" and not dropped, so its count is kept.
std::vector<TermCount> read_term_counts(const Json& j, std::string_view list_key, std::string_view name_key) {
  return list_of(j, list_key, [&](const Json& item) {
    return TermCount{string_member(item, name_key, "Unknown"), integer_member(item, "count")};
  });
}

Json term_counts_json(const std::vector<TermCount>& items, const char* name_key) {
  // Each inner pair starts with a string, so the braces build an object and not a nested array.
  // With name_key "species", a count of 12 for "Dog" becomes {"species": "Dog", "count": 12}.
  return list_json(items, [&](const TermCount& c) { return Json{{name_key, c.term}, {"count", c.count}}; });
}

// Gives nullopt unless the member is an object, so callers can tell "size not recorded" from a
// size of 0. A missing at_least reads as false, which makes the count an exact one.
std::optional<TermListSize> read_term_list_size(const Json& j, std::string_view key) {
  const Json* size = member(j, key);
  if (!size || !size->is_object()) return std::nullopt;
  return TermListSize{integer_member(*size, "count"), boolean(*size, "at_least", false)};
}

Json term_list_size_json(const TermListSize& size) { return Json{{"count", size.count}, {"at_least", size.at_least}}; }

AdverseEvents read_adverse_events(const Json& j) {
  AdverseEvents e;
  e.total_reports = integer_member(j, "total_reports");
  e.top_reactions = read_term_counts(j, "top_reactions", "term");
  // The flag goes through raw so that it keeps the kind it arrived with; serious_breakdown is
  // written back with 1 as 1 and "1" as "1".
  e.serious_breakdown = list_of(j, "serious_breakdown", [](const Json& item) {
    return SeriousCount{raw(item, "serious_flag"), integer_member(item, "count")};
  });
  // species_breakdown is set only when its key is there, and adverse_events_json leaves the key
  // out otherwise. top_reactions has no such state and is written even when empty.
  if (member(j, "species_breakdown")) e.species_breakdown = read_term_counts(j, "species_breakdown", "species");
  e.per_term_totals = list_of(j, "per_term_totals", [](const Json& item) {
    return TermTotal{text(item, "term"), integer_member(item, "total_reports")};
  });
  e.reaction_terms = read_term_list_size(j, "reaction_terms");
  e.species_terms = read_term_list_size(j, "species_terms");
  return e;
}

// Keys fall into two groups: the total and three of the lists are written in every case, while the
// species breakdown and the two term sizes appear only when they were read or set. Nothing is
// written as null for those three.
Json adverse_events_json(const AdverseEvents& e) {
  Json j = Json::object();
  j["total_reports"] = e.total_reports;
  j["top_reactions"] = term_counts_json(e.top_reactions, "term");
  j["serious_breakdown"] = list_json(e.serious_breakdown, [](const SeriousCount& c) {
    return Json{{"serious_flag", c.serious_flag}, {"count", c.count}};
  });
  if (e.species_breakdown) j["species_breakdown"] = term_counts_json(*e.species_breakdown, "species");
  j["per_term_totals"] = list_json(e.per_term_totals, [](const TermTotal& t) {
    return Json{{"term", t.term}, {"total_reports", t.total_reports}};
  });
  if (e.reaction_terms) j["reaction_terms"] = term_list_size_json(*e.reaction_terms);
  if (e.species_terms) j["species_terms"] = term_list_size_json(*e.species_terms);
  return j;
}

Recall read_recall(const Json& j) {
  // The initializers are positional, so their order has to follow the field order of Recall;
  // swapping two raw fields would still compile, as they share a type. The two trailing optionals
  // start empty and are filled below.
  Recall r{raw(j, "recall_number"),
           raw(j, "classification"),
           raw(j, "status"),
           raw(j, "product_description"),
           raw(j, "reason_for_recall"),
           raw(j, "recall_initiation_date"),
           raw(j, "voluntary_mandated"),
           raw(j, "distribution_pattern"),
           std::nullopt,
           std::nullopt};
  // A product that is not an object, such as a plain text, leaves r.product empty. Once it is an
  // object, the three lists are stored together even if none of them has entries.
  if (const Json* product = member(j, "product"); product && product->is_object())
    r.product = Recall::Product{texts(*product, "brand_names"), texts(*product, "application_numbers"),
                                texts(*product, "product_ndcs")};
  r.recalling_firm = opt_text(j, "recalling_firm");
  return r;
}

// The raw fields are written back as they are, so one that was absent on reading appears as null.
// product and recalling_firm behave differently: when empty, their keys are left out.
Json recall_json(const Recall& r) {
  Json j = Json::object();
  j["recall_number"] = r.recall_number;
  j["classification"] = r.classification;
  j["status"] = r.status;
  j["product_description"] = r.product_description;
  j["reason_for_recall"] = r.reason_for_recall;
  j["recall_initiation_date"] = r.recall_initiation_date;
  j["voluntary_mandated"] = r.voluntary_mandated;
  j["distribution_pattern"] = r.distribution_pattern;
  if (r.product)
    j["product"] = Json{{"brand_names", texts_json(r.product->brand_names)},
                        {"application_numbers", texts_json(r.product->application_numbers)},
                        {"product_ndcs", texts_json(r.product->product_ndcs)}};
  if (r.recalling_firm) j["recalling_firm"] = *r.recalling_firm;
  return j;
}

Label read_label(const Json& j) {
  Label l;
  l.brand_names = texts(j, "brand_names");
  l.generic_names = texts(j, "generic_names");
  l.route = text(j, "route");
  l.product_type = text(j, "product_type");
  // A label that does not say whether it has a boxed warning reads as having none, and label_json
  // then writes an explicit false. The difference between the two is not kept.
  l.has_boxed_warning = boolean(j, "has_boxed_warning", false);
  l.boxed_warning_snippet = text(j, "boxed_warning_snippet");
  l.indications_and_usage = text(j, "indications_and_usage");
  l.effective_time = text(j, "effective_time");
  return l;
}

Json label_json(const Label& l) {
  Json j = Json::object();
  j["brand_names"] = texts_json(l.brand_names);
  j["generic_names"] = texts_json(l.generic_names);
  j["route"] = l.route;
  j["product_type"] = l.product_type;
  j["has_boxed_warning"] = l.has_boxed_warning;
  j["boxed_warning_snippet"] = l.boxed_warning_snippet;
  j["indications_and_usage"] = l.indications_and_usage;
  j["effective_time"] = l.effective_time;
  return j;
}

// ---- orphan and reimbursement ----------------------------------------------------------------

Designation read_designation(const Json& j) {
  // One shared fallback for the raw fields. Unlike read_approval, this keeps "N/A" as an ordinary
  // value: a missing sponsor is stored as the text "N/A", so code that looks at the field must
  // compare with that text and not test for an empty optional.
  const Json na("N/A");
  Designation d;
  d.generic_name = raw(j, "generic_name", na);
  d.trade_name = raw(j, "trade_name", na);
  d.sponsor = raw(j, "sponsor", na);
  d.designated_date = raw(j, "designated_date", na);
  d.designation_status = raw(j, "designation_status", na);
  d.marketing_approval_date = raw(j, "marketing_approval_date", na);
  d.exclusivity_end_date = raw(j, "exclusivity_end_date", na);
  d.orphan_designation = text(j, "orphan_designation");
  return d;
}

Json designation_json(const Designation& d) {
  Json j = Json::object();
  j["generic_name"] = d.generic_name;
  j["trade_name"] = d.trade_name;
  j["sponsor"] = d.sponsor;
  j["designated_date"] = d.designated_date;
  j["designation_status"] = d.designation_status;
  j["marketing_approval_date"] = d.marketing_approval_date;
  j["exclusivity_end_date"] = d.exclusivity_end_date;
  j["orphan_designation"] = d.orphan_designation;
  return j;
}

// Writes the same keys in one of two orders, chosen by live_lookup_available. The order of the
// assignments is therefore part of the output; regrouping them or merging the two branches would
// change the document.
Json orphan_json(const OrphanRecord& o) {
  Json j = Json::object();
  j["live_lookup_available"] = o.live_lookup_available;
  // Built once before the branch, since both orders need it at a different place.
  const Json designations = list_json(o.designations, designation_json);
  if (!o.live_lookup_available) {
    // The fixed record of an animal asset keeps its own order.
    j["designations"] = designations;
    j["note"] = opt(o.note);
    j["search_url"] = o.search_url;
    j["source_note"] = o.source_note;
  } else {
    j["source_note"] = o.source_note;
    j["designations"] = designations;
    j["search_url"] = o.search_url;
    j["note"] = opt(o.note);
  }
  // Comes last in both orders. An engaged but empty list is written as [], while an empty optional
  // leaves the key out.
  if (o.failed_queries) j["failed_queries"] = texts_json(*o.failed_queries);
  return j;
}

PricingRow read_pricing_row(const Json& j) {
  const Json na("N/A");
  // Positional initialisation again: the five values share one type, so the compiler would not
  // notice a changed order. Missing values become the text "N/A".
  return PricingRow{raw(j, "ndc_description", na), raw(j, "nadac_per_unit", na), raw(j, "pricing_unit", na),
                    raw(j, "effective_date", na), raw(j, "pharmacy_type", na)};
}

Json pricing_row_json(const PricingRow& r) {
  Json j = Json::object();
  j["ndc_description"] = r.ndc_description;
  j["nadac_per_unit"] = r.nadac_per_unit;
  j["pricing_unit"] = r.pricing_unit;
  j["effective_date"] = r.effective_date;
  j["pharmacy_type"] = r.pharmacy_type;
  return j;
}

ProductPrice read_product_price(const Json& j) {
  // rows stays empty when no number was given, which is kept apart from a count of 0. row starts
  // empty and is filled only from an object, so the null that product_price_json writes for a
  // missing row reads back as missing.
  ProductPrice p{text(j, "product"), text(j, "status"), opt_integer(j, "rows"), std::nullopt};
  if (const Json* row = member(j, "row"); row && row->is_object()) p.row = read_pricing_row(*row);
  return p;
}

Json product_price_json(const ProductPrice& p) {
  // All four keys are written in every case; a missing count or row shows as null and not as a
  // left-out key.
  return Json{{"product", p.product},
              {"status", p.status},
              {"rows", opt(p.rows)},
              {"row", p.row ? pricing_row_json(*p.row) : Json(nullptr)}};
}

// Like orphan_json, has two key orders chosen by live_lookup_available. The nested objects are
// prepared first and placed later, so the assignments further down show the key order plainly.
Json reimbursement_json(const ReimbursementRecord& r) {
  const Json pricing = list_json(r.pricing, pricing_row_json);
  // These start as null and are filled only when their optional holds a value. The same optionals
  // are tested again before the keys are assigned, so an unfilled null does not reach the output.
  Json benefit, ira, landscape;
  if (r.benefit_category)
    benefit = Json{{"category", r.benefit_category->category}, {"basis", r.benefit_category->basis}};
  // The condition binds a reference to the optional itself and tests whether it holds a value; w->
  // then reaches the record inside without copying it.
  if (const auto& w = r.ira_negotiation_window)
    ira = Json{{"track", w->track},
               {"years_after_approval", opt(w->years_after_approval)},
               {"earliest_approval_date", opt(w->earliest_approval_date)},
               {"eligible_year_estimate", opt(w->eligible_year_estimate)},
               {"note", w->note}};
  // signal uses the placeholder "Not assessed", which read_reimbursement turns back into an empty
  // optional; the two texts must stay equal.
  if (const auto& c = r.competitive_landscape)
    landscape = Json{{"comparable_products_considered", c->comparable_products_considered},
                     {"comparable_products_with_approvals_found", c->comparable_products_with_approvals_found},
                     {"distinct_sponsors_found", c->distinct_sponsors_found},
                     {"signal", text_or(c->signal, "Not assessed")},
                     {"note", c->note}};
  Json checklist = Json::array();
  // Each pair is written as a two-element array such as ["title", "text"]. read_reimbursement
  // accepts objects as well, so a checklist kept as objects comes out in the array form after one
  // round trip.
  for (const auto& [item, why] : r.reasonable_and_necessary_checklist) checklist.push_back(Json::array({item, why}));

  Json j = Json::object();
  j["live_lookup_available"] = r.live_lookup_available;
  if (!r.live_lookup_available) {
    // The fixed record of an animal asset keeps its own order.
    j["pricing"] = pricing;
    j["note"] = opt(r.note);
    j["reimbursability_scope_note"] = r.reimbursability_scope_note;
    j["source_note"] = r.source_note;
    j["landing_page"] = r.landing_page;
  } else {
    j["reimbursability_scope_note"] = r.reimbursability_scope_note;
    j["source_note"] = r.source_note;
    j["pricing"] = pricing;
    j["landing_page"] = r.landing_page;
    j["note"] = opt(r.note);
  }
  // From here on the order is shared by both kinds of record.
  j["coverage_determinations_note"] = r.coverage_determinations_note;
  j["coverage_determinations_link"] = r.coverage_determinations_link;
  if (r.benefit_category) j["benefit_category"] = benefit;
  if (r.ira_negotiation_window) j["ira_negotiation_window"] = ira;
  if (r.competitive_landscape) j["competitive_landscape"] = landscape;
  j["reasonable_and_necessary_checklist"] = checklist;
  if (r.failed_queries) j["failed_queries"] = texts_json(*r.failed_queries);
  // An engaged optional with no prices is written as [], which read_reimbursement keeps as
  // present. Testing for an empty vector here would lose that state.
  if (r.product_prices) j["product_prices"] = list_json(*r.product_prices, product_price_json);
  return j;
}

// ---- the smaller members ---------------------------------------------------------------------

Json alignment_json(const IndicationAlignment& a) {
  // any_match is written as null when it is not known, so a false always stands for a stated "no
  // match".
  return Json{{"checked", a.checked},
              {"any_match", opt(a.any_match)},
              {"matched_indications", texts_json(a.matched_indications)},
              {"note", a.note}};
}

Insight read_insight(const Json& j) { return Insight{boolean(j, "available", false), opt_text(j, "text")}; }

// Sections without an insight get no key at all. An insight that exists but is marked unavailable
// is still written, with available set to false.
Json insights_json(const SectionInsights& s) {
  Json j = Json::object();
  // The table holds pointers to the optionals to avoid copying them. One dereference gives the
  // optional to test, the second gives the insight to write. The key names here must match those
  // in read_insights.
  const std::pair<const char*, const std::optional<Insight>*> sections[] = {{"animal_vet", &s.animal_vet},
                                                                            {"openfda", &s.openfda},
                                                                            {"orphan", &s.orphan},
                                                                            {"cms", &s.cms},
                                                                            {"trials", &s.trials}};
  for (const auto& [key, insight] : sections)
    if (*insight) j[key] = to_json(**insight);
  return j;
}

}  // namespace

AnimalRecord read_animal(const Json& j) {
  AnimalRecord a;
  a.search_terms = texts(j, "search_terms");
  a.adverse_events = read_adverse_events(object_member(j, "adverse_events"));
  // The three approval_status fields are taken from one nested object and assigned by position, so
  // their order must follow the field order of that member.
  const Json status = object_member(j, "approval_status");
  a.approval_status = {boolean(status, "live_lookup_available", false), text(status, "note"),
                       text(status, "search_url")};
  if (member(j, "failed_queries")) a.failed_queries = texts(j, "failed_queries");
  return a;
}

OrphanRecord read_orphan(const Json& j) {
  OrphanRecord o;
  // A record that lacks the flag counts as a live lookup. That also picks the order used by
  // orphan_json, and keeps orphan_lookup_status from reporting the lookup as not applicable on
  // this ground.
  o.live_lookup_available = boolean(j, "live_lookup_available", true);
  o.source_note = text(j, "source_note");
  o.designations = list_of(j, "designations", read_designation);
  o.search_url = text(j, "search_url");
  o.note = opt_text(j, "note");
  // Tests for the key and not for entries, so "recorded, none failed" differs from "not recorded".
  // orphan_lookup_status treats both as no failure.
  if (member(j, "failed_queries")) o.failed_queries = texts(j, "failed_queries");
  return o;
}

ReimbursementRecord read_reimbursement(const Json& j) {
  ReimbursementRecord r;
  // Same default as in read_orphan: without the flag, reimbursement_json writes the live order.
  r.live_lookup_available = boolean(j, "live_lookup_available", true);
  r.reimbursability_scope_note = text(j, "reimbursability_scope_note");
  r.source_note = text(j, "source_note");
  r.pricing = list_of(j, "pricing", read_pricing_row);
  r.landing_page = text(j, "landing_page");
  r.note = opt_text(j, "note");
  r.coverage_determinations_note = text(j, "coverage_determinations_note");
  r.coverage_determinations_link = text(j, "coverage_determinations_link");
  // The nested records below follow one rule: they are set only from an object, and any other
  // kind, null included, leaves the optional empty and the key out on writing.
  if (const Json* benefit = member(j, "benefit_category"); benefit && benefit->is_object())
    r.benefit_category = BenefitCategory{text(*benefit, "category"), text(*benefit, "basis")};
  if (const Json* ira = member(j, "ira_negotiation_window"); ira && ira->is_object())
    r.ira_negotiation_window = IraWindow{text(*ira, "track"), opt_integer(*ira, "years_after_approval"),
                                         opt_text(*ira, "earliest_approval_date"),
                                         opt_integer(*ira, "eligible_year_estimate"), text(*ira, "note")};
  if (const Json* landscape = member(j, "competitive_landscape"); landscape && landscape->is_object())
    r.competitive_landscape =
        CompetitiveLandscape{integer_member(*landscape, "comparable_products_considered"),
                             integer_member(*landscape, "comparable_products_with_approvals_found"),
                             integer_member(*landscape, "distinct_sponsors_found"),
                             text_unless(*landscape, "signal", "Not assessed"), text(*landscape, "note")};
  // Entries are (title, text) pairs, kept either as two-element lists or as objects.
  for (const auto& entry : list_member(j, "reasonable_and_necessary_checklist")) {
    // Accepts an array only if its first two elements are texts; further elements are ignored.
    // ["Title", "Why"] is kept, while ["Title"] and a bare string match neither branch and are
    // dropped. The size test has to come before the element access, as indexing a const array past
    // its end is undefined.
    if (entry.is_array() && entry.size() >= 2 && entry[0].is_string() && entry[1].is_string())
      r.reasonable_and_necessary_checklist.emplace_back(entry[0].get<std::string>(), entry[1].get<std::string>());
    else if (entry.is_object())
      r.reasonable_and_necessary_checklist.emplace_back(text(entry, "title"), text(entry, "text"));
  }
  if (member(j, "failed_queries")) r.failed_queries = texts(j, "failed_queries");
  // The array test is needed although list_of follows: without it a null or an object under this
  // key would set the optional, and the record would claim a price list it did not have.
  if (const Json* prices = member(j, "product_prices"); prices && prices->is_array())
    r.product_prices = list_of(j, "product_prices", read_product_price);
  return r;
}

IndicationAlignment read_alignment(const Json& j) {
  // any_match keeps "not stated" apart from false, while checked falls back to false. The values
  // are positional and must follow the fields of IndicationAlignment.
  return IndicationAlignment{boolean(j, "checked", false), opt_bool(j, "any_match"), texts(j, "matched_indications"),
                             text(j, "note")};
}

SectionInsights read_insights(const Json& j) {
  SectionInsights s;
  // Returns an empty optional unless the section is an object. An empty object still gives an
  // insight, with available false and no text.
  auto one = [&](const char* key) -> std::optional<Insight> {
    const Json* value = member(j, key);
    if (value && value->is_object()) return read_insight(*value);
    return std::nullopt;
  };
  s.animal_vet = one("animal_vet");
  s.openfda = one("openfda");
  s.orphan = one("orphan");
  s.cms = one("cms");
  s.trials = one("trials");
  return s;
}

NewsRecord read_news(const Json& j) {
  NewsRecord n;
  n.query = text(j, "query");
  n.articles = list_of(j, "articles", [](const Json& a) {
    return NewsArticle{text(a, "title"), text(a, "link"), text(a, "source"), text(a, "published")};
  });
  return n;
}

// Any key other than the two known ones is kept as text under Kind::other, so key() can return it
// unchanged: "equine" becomes {other, "equine"} and is written as "equine". The match is exact, so
// "Human" also ends up as other.
Species Species::from_key(const std::string& key) {
  if (key == "human") return {Kind::human, ""};
  if (key == "animal") return {Kind::animal, ""};
  return {Kind::other, key};
}

std::string Species::key() const {
  // The text in `other` matters for Kind::other alone. The return after the switch covers a value
  // outside the listed kinds, for which the function would otherwise end without a result.
  switch (kind) {
    case Kind::human: return "human";
    case Kind::animal: return "animal";
    case Kind::other: return other;
  }
  return other;
}

// Leaves search_terms unset: in a profile document they stand beside the intake and not inside it,
// and read_profile adds them afterwards.
Intake read_intake(const Json& j) {
  Intake intake;
  intake.entity_type = text(j, "entity_type");
  intake.molecule = text(j, "molecule");
  intake.stage = text(j, "stage");
  intake.context = opt_text(j, "context");
  const std::string species = text(j, "species");
  // An intake with an empty species counts as human. The default is made here because from_key("")
  // would give Kind::other with an empty text.
  intake.species = Species::from_key(species.empty() ? "human" : species);
  return intake;
}

// Does not write search_terms, so an intake converted on its own loses them; to_json(const
// Profile&) writes them under "user_search_terms".
Json to_json(const Intake& intake) {
  return Json{{"entity_type", intake.entity_type},
              {"molecule", intake.molecule},
              {"stage", intake.stage},
              {"context", opt(intake.context)},
              {"species", intake.species.key()}};
}

ClassExpansion read_class_expansion(const Json& j) {
  ClassExpansion e;
  // Read as an optional so that "not determined" does not turn into false. The same holds for
  // likely_correct and candidates_prioritized_for_indication below.
  e.is_specific_product = opt_bool(j, "is_specific_product");
  e.candidate_products = texts(j, "candidate_products");
  e.class_description = opt_text(j, "class_description");
  const Json check = object_member(j, "entity_type_check");
  e.entity_type_check = {opt_bool(check, "likely_correct"), opt_text(check, "suggested_entity_type"),
                         opt_text(check, "explanation")};
  e.context_named_indications = texts(j, "context_named_indications");
  e.context_named_mechanism = opt_text(j, "context_named_mechanism");
  e.candidates_prioritized_for_indication = opt_bool(j, "candidates_prioritized_for_indication");
  e.removed_candidates = list_of(j, "removed_candidates", [](const Json& item) {
    return RemovedCandidate{text(item, "name"), text(item, "reason")};
  });
  e.note = text(j, "note");
  return e;
}

Json to_json(const ClassExpansion& e) {
  Json j = Json::object();
  j["is_specific_product"] = opt(e.is_specific_product);
  j["candidate_products"] = texts_json(e.candidate_products);
  // class_description is left out when empty, while the other empty optionals in this function are
  // written as null. Both forms read back as an empty optional.
  if (e.class_description) j["class_description"] = *e.class_description;
  j["entity_type_check"] = Json{{"likely_correct", opt(e.entity_type_check.likely_correct)},
                                {"suggested_entity_type", opt(e.entity_type_check.suggested_entity_type)},
                                {"explanation", opt(e.entity_type_check.explanation)}};
  j["context_named_indications"] = texts_json(e.context_named_indications);
  j["context_named_mechanism"] = opt(e.context_named_mechanism);
  j["candidates_prioritized_for_indication"] = opt(e.candidates_prioritized_for_indication);
  j["removed_candidates"] = list_json(e.removed_candidates, [](const RemovedCandidate& r) {
    return Json{{"name", r.name}, {"reason", r.reason}};
  });
  j["note"] = e.note;
  return j;
}

OpenFdaRecord read_openfda(const Json& j) {
  OpenFdaRecord o;
  o.search_terms = texts(j, "search_terms");
  o.approvals = list_of(j, "approvals", read_approval);
  o.adverse_events = read_adverse_events(object_member(j, "adverse_events"));
  o.recalls = list_of(j, "recalls", read_recall);
  o.labels = list_of(j, "labels", read_label);
  if (member(j, "failed_queries")) o.failed_queries = texts(j, "failed_queries");
  // The five totals are stored as one unit. Without an object here o.totals stays empty, so a
  // record with no totals can be told apart from one whose totals are 0.
  if (const Json* totals = member(j, "totals"); totals && totals->is_object())
    o.totals =
        OpenFdaRecord::Totals{integer_member(*totals, "applications"), integer_member(*totals, "applications_read"),
                              integer_member(*totals, "generic_applications"), integer_member(*totals, "recalls"),
                              integer_member(*totals, "labels")};
  return o;
}

// failed_queries and totals are the only keys that may be missing from the result. The lists
// appear even when empty, because list_json and texts_json start from an array.
Json to_json(const OpenFdaRecord& o) {
  Json j = Json::object();
  j["search_terms"] = texts_json(o.search_terms);
  j["approvals"] = list_json(o.approvals, approval_json);
  j["adverse_events"] = adverse_events_json(o.adverse_events);
  j["recalls"] = list_json(o.recalls, recall_json);
  j["labels"] = list_json(o.labels, label_json);
  if (o.failed_queries) j["failed_queries"] = texts_json(*o.failed_queries);
  if (o.totals)
    j["totals"] = Json{{"applications", o.totals->applications},
                       {"applications_read", o.totals->applications_read},
                       {"generic_applications", o.totals->generic_applications},
                       {"recalls", o.totals->recalls},
                       {"labels", o.totals->labels}};
  return j;
}

// Shares adverse_events_json with the openFDA record, so a change to that layout affects both
// sections of a profile.
Json to_json(const AnimalRecord& a) {
  Json j = Json::object();
  j["search_terms"] = texts_json(a.search_terms);
  j["adverse_events"] = adverse_events_json(a.adverse_events);
  j["approval_status"] = Json{{"live_lookup_available", a.approval_status.live_lookup_available},
                              {"note", a.approval_status.note},
                              {"search_url", a.approval_status.search_url}};
  if (a.failed_queries) j["failed_queries"] = texts_json(*a.failed_queries);
  return j;
}

Synthesis read_synthesis(const Json& j) {
  Synthesis s;
  // Without a stated flag the synthesis counts as not available. The texts are read regardless of
  // the flag, so a record may hold a note while available is false.
  s.available = boolean(j, "available", false);
  s.text = opt_text(j, "text");
  s.overview = opt_text(j, "overview");
  s.competitive_positioning = opt_text(j, "competitive_positioning");
  s.manufacturing_and_regulatory_considerations = opt_text(j, "manufacturing_and_regulatory_considerations");
  s.clinical_trial_considerations = opt_text(j, "clinical_trial_considerations");
  s.bottom_line = opt_text(j, "bottom_line");
  s.note = opt_text(j, "note");
  return s;
}

// Empty texts are written as null and not left out, so the set of keys is the same whether or not
// a synthesis is available.
Json to_json(const Synthesis& s) {
  Json j = Json::object();
  j["available"] = s.available;
  j["text"] = opt(s.text);
  j["overview"] = opt(s.overview);
  j["competitive_positioning"] = opt(s.competitive_positioning);
  j["manufacturing_and_regulatory_considerations"] = opt(s.manufacturing_and_regulatory_considerations);
  j["clinical_trial_considerations"] = opt(s.clinical_trial_considerations);
  j["bottom_line"] = opt(s.bottom_line);
  j["note"] = opt(s.note);
  return j;
}

Json to_json(const Insight& insight) { return Json{{"available", insight.available}, {"text", opt(insight.text)}}; }

Json to_json(const NewsRecord& news) {
  return Json{{"query", news.query},
              {"articles", list_json(news.articles, [](const NewsArticle& a) {
                 return Json{{"title", a.title}, {"link", a.link}, {"source", a.source}, {"published", a.published}};
               })}};
}

Profile read_profile(const Json& j) {
  Profile p;
  p.intake = read_intake(object_member(j, "intake"));
  // Must follow the assignment to p.intake, which replaces the whole member and would discard
  // terms set earlier.
  p.intake.search_terms = texts(j, "user_search_terms");
  p.class_expansion = read_class_expansion(object_member(j, "class_expansion"));
  // The writer puts null for a section that is not there, and null is not an object, so it reads
  // back as an empty optional. The same holds for the animal section below.
  if (const Json* openfda = member(j, "openfda"); openfda && openfda->is_object()) p.openfda = read_openfda(*openfda);
  if (const Json* animal = member(j, "animal_veterinary"); animal && animal->is_object())
    p.animal_veterinary = read_animal(*animal);
  p.orphan_drug = read_orphan(object_member(j, "orphan_drug"));
  p.cms_reimbursement = read_reimbursement(object_member(j, "cms_reimbursement"));
  p.special_modality_flags = list_of(j, "special_modality_flags", [](const Json& f) {
    return ModalityFlag{text(f, "key"), text(f, "label"), text(f, "guidance"), text(f, "link")};
  });
  p.oversight_guidance = list_of(j, "oversight_guidance", [](const Json& o) {
    return OversightItem{text(o, "body"), text(o, "applies_from"), text(o, "guidance"), text(o, "status")};
  });
  // Trials are kept as plain JSON and passed through unread. No kind is checked, so unlike the
  // lists read through list_of, elements that are not objects stay in.
  for (const auto& trial : list_member(j, "related_trials")) p.related_trials.trials.push_back(trial);
  // Without this object `searched` stays empty, which means "not recorded" and not "not searched".
  // trials_lookup_status treats the empty state as searched.
  if (const Json* lookup = member(j, "related_trials_lookup"); lookup && lookup->is_object()) {
    // Once a lookup record exists, a missing flag counts as true; a false must be stated.
    p.related_trials.searched = boolean(*lookup, "searched", true);
    p.related_trials.failed_queries = texts(*lookup, "failed_queries");
    if (const Json* totals = member(*lookup, "registry_totals"); totals && totals->is_array())
      p.related_trials.registry_totals = list_of(*lookup, "registry_totals", [](const Json& t) {
        // A negative total is stored as unknown: -1 becomes nullopt and is written as null, while
        // 0 stays a real total of no trials. The && binds more tightly than the conditional, so
        // the value is looked at only when there is one.
        const auto total = opt_integer(t, "total");
        return RelatedTrials::PhraseTotal{text(t, "phrase"), total && *total >= 0 ? total : std::nullopt};
      });
  }
  p.indication_alignment = read_alignment(object_member(j, "indication_alignment"));
  p.synthesis = read_synthesis(object_member(j, "synthesis"));
  p.section_insights = read_insights(object_member(j, "section_insights"));
  p.news = read_news(object_member(j, "news"));
  // The window needs an object, but start and end may each be missing within it; to_json then
  // writes null for the missing one and keeps the label.
  if (const Json* window = member(j, "reporting_window"); window && window->is_object())
    p.reporting_window = ReportingWindow{opt_text(*window, "start"), opt_text(*window, "end"), text(*window, "label")};
  // This section and the sources are set only from an object. When empty they are left out on
  // writing, unlike openfda and animal_veterinary, which appear as null.
  if (const Json* listed = member(j, "patents_exclusivity"); listed && listed->is_object())
    p.patents_exclusivity = read_patents_exclusivity(*listed);
  if (const Json* sources = member(j, "sources"); sources && sources->is_object()) p.sources = read_sources(*sources);
  return p;
}

Json to_json(const Profile& p) {
  Json j = Json::object();
  j["intake"] = to_json(p.intake);
  j["class_expansion"] = to_json(p.class_expansion);
  // Written beside the intake, where read_profile looks for it. An empty list leaves the key out,
  // and an empty list is also what the plain vector holds before any terms are set.
  if (!p.intake.search_terms.empty()) j["user_search_terms"] = texts_json(p.intake.search_terms);
  j["openfda"] = p.openfda ? to_json(*p.openfda) : Json(nullptr);
  j["animal_veterinary"] = p.animal_veterinary ? to_json(*p.animal_veterinary) : Json(nullptr);
  j["orphan_drug"] = orphan_json(p.orphan_drug);
  j["cms_reimbursement"] = reimbursement_json(p.cms_reimbursement);
  j["special_modality_flags"] = list_json(p.special_modality_flags, [](const ModalityFlag& f) {
    return Json{{"key", f.key}, {"label", f.label}, {"guidance", f.guidance}, {"link", f.link}};
  });
  j["oversight_guidance"] = list_json(p.oversight_guidance, [](const OversightItem& o) {
    return Json{{"body", o.body}, {"applies_from", o.applies_from}, {"guidance", o.guidance}, {"status", o.status}};
  });
  // The trials are already JSON, so the writer just returns a copy of each.
  j["related_trials"] = list_json(p.related_trials.trials, [](const Json& trial) { return trial; });
  // Asks whether the flag is recorded, not whether it is true: a stated false enters this block
  // and is written as false. The failed queries and registry totals are written only inside it, so
  // code that sets them has to set `searched` as well.
  if (p.related_trials.searched) {
    j["related_trials_lookup"] =
        Json{{"searched", *p.related_trials.searched}, {"failed_queries", texts_json(p.related_trials.failed_queries)}};
    // Added to the object built just above, so it must come after that assignment, which would
    // otherwise replace it.
    if (p.related_trials.registry_totals)
      j["related_trials_lookup"]["registry_totals"] =
          list_json(*p.related_trials.registry_totals, [](const RelatedTrials::PhraseTotal& t) {
            return Json{{"phrase", t.phrase}, {"total", opt(t.total)}};
          });
  }
  j["indication_alignment"] = alignment_json(p.indication_alignment);
  j["synthesis"] = to_json(p.synthesis);
  j["section_insights"] = insights_json(p.section_insights);
  j["news"] = to_json(p.news);
  if (p.reporting_window)
    j["reporting_window"] = Json{{"start", opt(p.reporting_window->start)},
                                 {"end", opt(p.reporting_window->end)},
                                 {"label", p.reporting_window->label}};
  if (p.patents_exclusivity) j["patents_exclusivity"] = to_json(*p.patents_exclusivity);
  if (p.sources) j["sources"] = to_json(*p.sources);
  return j;
}

// ---- listed patents and exclusivity ----------------------------------------------------------

namespace {

// One table for both directions: the reader looks up the state by name, the writer the name by
// state. A new state needs a row here; without one it would be written as "searched" and its name
// would not be recognised on reading.
constexpr std::pair<LookupStatus::State, const char*> LOOKUP_STATES[] = {
    {LookupStatus::State::searched, "searched"},
    {LookupStatus::State::failed, "failed"},
    {LookupStatus::State::not_searched, "not_searched"},
    {LookupStatus::State::not_applicable, "not_applicable"}};

}  // namespace

PatentExclusivityRecord read_patents_exclusivity(const Json& j) {
  PatentExclusivityRecord r;
  const std::string state = text(j, "lookup");
  // An unknown or missing name matches no row and leaves the state at the default of a new record.
  // Reading does not fail on it.
  for (const auto& [value, name] : LOOKUP_STATES)
    if (state == name) r.lookup.state = value;
  r.lookup.reason = text(j, "reason");
  r.releases = list_of(j, "releases", [](const Json& e) {
    return ReferenceRelease{text(e, "name"),        text(e, "address"),  opt_text(e, "file_date"),
                            opt_text(e, "fetched"), opt_text(e, "note"), boolean(e, "read", false)};
  });
  r.applications = list_of(j, "applications", [](const Json& a) {
    // Filled by position. The two empty braces at the end stand for the patents and exclusivities,
    // which are read from the same object in the next steps.
    ListedApplication app{text(a, "product"),
                          text(a, "application"),
                          text(a, "source"),
                          boolean(a, "listed", false),
                          opt_text(a, "first_licensure"),
                          {},
                          {}};
    // The flags of a patent default to false, so an unstated delist request or pediatric extension
    // reads as not present. Number and expiry stay as text; no date is parsed or checked here.
    app.patents = list_of(a, "patents", [](const Json& e) {
      return ListedPatent{text(e, "number"),
                          text(e, "expiry"),
                          boolean(e, "drug_substance", false),
                          boolean(e, "drug_product", false),
                          texts(e, "use_codes"),
                          boolean(e, "delist_requested", false),
                          boolean(e, "pediatric_extension", false)};
    });
    app.exclusivities = list_of(a, "exclusivities", [](const Json& e) {
      return ListedExclusivity{text(e, "code"), text(e, "meaning"), text(e, "expiry")};
    });
    return app;
  });
  return r;
}

Json to_json(const PatentExclusivityRecord& r) {
  // The starting value is what gets written if no row of the table matches the state.
  const char* state = "searched";
  for (const auto& [value, name] : LOOKUP_STATES)
    if (r.lookup.state == value) state = name;
  // Every key is written, also when the lists are empty; the optional texts inside them show as
  // null. The nested writers run in place, one list_json call per level: applications, then the
  // patents and exclusivities of each application.
  return Json{{"lookup", state},
              {"reason", r.lookup.reason},
              {"releases", list_json(r.releases,
                                     [](const ReferenceRelease& e) {
                                       return Json{{"name", e.name},
                                                   {"address", e.address},
                                                   {"file_date", opt(e.file_date)},
                                                   {"fetched", opt(e.fetched)},
                                                   {"note", opt(e.note)},
                                                   {"read", e.read}};
                                     })},
              {"applications", list_json(r.applications, [](const ListedApplication& a) {
                 return Json{{"product", a.product},
                             {"application", a.application},
                             {"source", a.source},
                             {"listed", a.listed},
                             {"first_licensure", opt(a.first_licensure)},
                             {"patents", list_json(a.patents,
                                                   [](const ListedPatent& e) {
                                                     return Json{{"number", e.number},
                                                                 {"expiry", e.expiry},
                                                                 {"drug_substance", e.drug_substance},
                                                                 {"drug_product", e.drug_product},
                                                                 {"use_codes", texts_json(e.use_codes)},
                                                                 {"delist_requested", e.delist_requested},
                                                                 {"pediatric_extension", e.pediatric_extension}};
                                                   })},
                             {"exclusivities", list_json(a.exclusivities, [](const ListedExclusivity& e) {
                                return Json{{"code", e.code}, {"meaning", e.meaning}, {"expiry", e.expiry}};
                              })}};
               })}};
}

namespace {

// Works like LOOKUP_STATES, read in both directions. A state without a row here would be written
// as "unavailable".
const std::pair<AiAuthorship::State, const char*> AI_STATES[] = {
    {AiAuthorship::State::used, "used"},
    {AiAuthorship::State::unavailable, "unavailable"},
    {AiAuthorship::State::skipped, "skipped"},
};

}  // namespace

SourcesRecord read_sources(const Json& j) {
  SourcesRecord r;
  r.queries = list_of(j, "queries", [](const Json& q) {
    SourceQuery query;
    query.source = text(q, "source");
    query.query = text(q, "query");
    // shown and total stay empty when no number was recorded, and are written as null. This keeps
    // "count unknown" apart from a query that found 0.
    query.shown = opt_integer(q, "shown");
    query.total = opt_integer(q, "total");
    query.retrieved_at = text(q, "retrieved_at");
    query.dataset_updated = opt_text(q, "dataset_updated");
    query.public_url = text(q, "public_url");
    query.failure = text(q, "failure");
    return query;
  });
  const Json ai = object_member(j, "ai");
  const std::string state = text(ai, "state");
  // A name that is not in the table leaves the state at its default.
  for (const auto& [value, name] : AI_STATES)
    if (state == name) r.ai.state = value;
  r.ai.model = text(ai, "model");
  return r;
}

Json to_json(const SourcesRecord& r) {
  // Starts as an array so that a record without queries gives [] and not null.
  Json queries = Json::array();
  for (const SourceQuery& q : r.queries) {
    Json item = Json{{"source", q.source},
                     {"query", q.query},
                     {"shown", opt(q.shown)},
                     {"total", opt(q.total)},
                     {"retrieved_at", q.retrieved_at},
                     {"dataset_updated", opt(q.dataset_updated)},
                     {"public_url", q.public_url}};
    // The key appears only for a query with a failure text. A document without the key and one
    // with an empty text both lead to output without it.
    if (!q.failure.empty()) item["failure"] = q.failure;
    queries.push_back(std::move(item));
  }
  // Covers a state that has no row in the table.
  std::string state = "unavailable";
  for (const auto& [value, name] : AI_STATES)
    if (r.ai.state == value) state = name;
  return Json{{"queries", std::move(queries)}, {"ai", Json{{"state", state}, {"model", r.ai.model}}}};
}

// The order of the tests decides between overlapping cases. An animal profile, or a record without
// a live lookup, is reported as not applicable even if it lists failed queries. A failure needs at
// least one entry: an engaged but empty list passes on to the default status.
LookupStatus orphan_lookup_status(const Profile& profile) {
  if (profile.is_animal() || !profile.orphan_drug.live_lookup_available)
    return {LookupStatus::State::not_applicable, "orphan designations are looked up for human drugs only"};
  if (profile.orphan_drug.failed_queries && !profile.orphan_drug.failed_queries->empty())
    return {LookupStatus::State::failed,
            "the MyChem.info orphan-drug lookup failed in this run, so whether an orphan designation exists is "
            "unknown"};
  return {};
}

// Tests in order of precedence: animal profile, lookup switched off, lookup failed. A human
// profile with searched == false is therefore reported as not searched even if failed queries are
// listed.
LookupStatus trials_lookup_status(const Profile& profile) {
  if (profile.is_animal())
    return {LookupStatus::State::not_applicable, "registry trials are looked up for human drugs only"};
  // Only a stated false counts as switched off. An empty flag, as in a profile with no lookup
  // record, is taken as true and goes on to the failure test.
  if (!profile.related_trials.searched.value_or(true))
    return {LookupStatus::State::not_searched,
            "the ClinicalTrials.gov cross-reference was switched off for this run (--no-related-trials)"};
  if (!profile.related_trials.failed_queries.empty())
    return {LookupStatus::State::failed,
            "the ClinicalTrials.gov lookup failed in this run, so whether related trials exist is unknown"};
  return {};
}

// These overloads give callers elsewhere access to the writers that are local to this file through
// the unnamed namespace. They add nothing of their own, so a section converted alone has the same
// layout as inside a profile.
Json to_json(const Approval& approval) { return approval_json(approval); }
Json to_json(const AdverseEvents& events) { return adverse_events_json(events); }
Json to_json(const Recall& recall) { return recall_json(recall); }
Json to_json(const Label& label) { return label_json(label); }
Json to_json(const OrphanRecord& record) { return orphan_json(record); }
Json to_json(const ReimbursementRecord& record) { return reimbursement_json(record); }
Json to_json(const IndicationAlignment& alignment) { return alignment_json(alignment); }
Json to_json(const SectionInsights& insights) { return insights_json(insights); }

// Reads the same four fields, in the same order, as the special_modality_flags lambda in
// read_profile. The two are separate code, so a new field has to be added to both, and likewise to
// the writer below and the one in to_json(const Profile&).
ModalityFlag read_modality_flag(const Json& j) {
  return ModalityFlag{text(j, "key"), text(j, "label"), text(j, "guidance"), text(j, "link")};
}

Json to_json(const ModalityFlag& f) {
  return Json{{"key", f.key}, {"label", f.label}, {"guidance", f.guidance}, {"link", f.link}};
}

// Stands beside the oversight_guidance lambda in read_profile in the same way; a changed field
// must be carried over to both readers and both writers.
OversightItem read_oversight_item(const Json& j) {
  return OversightItem{text(j, "body"), text(j, "applies_from"), text(j, "guidance"), text(j, "status")};
}

Json to_json(const OversightItem& o) {
  return Json{{"body", o.body}, {"applies_from", o.applies_from}, {"guidance", o.guidance}, {"status", o.status}};
}

}  // namespace torvane
