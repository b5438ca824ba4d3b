#pragma once
// The openFDA query client: one paced GET per call, failures as the empty result.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/json.h"

namespace torvane {

/// {"results": [], "meta": {}}: what every failed or unmatched call yields.
Json openfda_empty_result();

/// One call's answer, and whether the call failed. A search without matches (404) is an empty
/// answer, not a failure; no answer, an error status or a body that is not a JSON object are.
struct OpenFdaCall {
  Json answer;
  bool failed = false;
};

/// Sends GET base/path.json with api_key (when the context holds one), search (when non-empty),
/// then count (when non-empty) or limit and skip. Pauses REQUEST_PAUSE after an answered 2xx only.
/// Prints at most one bracketed line, never the API key.
OpenFdaCall openfda_query(Context& ctx, const std::string& path, const std::string& search = "",
                          const std::string& count = "", int limit = 10, int skip = 0);

/// The answer object, or the empty result {"results": [], "meta": {}}; never fails.
Json openfda_get(Context& ctx, const std::string& path, const std::string& search = "", const std::string& count = "",
                 int limit = 10, int skip = 0);

/// (f1:"term" OR f2:"term"), double quotes removed from the term.
std::string _search_clause(const std::string& term, const std::vector<std::string>& fields);
/// The clauses of all terms joined by " OR "; empty for no terms.
std::string _build_search(const std::vector<std::string>& terms, const std::vector<std::string>& fields);
/// YYYY-MM-DD to YYYYMMDD (every "-" removed, nothing else checked).
std::string _iso_to_fda_date(const std::string& date);
/// The base expression narrowed to a window on a date field: "(base) AND field:[low TO high]",
/// low 19040101 without a start, high today (from the clock) without an end; base alone without
/// any window.
std::string _apply_date_range(const std::string& base, const std::string& date_field,
                              const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                              Clock& clock);

// Shared readers of openFDA answers; every member of the wrong kind reads as absent.

/// meta.results.total, 0 when missing.
long long _answer_total(const Json& answer);
/// The `results` list, or an empty list.
Json _answer_results(const Json& answer);
/// Count buckets as {label_key: term, "count": n}: at most `max_buckets` (all when negative),
/// a missing or non-text term read as "Unknown", a missing count as 0.
Json _term_buckets(const Json& answer, const std::string& label_key, int max_buckets);
/// Every count bucket as {"serious_flag": term as openFDA sent it (null when not a plain value), "count": n}.
Json _flag_buckets(const Json& answer);

}  // namespace torvane
