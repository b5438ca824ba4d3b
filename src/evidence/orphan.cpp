/*
 * Looks up orphan-drug designations in MyChem.info and turns them into the record the report
 * prints. enrich_orphan_drug_status picks the search terms, calls query_mychem_orphan_drug and
 * words the note from two separate facts: whether the lookup failed and whether it found anything.
 * The query flattens the hits through _normalize_orphan_records and _designation_record into one
 * list. Animal assets take not_applicable_orphan_record instead, which sends no request.
 */
#include "evidence/orphan.h"

#include "core/fetch.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/unicode.h"

namespace torvane {

const char* const MYCHEM_SOURCE_NOTE =
    "Source: MyChem.info (BioThings API, operated by the Su and Wu labs at Scripps Research, open source under "
    "the Apache-2.0 licence) -- a mirror, kept outside FDA, of FDA's Orphan Drug Designation & Approvals "
    "database, refreshed periodically rather than in real time. Verify any finding directly against FDA's own "
    "database before relying on it.";

const char* const NOT_APPLICABLE_ORPHAN_NOTE =
    "The human Orphan Drug Designation program (queried via MyChem.info elsewhere in this report) is a different "
    "framework than FDA-CVM's Minor Use in Major Species / Minor Species (MUMS) designation for animal drugs. MUMS "
    "status isn't queried live here yet -- check FDA-CVM's MUMS program page directly.";

namespace {

// The terms are placed between double quotes in the query, so a quote inside one would end its
// phrase early: `a"b` is searched as "ab".
std::string without_double_quotes(std::string term) {
  std::erase(term, '"');
  return term;
}

// The parsed wording is preferred and the original is the fallback. A text that is empty after
// cleaning counts as missing, so the next key is tried.
std::string designation_wording(const Json& entry) {
  const Json wording = object_member(entry, "orphan_designation");
  for (const char* key : {"parsed_text", "original_text"}) {
    std::string text = clean_text(string_member(wording, key));
    if (!text.empty()) return text;
  }
  return "Not specified";
}

}  // namespace

// The member may hold a single designation or a list of them; both come back as an array, so the
// caller needs just one loop. An absent member or a plain value gives an empty array.
Json _normalize_orphan_records(const Json& hit) {
  Json entries = Json::array();
  const Json* data = member(hit, "fda_orphan_drug");
  if (!data) return entries;
  if (data->is_object()) {
    entries.push_back(*data);
  } else if (data->is_array()) {
    // Anything but an object carries none of the members read, so it is no designation.
    for (const auto& entry : *data)
      if (entry.is_object()) entries.push_back(entry);
  }
  return entries;
}

Designation _designation_record(const Json& entry) {
  // Values keep the JSON type they were sent with. Only an absent or null member becomes "N/A"; an
  // empty text stays empty.
  auto as_sent = [&](std::string_view key) {
    const Json* value = member(entry, key);
    return (value && !value->is_null()) ? *value : Json("N/A");
  };
  // The values are matched to the members of Designation by position, so this order must follow
  // the order of its declaration.
  return Designation{as_sent("generic_name"),         as_sent("trade_name"),         as_sent("sponsor"),
                     as_sent("designated_date"),      as_sent("designation_status"), as_sent("marketing_approval_date"),
                     as_sent("exclusivity_end_date"), designation_wording(entry)};
}

// An empty list alone does not tell "nothing found" from "lookup failed"; a caller that needs the
// difference must pass `failed`.
std::vector<Designation> query_mychem_orphan_drug(Context& ctx, const std::vector<std::string>& terms, int size,
                                                  bool* failed) {
  // Reset at the start, so a flag reused from an earlier call cannot report an old failure.
  if (failed) *failed = false;
  std::string expression;
  for (const auto& raw : terms) {
    const std::string term = without_double_quotes(raw);
    // Each term is searched as generic and as trade name, so two terms give four alternatives. The
    // term "abc" becomes fda_orphan_drug.generic_name:"abc" OR fda_orphan_drug.trade_name:"abc".
    for (const char* field : {"fda_orphan_drug.generic_name:", "fda_orphan_drug.trade_name:"}) {
      if (!expression.empty()) expression += " OR ";
      expression += std::string(field) + "\"" + term + "\"";
    }
  }
  HttpRequest request;
  request.url = ctx.bases.mychem + MYCHEM_QUERY_PATH;
  request.service = "MyChem.info";
  request.params = {{"q", expression}, {"fields", "fda_orphan_drug"}, {"size", std::to_string(size)}};
  request.connect_timeout_s = request.data_timeout_s = REQUEST_TIMEOUT;
  const Result<Json> body = fetch_json(ctx, request);
  // The source entry is written before the outcome is examined, so each return path below has
  // already left one.
  SourceQuery query = source_query(
      "MyChem.info", "FDA orphan-drug designations by generic or trade name: " + expression, ctx.clock.local_now());
  query.public_url = public_query_url(ServiceBases{}.mychem, MYCHEM_QUERY_PATH, request.params);
  if (!body) {
    query.failure = "MyChem.info did not answer";
  } else {
    // This counts hits, not designations: one hit can yield several records. The total may be
    // larger, since `size` limits the hits sent, as with 5 shown of 12.
    query.shown = static_cast<long long>(list_member(*body, "hits").size());
    if (const Json* total = member(*body, "total"); total && total->is_number_integer())
      query.total = total->get<long long>();
  }
  note_source_query(ctx.source_log, std::move(query));

  std::vector<Designation> records;
  // Tested before the general failure, because this kind prints the failure's detail instead of
  // its text.
  if (!body && body.failure().kind == FailureKind::not_json) {
    ctx.out.line(printable(
        "  [MyChem.info orphan-drug lookup returned unparseable JSON, degrading: " + body.failure().detail + "]"));
    if (failed) *failed = true;
    return records;
  }
  if (!body) {
    ctx.out.line(printable(sanitize_utf8(
        "  [MyChem.info orphan-drug lookup failed, degrading to manual-check pointer: " + body.failure().text + "]")));
    if (failed) *failed = true;
    return records;
  }
  // A query answer always carries its list of hits, empty when nothing matched.
  const Json* hits = member(*body, "hits");
  if (!hits || !hits->is_array()) {
    ctx.out.line(
        printable("  [MyChem.info orphan-drug lookup failed, degrading to manual-check pointer: "
                  "the answer holds no list of hits]"));
    if (failed) *failed = true;
    return records;
  }
  // Records follow the order of the answer and are not merged, so equal entries in two hits appear
  // twice.
  for (const auto& hit : *hits)
    for (const auto& entry : _normalize_orphan_records(hit)) records.push_back(_designation_record(entry));
  return records;
}

OrphanRecord enrich_orphan_drug_status(Context& ctx, const std::string& molecule,
                                       const std::vector<std::string>& terms) {
  ctx.out.line("Checking Orphan Drug Designation status...");
  // The fallback applies to an empty list only; given terms replace the molecule and are not added
  // to it.
  const std::vector<std::string> search = terms.empty() ? std::vector<std::string>{molecule} : terms;
  bool failed = false;
  OrphanRecord record;
  record.source_note = MYCHEM_SOURCE_NOTE;
  record.designations = query_mychem_orphan_drug(ctx, search, MYCHEM_HITS, &failed);
  record.search_url = OOPD_SEARCH_URL;
  // The failure has to be tested before emptiness: a failed lookup also returns no designations,
  // and would otherwise be reported as none found.
  if (failed) {
    record.note = "The MyChem.info orphan-drug lookup failed in this run, so whether '" + molecule +
                  "' holds an orphan drug designation is unknown -- confirm directly at the official database below.";
  } else if (record.designations.empty()) {
    record.note = "No orphan drug designation found for '" + molecule +
                  "' in the MyChem.info mirror -- this may mean none exists, or that the mirror hasn't caught up with "
                  "a recent FDA update. Confirm directly at the official database below.";
  }
  // The list is created even on success, so a lookup that went well holds an empty list, while the
  // record for animal assets leaves this member untouched.
  record.failed_queries.emplace();
  // Drops the leading slash, so "/v1/query" is recorded as "v1/query".
  if (failed) record.failed_queries->push_back(std::string(MYCHEM_QUERY_PATH).substr(1));
  return record;
}

OrphanRecord not_applicable_orphan_record() {
  OrphanRecord record;
  record.live_lookup_available = false;
  record.note = NOT_APPLICABLE_ORPHAN_NOTE;
  record.search_url = MUMS_INFO_URL;
  record.source_note = "N/A for animal-health assets -- see note below.";
  return record;
}

}  // namespace torvane
