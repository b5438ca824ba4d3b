#pragma once
// The openFDA query client: one paced GET per call, failures as the empty result.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "core/result.h"
#include "core/search_form.h"
#include "platform/json.h"

namespace torvane {

/// {"results": [], "meta": {}}: what a search without matches answers.
Json openfda_empty_result();

/// One call's answer object. A search without matches (404) is the empty result, not a failure;
/// no answer, an error status or a body that is not a JSON object is the Failure.
using OpenFdaCall = Result<Json>;

/// Sends GET base/path.json with api_key (when the context holds one), search (when non-empty),
/// then count (when non-empty) or limit and skip. Pauses REQUEST_PAUSE after an answered 2xx only.
/// Prints at most one bracketed line, never the API key.
OpenFdaCall openfda_query(Context& ctx, const std::string& path, const std::string& search = "",
                          const std::string& count = "", int limit = 10, int skip = 0);

/// The answer of a call, or the empty result when it failed.
Json answer_or_empty(const OpenFdaCall& call);

/// One line for each term whose `openfda_search_form` differs from it (or is empty), so a reader
/// knows what openFDA was asked.
void print_search_forms(Context& ctx, const std::vector<std::string>& terms);
/// (f1:"form" OR f2:"form") with the term's `openfda_search_form`; empty when that form is empty.
std::string _search_clause(const std::string& term, const std::vector<std::string>& fields);
/// The non-empty clauses of the terms joined by " OR "; empty when none is left. An empty
/// expression must not be sent: openFDA would answer it with every record.
std::string _build_search(const std::vector<std::string>& terms, const std::vector<std::string>& fields);
/// YYYY-MM-DD to YYYYMMDD (every "-" removed, nothing else checked).
std::string _iso_to_fda_date(const std::string& date);
/// The base expression narrowed to a window on a date field: "(base) AND field:[low TO high]",
/// low 19040101 without a start, high today (from the clock) without an end; base alone without
/// any window or when the base is empty.
std::string _apply_date_range(const std::string& base, const std::string& date_field,
                              const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                              Clock& clock);

// Shared readers of openFDA answers; every member of the wrong kind reads as absent.

/// meta.results.total, 0 when missing.
long long _answer_total(const Json& answer);
/// The `results` list, or an empty list.
Json _answer_results(const Json& answer);
/// Count buckets: at most `max_buckets` (all when negative), a missing or non-text term read as
/// "Unknown", a missing count as 0.
std::vector<TermCount> _term_buckets(const Json& answer, int max_buckets);
/// The buckets in a count answer, and whether the answer was as long as openFDA's default count
/// limit, so more terms may exist.
TermListSize _term_list_size(const Json& answer);
/// Every count bucket, its term as openFDA sent it (null when not a plain value).
std::vector<SeriousCount> _flag_buckets(const Json& answer);

}  // namespace torvane
