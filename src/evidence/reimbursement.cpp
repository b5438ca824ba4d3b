/*
 * Builds the reimbursement section of a run: NADAC prices from data.medicaid.gov, and estimates
 * drawn from approvals already found. For human assets enrich_cms_reimbursement is the entry. It
 * prices approved products by name when there are some and otherwise asks NADAC for the run's
 * terms; both ways first find the current dataset in the listing and then query its datastore. The
 * questions are noted in ctx.source_log, and failures are carried in a flag that the pricing calls
 * share, so a failed question leaves a gap but does not stop the run. The estimates make no
 * requests and work from their arguments.
 */
#include "evidence/reimbursement.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/fetch.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/vocab.h"
#include "evidence/openfda.h"
#include "platform/unicode.h"
#include "platform/uri.h"

namespace torvane {

const char* const NOT_APPLICABLE_CMS_NOTE =
    "NADAC is a Medicaid (human) drug-acquisition-cost benchmark and doesn't apply to animal-health products -- "
    "not queried for an animal/veterinary asset.";

namespace {

const char* const SCOPE_NOTE =
    "What this section can and can't tell you: NADAC only has pricing for products that are already FDA-approved, "
    "marketed, and assigned an NDC. So this section shows what CMS currently pays for already-marketed "
    "comparable/reference products in this same class -- it is NOT a prediction of whether this specific asset "
    "will be reimbursed. Whether an asset gets reimbursed in the future depends on things no public API can answer "
    "in advance: FDA approval status, whether it's assigned a billing code (e.g. HCPCS/J-code), and payer-specific "
    "coverage decisions (NCD/LCD, or private-payer policy). For an investigational or pre-approval asset, there is "
    "no NADAC entry yet by definition, and no public source can forecast future reimbursement -- that's a "
    "market-access/health-technology-assessment question, not a data-lookup question.";

// Covers an answer without rows as well as a lookup that failed; a failure also leaves an entry in
// failed_queries.
const char* const NO_ROWS_NOTE =
    "No NADAC pricing rows matched for this molecule -- either no comparable marketed, NDC-level product exists yet "
    "(expected for an early-stage/investigational asset), or the live lookup didn't succeed this run. Check the "
    "NADAC lookup tool directly below.";

const char* const ANIMAL_NA = "N/A for animal-health assets.";

// The host comes from the run's configured base, so the note names the server that was asked.
std::string source_note(const std::string& portal_host) {
  return "Source: NADAC (National Average Drug Acquisition Cost), CMS's weekly Medicaid drug-acquisition-cost "
         "benchmark, queried live from " +
         portal_host +
         ". This is an acquisition-cost benchmark for already-marketed products, not a claims-paid amount and not a "
         "reimbursement guarantee -- actual reimbursement varies by payer, state, and dispensing fee.";
}

std::string coverage_note() {
  return std::string(
             "Separately, CMS also publishes National & Local Coverage Determinations (NCD/LCD) via a real, "
             "documented API at ") +
         CMS_COVERAGE_API_HOST +
         " -- but that data is organized around procedures/items/devices rather than named drugs, so it isn't "
         "queried here; check it directly if a coverage (not pricing) question applies to this asset.";
}

/// The answer's JSON body, or its failure (no answer, a status outside 2xx or not JSON).
Result<Json> get_json(Context& ctx, const std::string& url, const QueryParams& params) {
  HttpRequest request;
  request.url = url;
  request.service = "Medicaid";
  request.params = params;
  request.connect_timeout_s = request.data_timeout_s = REQUEST_TIMEOUT;
  return fetch_json(ctx, request);
}

// Values keep the JSON type they arrived with, number or text. A column that is missing or null
// becomes the text "N/A", so readers of these fields must accept text even where a price is
// expected.
PricingRow pricing_row(const Json& row) {
  auto as_sent = [&](std::string_view column) {
    const Json* value = member(row, column);
    return (value && !value->is_null()) ? *value : Json("N/A");
  };
  return PricingRow{as_sent("ndc_description"), as_sent("nadac_per_unit"), as_sent("pricing_unit"),
                    as_sent("effective_date"), as_sent("pharmacy_type_indicator")};
}

// One datastore question for the Sources section: the rows listed of the datastore's count (DKAN
// sends it unless told not to), and the dataset's own modified date from the listing.
void note_nadac_query(Context& ctx, const std::string& asked, const std::string& path, const QueryParams& params,
                      const Result<Json>& answer, const std::string& modified) {
  SourceQuery query = source_query("Medicaid NADAC", asked, ctx.clock.local_now());
  // ServiceBases{} gives the default base and not ctx.bases, so the address listed among the
  // sources stays the same even when the run asks another host.
  query.public_url = public_query_url(ServiceBases{}.medicaid, path, params);
  if (!modified.empty()) query.dataset_updated = modified;
  if (!answer) {
    query.failure = "data.medicaid.gov did not answer";
  } else {
    query.shown = static_cast<long long>(list_member(*answer, "results").size());
    // The shown figure counts the rows in this answer, while total is the datastore's own count; a
    // count that is not an integer is ignored.
    if (const Json* count = member(*answer, "count"); count && count->is_number_integer())
      query.total = count->get<long long>();
  }
  note_source_query(ctx.source_log, std::move(query));
}

// A weekly file's date as sortable text: "2026-03-25" as it is, "03/25/2026" turned to it; "" else.
std::string date_key(const Json& value) {
  // Turning both forms into year-first text lets plain string comparison order them by date. What
  // follows the tenth character is dropped, so "2026-03-25T00:00:00" gives "2026-03-25". Only the
  // shape is tested: month and day are not checked against a calendar.
  if (!value.is_string()) return "";
  const std::string text = value.get<std::string>();
  auto digits = [&](size_t from, size_t n) {
    if (text.size() < from + n) return false;
    return std::all_of(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(from + n),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (digits(0, 4) && text.size() >= 10 && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2))
    return text.substr(0, 10);
  if (digits(0, 2) && text.size() >= 10 && text[2] == '/' && digits(3, 2) && text[5] == '/' && digits(6, 4))
    return text.substr(6, 4) + "-" + text.substr(0, 2) + "-" + text.substr(3, 2);
  return "";
}

// Takes a JSON number as it is, or text that is wholly a number after trimming: "0.04512" gives
// 0.04512, while "0.04 each" gives nothing because strtod stops before the end. Nothing is
// different from a price of zero: a row without a readable price cannot be chosen as the cheapest.
std::optional<double> unit_price(const Json& row) {
  const Json* value = member(row, "nadac_per_unit");
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return std::nullopt;
  const std::string text = trim(value->get<std::string>());
  if (text.empty() || text.size() > 40) return std::nullopt;
  char* end = nullptr;
  const double price = std::strtod(text.c_str(), &end);
  // The test is written as !(price >= 0) so that NaN is refused along with negatives, since an
  // ordering comparison with NaN is false. The upper bound also refuses infinity, which strtod
  // accepts as a word.
  if (end == text.c_str() || *end != '\0' || !(price >= 0) || price > 1e12) return std::nullopt;
  return price;
}

// The cheapest row of the newest weekly file among the rows (the first on a tie); rows without a
// file date count as current only when no row has one.
const Json* cheapest_current_row(const std::vector<const Json*>& rows) {
  // The first pass finds the newest date and the second compares prices within it. With 0.10 on
  // 2026-03-18, and 0.30 and 0.20 on 2026-03-25, the 0.20 row is chosen; the older price does not
  // compete. An undated row has the key "", which sorts below a date. The result is null when no
  // row of the newest week has a readable price, even if an older week has one.
  std::string newest;
  for (const Json* row : rows) {
    const Json* as_of = member(*row, "as_of_date");
    newest = std::max(newest, as_of ? date_key(*as_of) : std::string());
  }
  const Json* best = nullptr;
  double best_price = 0;
  for (const Json* row : rows) {
    const Json* as_of = member(*row, "as_of_date");
    if ((as_of ? date_key(*as_of) : std::string()) != newest) continue;
    const auto price = unit_price(*row);
    if (!price) continue;
    if (!best || *price < best_price) {
      best = row;
      best_price = *price;
    }
  }
  return best;
}

// One search of NADAC's product descriptions for a term, recorded among the run's sources;
// `newest_first` sorts by the file's week, so the first rows are the current prices.
Result<Json> ask_descriptions(Context& ctx, const std::string& path, const std::string& term, int limit,
                              bool newest_first, const std::string& modified) {
  // The percent signs let the term match anywhere in a description, inside a longer word too. An
  // empty term would match everything, so both callers drop it before coming here.
  QueryParams params = {{"conditions[0][property]", "ndc_description"},
                        {"conditions[0][value]", "%" + term + "%"},
                        {"conditions[0][operator]", "LIKE"}};
  // Sorting matters because the limit cuts the answer: unsorted, the rows returned could come from
  // older weeks, and cheapest_current_row would take the newest of those as current.
  if (newest_first) {
    params.emplace_back("sorts[0][property]", "as_of_date");
    params.emplace_back("sorts[0][order]", "desc");
  }
  params.emplace_back("limit", std::to_string(limit));
  auto answer = get_json(ctx, ctx.bases.medicaid + path, params);
  note_nadac_query(ctx, "product descriptions holding \"" + term + "\"", path, params, answer, modified);
  return answer;
}

}  // namespace

// Returns the identifier of the dataset itself, whatever the name suggests; callers add "/0" to
// address its first distribution. An empty result has two meanings: the listing could not be
// fetched, which sets *failed, or it held no usable NADAC dataset, which leaves *failed alone
// because the service did answer. *modified is written only on success, and both pointers may be
// null.
std::optional<std::string> _find_current_nadac_distribution(Context& ctx, bool* failed, std::string* modified) {
  const auto listing = get_json(ctx, ctx.bases.medicaid + NADAC_METASTORE_PATH, {});
  SourceQuery query =
      source_query("Medicaid NADAC", "the data.medicaid.gov dataset listing (to find the current NADAC dataset)",
                   ctx.clock.local_now());
  query.public_url = public_query_url(ServiceBases{}.medicaid, NADAC_METASTORE_PATH, {});
  if (!listing) query.failure = "data.medicaid.gov did not answer";
  note_source_query(ctx.source_log, std::move(query));
  if (!listing) {
    ctx.out.line(printable("  [NADAC dataset lookup failed: " + listing.failure().text + "]"));
    if (failed) *failed = true;
    return std::nullopt;
  }
  std::vector<Json> candidates;
  if (listing->is_array()) {
    for (const auto& dataset : *listing) {
      if (!dataset.is_object()) continue;
      const std::string title = to_lower(string_member(dataset, "title"));
      // The first-time-rates dataset holds new products' initial rates, not the current weekly prices.
      if (title.find("nadac") != std::string::npos && title.find("first time") == std::string::npos)
        candidates.push_back(dataset);
    }
  }
  if (candidates.empty()) {
    ctx.out.line(
        printable("  [No NADAC dataset found in the current " + host_of(ctx.bases.medicaid) + " metastore listing]"));
    return std::nullopt;
  }
  // Sorts newest first by the text of the modified member, which follows time only while those
  // dates are written year first. A dataset without one compares as "" and goes last, and the
  // stable sort keeps the listing's order on a tie.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Json& a, const Json& b) {
    return string_member(a, "modified") > string_member(b, "modified");
  });
  // Nothing to query without a distribution, or without the identifier that addresses it.
  if (list_member(candidates.front(), "distribution").empty()) return std::nullopt;
  // Only the newest candidate is considered: when it cannot be addressed, an older dataset is not
  // tried in its place.
  const std::string id = string_member(candidates.front(), "identifier");
  if (trim(id).empty()) return std::nullopt;
  if (modified) *modified = take_cp(sanitize_utf8(string_member(candidates.front(), "modified")), 40);
  return id;
}

// The limit covers the terms together, and earlier terms are served first: with a limit of 10, a
// first term giving 7 rows leaves room for 3, although the second question still asks for 10. Rows
// are not compared with one another, so one that matches two terms can be listed twice. A failed
// term is skipped and the next one asked.
std::vector<PricingRow> query_nadac_pricing(Context& ctx, const std::vector<std::string>& terms, int limit,
                                            bool* failed) {
  std::vector<PricingRow> rows;
  if (limit <= 0) return rows;
  std::string modified;
  const auto distribution = _find_current_nadac_distribution(ctx, failed, &modified);
  if (!distribution) return rows;
  // The identifier comes from the service's answer, so it is encoded as a single path segment and
  // cannot change the rest of the address.
  const std::string path = NADAC_DATASTORE_PATH + encode_path_segment(*distribution) + "/0";
  for (const auto& raw : terms) {
    if (static_cast<int>(rows.size()) >= limit) break;
    // NADAC's product descriptions are plain ASCII: it is asked with openFDA's form of the term.
    const std::string term = openfda_search_form(raw);
    // A term with nothing left in that form would be sent as "%%" and match every description.
    if (term.empty()) continue;
    const auto answer = ask_descriptions(ctx, path, term, limit, false, modified);
    if (!answer) {
      ctx.out.line(
          printable("  [NADAC pricing lookup for '" + raw + "' failed, skipping: " + answer.failure().text + "]"));
      if (failed) *failed = true;
      continue;
    }
    for (const auto& row : list_member(*answer, "results")) {
      if (static_cast<int>(rows.size()) >= limit) break;
      if (row.is_object()) rows.push_back(pricing_row(row));
    }
  }
  return rows;
}

// Uses a record's brand names, and its generic names only when no brand name is left after
// trimming. Repeats are removed across records whatever their letter case, and the first spelling
// stays: "Alpha" in one record and "ALPHA" in the next give just "Alpha". The order of the
// approvals thus decides which products come within price_products' ceiling.
std::vector<std::string> innovator_products(const std::vector<Approval>& approvals) {
  std::vector<std::string> products;
  std::set<std::string> seen;
  for (const auto& record : approvals) {
    std::vector<std::string> names;
    for (const auto* list : {&record.brand_names, &record.generic_names}) {
      for (const auto& name : *list)
        if (!trim(name).empty()) names.push_back(take_cp(sanitize_utf8(trim(name)), 120));
      if (!names.empty()) break;
    }
    for (auto& name : names)
      if (seen.insert(to_upper(name)).second) products.push_back(std::move(name));
  }
  return products;
}

// Gives one entry per product, in the order received, including those that failed or were not
// asked about, so a missing price can be told from a question not put. When the dataset cannot be
// found the list is empty instead, and *failed says whether the listing request was the cause.
std::vector<ProductPrice> price_products(Context& ctx, const std::vector<std::string>& products, bool* failed) {
  std::vector<ProductPrice> priced;
  if (products.empty()) return priced;
  std::string modified;
  const auto distribution = _find_current_nadac_distribution(ctx, failed, &modified);
  if (!distribution) return priced;
  const std::string path = NADAC_DATASTORE_PATH + encode_path_segment(*distribution) + "/0";
  for (size_t i = 0; i < products.size(); ++i) {
    const std::string& product = products[i];
    ProductPrice entry{product, "not_looked_up", std::nullopt, std::nullopt};
    const std::string term = openfda_search_form(product);
    // The ceiling goes by position in the list, so a product whose search form is empty still uses
    // up a place. Products past it keep the status "not_looked_up" and cost no request.
    if (i >= static_cast<size_t>(NADAC_PRODUCT_CEILING) || term.empty()) {
      priced.push_back(std::move(entry));
      continue;
    }
    // The newest weekly file first: its rows are the current prices of every strength and pack.
    const auto answer = ask_descriptions(ctx, path, term, NADAC_PRODUCT_ROWS, true, modified);
    if (!answer) {
      ctx.out.line(
          printable("  [NADAC pricing lookup for '" + product + "' failed, skipping: " + answer.failure().text + "]"));
      if (failed) *failed = true;
      entry.status = "failed";
      priced.push_back(std::move(entry));
      continue;
    }
    // The row pointers collected below point into this local value, so it must stay alive and
    // unchanged until pricing_row has copied the chosen row out.
    const Json results = list_member(*answer, "results");
    std::vector<const Json*> rows;
    for (const auto& row : results)
      if (row.is_object()) rows.push_back(&row);
    // This is the datastore's count of matching rows, which can be larger than the number fetched;
    // without an integer count it stays unset.
    if (const Json* count = member(*answer, "count"); count && count->is_number_integer())
      entry.rows = integer_member(*answer, "count");
    const Json* best = cheapest_current_row(rows);
    // The status "no_row" also covers rows that came back without a readable price in their newest
    // week.
    entry.status = best ? "priced" : "no_row";
    if (best) entry.row = pricing_row(*best);
    priced.push_back(std::move(entry));
  }
  return priced;
}

// Collects the distinct routes of the records and tests the rules in an order that matters. ORAL
// alone gives Part D and INTRAVENOUS alone Part B. ORAL with SUBCUTANEOUS is ambiguous, as is
// INTRAVENOUS with SUBCUTANEOUS, while ORAL with INTRAVENOUS is mixed. Names are compared exactly,
// so "oral" in lower case would end up as mixed.
BenefitCategory infer_benefit_category(const std::vector<Approval>& approvals) {
  if (approvals.empty()) {
    return BenefitCategory{"Not determinable",
                           "No approved comparable products were found to infer an administration route from."};
  }
  std::set<std::string> routes;
  // Records without route data add nothing, so the "All comparable approved products" in the texts
  // below speaks only for records that have some.
  for (const auto& record : approvals)
    for (const auto& route : record.routes)
      if (!route.empty()) routes.insert(route);
  if (routes.empty()) {
    return BenefitCategory{"Not determinable",
                           "Approved products found, but no route-of-administration data was available for them."};
  }
  if (routes == std::set<std::string>{"ORAL"}) {
    return BenefitCategory{
        "Part D (likely)",
        "All comparable approved products are oral -- self-administered oral drugs are typically Part D."};
  }
  if (routes == std::set<std::string>{"INTRAVENOUS"}) {
    return BenefitCategory{"Part B (likely)",
                           "All comparable approved products are intravenous -- typically administered in a physician "
                           "office/infusion setting, which is typically Part B."};
  }
  // Name only the routes that make a rule match: tablets beside a pen are not an "injectable route".
  std::vector<std::string> injectable;
  for (const char* route : {"INTRAMUSCULAR", "SUBCUTANEOUS"})
    if (routes.count(route)) injectable.push_back(route);
  if (!injectable.empty()) {
    return BenefitCategory{"Ambiguous -- Part B or Part D",
                           "Comparable products use an injectable route (" + join(injectable) +
                               ") that can go either way: self-administered pens/prefilled syringes are typically "
                               "Part D, while products administered in a physician's office are typically Part B. "
                               "Depends on the specific product's final labeling and administration setting, not "
                               "just the route."};
  }
  return BenefitCategory{
      "Mixed across comparable products",
      "Comparable products span multiple administration routes (" + join({routes.begin(), routes.end()}) + ")."};
}

// Chooses a track from the application types or, without a BLA or NDA match, from the entity type,
// then adds that track's years to the year of the earliest original approval. With an earliest
// date of 2019-08-02 and a track of 7 years, eligible_year is 2026. Month and day have no effect
// on it.
IraWindow estimate_ira_negotiation_window(const std::vector<Approval>& approvals, const std::string& entity_type) {
  std::set<std::string> prefixes;
  std::optional<std::string> earliest;
  for (const auto& record : approvals) {
    // Prefixes are matched whole, so "ANDA" does not count as "NDA"; a record without a prefix
    // adds "", which matches neither.
    prefixes.insert(record.application_type_prefix.value_or(""));
    const std::string date = record.original_approval_date.value_or("");
    if (date.empty()) continue;
    // Compared as text, which orders dates correctly while they are written year first. Dated
    // records count here whatever their application type.
    if (!earliest || date < *earliest) earliest = date;
  }

  std::string track;
  std::optional<int> years;
  std::string basis;
  // BLA is tested first, so a mix of BLA and NDA approvals takes the biologic track.
  if (prefixes.count("BLA")) {
    track = "biologic (BLA)";
    years = IRA_YEARS_BIOLOGIC;
    basis = "based on a matched approval's BLA application number";
  } else if (prefixes.count("NDA")) {
    track = "small molecule (NDA)";
    years = IRA_YEARS_SMALL_MOLECULE;
    basis = "based on a matched approval's NDA application number";
  } else if (entity_type == "peptide") {
    // The years stay unset on this branch, so a peptide without a BLA or NDA match gets the "not
    // estimable" note even when an approval date is known.
    track = "peptide -- approval pathway not yet confirmed";
    basis =
        "no matched approval found yet to confirm NDA vs. BLA pathway; a peptide of 40 amino acids or fewer is a "
        "drug (NDA, the 7-year track) however it is made, a longer chain a biologic (BLA, the 11-year track), and "
        "the amino-acid count is not known here";
  } else if (entity_type == "biologic_gene_cell_therapy") {
    track = "biologic / gene & cell therapy (assumed BLA track)";
    years = IRA_YEARS_BIOLOGIC;
    basis =
        "no matched approval found yet -- assumed from entity type; gene/cell therapies are approved via BLA, the "
        "11-year track, not the 7-year small-molecule track";
  } else {
    track = label_of(ENTITY_TYPES(), entity_type) + " (assumed small-molecule/NDA track)";
    years = IRA_YEARS_SMALL_MOLECULE;
    basis = "no matched approval found yet -- assumed from entity type, not confirmed via an actual application number";
  }

  std::optional<long long> eligible_year;
  std::string note;
  if (!years || !earliest) {
    note = "IRA negotiation-eligibility timing not estimable yet (" + basis +
           (earliest ? "" : " and no original approval date found") +
           "). This also only matters if the drug is later ranked among Medicare's highest total-spend, "
           "single-source drugs with no generic/biosimilar competition -- timing alone doesn't make a drug "
           "negotiation-eligible.";
  } else {
    // Four digits are required before std::stoi, which throws on text that does not start with a
    // number. With any other start the note is still written, but it names no year and
    // eligible_year stays empty.
    const std::string head = earliest->substr(0, 4);
    if (head.size() == 4 && std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; }))
      eligible_year = std::stoi(head) + *years;
    // Tracks assumed from the entity type already end in the word ("... NDA track)").
    const bool names_track = track.find("track") != std::string::npos;
    note = "Approximate only (" + basis + "): if this asset follows the " + track + (names_track ? "" : " track") +
           ", it would become negotiation-ELIGIBLE (not negotiated) roughly " + std::to_string(*years) +
           " years after original approval" +
           (eligible_year ? " -- around " + std::to_string(*eligible_year) : std::string()) +
           ". Eligibility also requires separately ranking among Medicare's highest total-spend, single-source drugs "
           "with no generic/biosimilar competition at that time -- this estimate covers only the timing piece, not "
           "that separate spend/competition test.";
  }
  return IraWindow{track, years ? std::optional<long long>(*years) : std::nullopt, earliest, eligible_year, note};
}

// Returns without a signal when the class expansion gave no candidates, even if the user chose
// search terms. Otherwise the number considered is that of the user's terms, or of the candidates
// when there are none, and the count of approvals decides the signal.
CompetitiveLandscape assess_competitive_landscape(const ClassExpansion& class_expansion,
                                                  const std::vector<Approval>& approvals,
                                                  const std::vector<std::string>& user_search_terms) {
  const int candidates = static_cast<int>(class_expansion.candidate_products.size());
  if (candidates == 0) {
    return CompetitiveLandscape{0, 0, 0, std::nullopt,
                                "Input was treated as a specific product, not a class/mechanism -- no "
                                "comparable-product set was generated to assess crowding."};
  }
  std::set<std::string> sponsors;
  // Sponsor names are compared exactly, so two spellings count as two sponsors. Blank names and
  // "Unknown sponsor" are left out, so the distinct count can be 0 although approvals were found.
  for (const auto& record : approvals) {
    const std::string sponsor = record.sponsor_name.value_or("");
    if (!sponsor.empty() && sponsor != "Unknown sponsor") sponsors.insert(sponsor);
  }
  const int found = static_cast<int>(approvals.size());
  const int distinct = static_cast<int>(sponsors.size());
  const bool chosen = !user_search_terms.empty();
  const int considered = chosen ? static_cast<int>(user_search_terms.size()) : candidates;
  const std::string basis =
      chosen ? counted(considered, "search term", "search terms") + " chosen by the user"
             : counted(considered, "AI-suggested comparable product", "AI-suggested comparable products") +
                   " in this class";
  // Three levels follow from the number of approval records: none, fewer than
  // COMPETITION_APPROVALS_CHALLENGING, and that number or more. Records are counted, not products
  // or sponsors, so several records for one product raise the level.
  std::string signal;
  // The scorecard's competition verdict turns Challenging at the same count (core/verdicts.h).
  if (found == 0) {
    signal = chosen
                 ? "Low apparent crowding (no approvals found among the search terms chosen by the user in this run)"
                 : "Low apparent crowding (no approvals found among the AI-suggested comparable products in this run)";
  } else if (found < COMPETITION_APPROVALS_CHALLENGING) {
    signal = "Some competition -- a small number of comparable approved products found";
  } else {
    signal =
        "Crowded class -- several comparable approved products found; formulary tier placement and step-therapy "
        "requirements are more likely for a new entrant";
  }
  return CompetitiveLandscape{considered, found, distinct, signal,
                              "Based on " + basis + ", " +
                                  counted(found, "approval record was", "approval records were") + " found across " +
                                  counted(distinct, "distinct sponsor", "distinct sponsors") +
                                  " in this run. This reflects products this specific search matched, "
                                  "not a complete count of every product in the class."};
}

// Fixed text that does not depend on the asset. One entry refers to the competitive-landscape
// signal "above", so a report has to print that signal before this list.
std::vector<std::pair<std::string, std::string>> reasonable_and_necessary_checklist() {
  return {
      {"\"Reasonable and necessary\" standard (Part B)",
       "CMS coverage for physician-administered drugs requires the use to be reasonable and necessary for "
       "the Medicare population -- generally read as appropriate in duration/frequency for accepted "
       "standards of care, matched to actual medical need, and not significantly more expensive than "
       "existing options without a clear outcomes advantage. Comparative-effectiveness data against the "
       "current standard of care (not just placebo) is typically the strongest evidence for this."},
      {"Coverage with Evidence Development (CED) exposure",
       "For costly or safety-uncertain drugs -- particularly ones treating a large Medicare-age "
       "population, or with an accelerated/conditional FDA approval -- CMS has, in some cases, restricted "
       "payment to patients enrolled in a qualifying trial or real-world-evidence registry via a National "
       "Coverage Determination (CED). This has materially slowed early commercial uptake for prior drugs "
       "in this position (e.g. recent Alzheimer's therapies). Worth tracking as a risk factor, especially "
       "post-accelerated-approval or with a thin efficacy/safety record at approval."},
      {"Formulary tier / step-therapy exposure (Part D)",
       "Part D plans are run by private insurers under CMS contract and can place a drug on a "
       "non-preferred tier (higher patient cost-share) or require step therapy (trying cheaper/existing "
       "options first) unless the new drug demonstrates a meaningful clinical advantage over what's "
       "already on the formulary for the same condition. This is more likely in a crowded therapeutic "
       "class -- see the competitive-landscape signal above."},
      {"Medicare-population representativeness of trial data",
       "CMS/plans reviewing coverage look at whether clinical trial data actually reflects the Medicare "
       "population (65+, higher comorbidity burden) rather than a younger, healthier trial population "
       "used for FDA approval. Thin representation of an older/sicker population in the pivotal trials "
       "is commonly raised during coverage review, even after FDA approval."},
  };
}

ReimbursementRecord enrich_cms_reimbursement(Context& ctx, const std::vector<std::string>& terms,
                                             const std::vector<Approval>& approvals, const std::string& entity_type,
                                             const ClassExpansion& class_expansion,
                                             const std::vector<std::string>& user_search_terms) {
  ctx.out.line("Checking CMS/NADAC reimbursement pricing...");
  bool failed = false;
  ReimbursementRecord record;
  // Every innovator product found is priced by its own name; a run that found none asks its terms.
  const auto products = innovator_products(approvals);
  // The two paths fill the record differently: product_prices is set only when products were
  // found, while pricing receives the rows on either path, so a reader of pricing need not know
  // which one ran.
  if (products.empty()) {
    record.pricing = query_nadac_pricing(ctx, terms, NADAC_ROW_LIMIT, &failed);
  } else {
    record.product_prices = price_products(ctx, products, &failed);
    for (const auto& entry : *record.product_prices)
      if (entry.row) record.pricing.push_back(*entry.row);
  }
  record.reimbursability_scope_note = SCOPE_NOTE;
  record.source_note = source_note(host_of(ctx.bases.medicaid));
  record.landing_page = NADAC_LANDING_PAGE;
  if (record.pricing.empty()) record.note = NO_ROWS_NOTE;
  record.coverage_determinations_note = coverage_note();
  record.coverage_determinations_link = CMS_COVERAGE_API_NOTES_URL;
  record.benefit_category = infer_benefit_category(approvals);
  record.ira_negotiation_window = estimate_ira_negotiation_window(approvals, entity_type);
  record.competitive_landscape = assess_competitive_landscape(class_expansion, approvals, user_search_terms);
  record.reasonable_and_necessary_checklist = reasonable_and_necessary_checklist();
  // An empty list says that the lookup ran without a failed question, which is why it is created
  // even when there is nothing to add. At most one entry follows, however many questions failed.
  record.failed_queries.emplace();
  if (failed) record.failed_queries->push_back(NADAC_DATASTORE_PATH);
  return record;
}

// Makes no request and needs no context. The texts are filled in so that the section can still be
// printed, while live_lookup_available is false. The checklist, product_prices and failed_queries
// are left as constructed, unlike in a human asset's record, where the checklist and
// failed_queries are set.
ReimbursementRecord not_applicable_cms_record() {
  ReimbursementRecord record;
  record.live_lookup_available = false;
  record.note = NOT_APPLICABLE_CMS_NOTE;
  record.reimbursability_scope_note = ANIMAL_NA;
  record.source_note = ANIMAL_NA;
  record.landing_page = NADAC_LANDING_PAGE;
  record.coverage_determinations_note = ANIMAL_NA;
  record.coverage_determinations_link = CMS_COVERAGE_API_NOTES_URL;
  record.benefit_category = BenefitCategory{"N/A", "Medicare Part B/D don't apply to animal-health assets."};
  record.ira_negotiation_window =
      IraWindow{"N/A", std::nullopt, std::nullopt, std::nullopt,
                "IRA negotiation applies to human Medicare drugs only -- N/A for animal-health assets."};
  record.competitive_landscape = CompetitiveLandscape{0, 0, 0, "N/A", ANIMAL_NA};
  return record;
}

}  // namespace torvane
