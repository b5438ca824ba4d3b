/*
 * Sends openFDA queries, composes their search expressions and reads their answers. openfda_query
 * runs openfda_ask for the request, then note_openfda_query to record the question and its outcome
 * in the source log. Text that may hold the API key passes through without_key before it is
 * printed. The expression builders are separate from the request: _build_search joins the terms'
 * clauses, _apply_date_range narrows the result, and the caller passes it on as the search text.
 * The bucket and total readers work on the answer object, and answer_or_empty lets them run after
 * a failed call too.
 */
#include "evidence/openfda.h"

#include "core/fetch.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// Limits the part of an error body that goes into the printed line; the Failure handed back is not
// shortened to this.
constexpr size_t ERROR_BODY_CHARS = 200;

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. An empty `from` is returned at once, because it would match at each position and
// the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// The pointer leads into the context, so it is valid only while that key stays in place. An empty
// key counts as no key, which also keeps an empty api_key parameter out of the request.
const std::string* api_key_of(const Context& ctx) {
  if (!ctx.openfda_api_key || ctx.openfda_api_key->empty()) return nullptr;
  return &*ctx.openfda_api_key;
}

// The key must never reach the output: the address shown carries a mask instead, and any
// other echo of it (in an error text or a body) is masked too.
std::string without_key(const Context& ctx, std::string text) {
  const std::string* key = api_key_of(ctx);
  if (!key) return text;
  // The encoded forms are masked before the raw one. For a key holding "%", encoded as "%25", the
  // raw pass would otherwise break up the encoded text and leave "25" behind the mask. The raw
  // pass is still needed for texts that repeat the key unencoded.
  text = replace_all(std::move(text), "api_key=" + form_encode(*key), "api_key=***");
  text = replace_all(std::move(text), form_encode(*key), "***");
  return replace_all(std::move(text), *key, "***");
}

// The mask is applied to the assembled line, so it covers the path as well as the description.
void print_failure(Context& ctx, const std::string& path, const std::string& description) {
  ctx.out.line(
      printable(without_key(ctx, "  [openFDA " + path + " request failed: " + sanitize_utf8(description) + "]")));
}

}  // namespace

// Each inner pair starts with a text, which makes the JSON library build an object here and not an
// array of arrays.
Json openfda_empty_result() { return Json{{"results", Json::array()}, {"meta", Json::object()}}; }

namespace {

// Ends in one of three ways: the answer object, the empty result for a 404, or a Failure after one
// printed line. It does not write to the source log; openfda_query does that for all three.
OpenFdaCall openfda_ask(Context& ctx, const std::string& path, const std::string& search, const std::string& count,
                        int limit, int skip) {
  HttpRequest request;
  request.url = ctx.bases.openfda + "/" + path + ".json";
  request.service = "openFDA";
  if (const std::string* key = api_key_of(ctx)) request.params.emplace_back("api_key", *key);
  if (!search.empty()) request.params.emplace_back("search", search);
  // A count query ignores `limit` and `skip`, so the service's default number of buckets applies.
  // _term_list_size relies on this when it judges whether a list may be cut off.
  if (!count.empty()) {
    request.params.emplace_back("count", count);
  } else {
    request.params.emplace_back("limit", std::to_string(limit));
    request.params.emplace_back("skip", std::to_string(skip));
  }
  request.connect_timeout_s = REQUEST_TIMEOUT;
  request.data_timeout_s = REQUEST_TIMEOUT;

  Result<Json> answer = fetch_json(ctx, request);
  // The pacing follows every 2xx answer, readable or not.
  if (answer || answer.failure().answered_ok()) ctx.sleeper.sleep(REQUEST_PAUSE);
  if (!answer) {
    const Failure& failure = answer.failure();
    // openFDA answers a search without matches with 404: an empty answer, not a failure.
    if (failure.kind == FailureKind::http_status && failure.status == 404) return openfda_empty_result();
    if (failure.kind == FailureKind::http_status) {
      std::string body = take_cp(sanitize_utf8(failure.body), ERROR_BODY_CHARS);
      ctx.out.line(printable(without_key(ctx, "  [openFDA " + path + " returned an error, skipping: " +
                                                  sanitize_utf8(failure.text) + " -- " + body + "]")));
    } else if (failure.kind == FailureKind::not_json) {
      print_failure(ctx, path, "the answer is " + failure.text);
    } else {
      print_failure(ctx, path, failure.text);
    }
    // The failure travels on; the key stays out of it as out of the printed line.
    Failure masked = std::move(answer.failure());
    masked.url = without_key(ctx, std::move(masked.url));
    masked.text = without_key(ctx, std::move(masked.text));
    masked.body = without_key(ctx, std::move(masked.body));
    return masked;
  }
  // Valid JSON of another shape, such as a list, becomes a failure here, so code behind a
  // successful call can count on an object. The pause has already been made by then.
  if (!answer->is_object()) {
    print_failure(ctx, path, "the answer is not a JSON object");
    Failure failure;
    failure.kind = FailureKind::unexpected_answer;
    failure.text = "the answer is not a JSON object";
    // The address is rebuilt from the request, whose parameters include the key, so it needs the
    // mask as well.
    failure.url = without_key(ctx, full_url(request));
    return failure;
  }
  return answer;
}

// What the Sources section shows of one call: the question on the public address (never the key),
// the records listed of openFDA's total (a count answer has none) and the endpoint's own date.
void note_openfda_query(Context& ctx, const std::string& path, const std::string& search, const std::string& count,
                        int limit, int skip, const OpenFdaCall& call) {
  // The parameters are put together again instead of being taken from the request, which holds
  // api_key. The choice between count and limit with skip must stay the same as in openfda_ask, or
  // the address shown would ask something else.
  QueryParams params;
  if (!search.empty()) params.emplace_back("search", search);
  if (!count.empty()) {
    params.emplace_back("count", count);
  } else {
    params.emplace_back("limit", std::to_string(limit));
    params.emplace_back("skip", std::to_string(skip));
  }
  SourceQuery query = source_query(
      "openFDA", path + (search.empty() ? "" : " search " + search) + (count.empty() ? "" : ", counted by " + count),
      ctx.clock.local_now());
  query.public_url = public_query_url(ServiceBases{}.openfda, "/" + path + ".json", params);
  if (!call) {
    query.failure = "openFDA did not answer";
  } else {
    const Json meta = object_member(*call, "meta");
    // A 404 has become the empty result by now, so it is recorded as 0 records shown and not as a
    // failure.
    query.shown = static_cast<long long>(list_member(*call, "results").size());
    const Json results = object_member(meta, "results");  // kept: member() points into it
    if (const Json* total = member(results, "total"); total && total->is_number_integer())
      query.total = total->get<long long>();
    // A missing or non-integer total leaves query.total unset, which is different from a total of
    // 0.
    const std::string updated = string_member(meta, "last_updated");
    if (!updated.empty()) query.dataset_updated = take_cp(sanitize_utf8(updated), 40);
  }
  note_source_query(ctx.source_log, std::move(query));
}

}  // namespace

OpenFdaCall openfda_query(Context& ctx, const std::string& path, const std::string& search, const std::string& count,
                          int limit, int skip) {
  OpenFdaCall call = openfda_ask(ctx, path, search, count, limit, skip);
  note_openfda_query(ctx, path, search, count, limit, skip, call);
  return call;
}

// This drops the difference between "no matches" and "no answer"; a caller that has to report a
// failure must look at the call itself.
Json answer_or_empty(const OpenFdaCall& call) { return call ? *call : openfda_empty_result(); }

void print_search_forms(Context& ctx, const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    const std::string form = openfda_search_form(term);
    // The comparison is with the trimmed term, so a term that differs from its form only by outer
    // blanks prints nothing.
    if (form.empty())
      ctx.out.line(printable("  openFDA not asked for '" + term + "': it takes plain ASCII, and none is left"));
    else if (form != trim(term))
      ctx.out.line(printable("  openFDA asked for '" + form + "' in place of '" + term + "' (it takes plain ASCII)"));
  }
}

// For the form "abc" and the fields f1 and f2 the result is (f1:"abc" OR f2:"abc"). `fields` must
// hold at least one name, since the brackets are written in any case.
std::string _search_clause(const std::string& term, const std::vector<std::string>& fields) {
  const std::string bare = openfda_search_form(term);
  if (bare.empty()) return "";
  std::string clause = "(";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) clause += " OR ";
    clause += fields[i] + ":\"" + bare + "\"";
  }
  return clause + ")";
}

std::string _build_search(const std::vector<std::string>& terms, const std::vector<std::string>& fields) {
  std::string expression;
  for (const std::string& term : terms) {
    const std::string clause = _search_clause(term, fields);
    // A term without a usable form is skipped before the " OR " is added, so the expression never
    // starts or ends with a dangling operator.
    if (clause.empty()) continue;
    if (!expression.empty()) expression += " OR ";
    expression += clause;
  }
  return expression;
}

std::string _iso_to_fda_date(const std::string& date) {
  std::string out;
  for (char c : date)
    if (c != '-') out += c;
  return out;
}

// With base `f1:"a" OR f1:"b"`, field d, start 2024-01-31, no end and a clock at 2024-03-05, this
// gives `(f1:"a" OR f1:"b") AND d:[20240131 TO 20240305]`. The brackets make the window apply to
// the whole base and not just to its last alternative.
std::string _apply_date_range(const std::string& base, const std::string& date_field,
                              const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                              Clock& clock) {
  // An empty base stays empty even with a window; otherwise the date clause alone would select
  // records that match none of the terms.
  if (base.empty() || (!from_date && !to_date)) return base;
  std::string low = from_date ? _iso_to_fda_date(*from_date) : "19040101";
  std::string high = to_date ? _iso_to_fda_date(*to_date) : _iso_to_fda_date(iso_date(clock.local_now()));
  return "(" + base + ") AND " + date_field + ":[" + low + " TO " + high + "]";
}

long long _answer_total(const Json& answer) {
  return integer_member(object_member(object_member(answer, "meta"), "results"), "total", 0);
}

Json _answer_results(const Json& answer) { return list_member(answer, "results"); }

std::vector<TermCount> _term_buckets(const Json& answer, int max_buckets) {
  std::vector<TermCount> buckets;
  for (const auto& bucket : _answer_results(answer)) {
    // The cap counts buckets kept, so entries skipped for not being objects do not use it up. The
    // test comes before the push, so a cap of 0 gives an empty list.
    if (max_buckets >= 0 && static_cast<int>(buckets.size()) >= max_buckets) break;
    if (!bucket.is_object()) continue;
    buckets.push_back(TermCount{string_member(bucket, "term", "Unknown"), integer_member(bucket, "count", 0)});
  }
  return buckets;
}

TermListSize _term_list_size(const Json& answer) {
  const auto count = static_cast<long long>(_answer_results(answer).size());
  // A list exactly as long as the default limit is also marked, because its length alone cannot
  // tell a complete list from a cut one.
  return TermListSize{count, count >= OPENFDA_COUNT_DEFAULT_BUCKETS};
}

std::vector<SeriousCount> _flag_buckets(const Json& answer) {
  std::vector<SeriousCount> buckets;
  for (const auto& bucket : _answer_results(answer)) {
    if (!bucket.is_object()) continue;
    // The flag stays as openFDA sends it (a number or a text); the report decides what it means.
    const Json* flag = member(bucket, "term");
    // A bucket whose term is a list, an object or missing is kept with a null flag, so its count
    // is not lost.
    buckets.push_back(
        SeriousCount{flag && flag->is_primitive() ? *flag : Json(nullptr), integer_member(bucket, "count", 0)});
  }
  return buckets;
}

}  // namespace torvane
