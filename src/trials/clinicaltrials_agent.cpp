/*
 * Searches ClinicalTrials.gov for a topic and turns the studies found into JSON records. The topic
 * first becomes a short list of phrases, from a local model when there is context to read and from
 * MeSH otherwise; each phrase is then sent to the registry and the answers are merged by NCT
 * identifier. A study is enriched with links to neighbouring trials and a model-written snapshot,
 * over which the registry's own facts are laid. Failed lookups are printed and passed over, so a
 * run goes on with what it has. The cross-reference at the end runs the whole chain for one
 * molecule.
 */
#include "trials/clinicaltrials_agent.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <set>
#include <string_view>

#include "ai/search_terms.h"
#include "core/fetch.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

namespace clinicaltrials_agent {

namespace {

// A nested member by path, or nullptr when any step is missing or not an object.
const Json* at_path(const Json& root, std::initializer_list<std::string_view> keys) {
  const Json* node = &root;
  for (auto key : keys) {
    node = member(*node, key);
    if (!node) return nullptr;
  }
  return node;
}

// A text member by path; anything that is not a string reads as empty.
std::string text_at(const Json& root, std::initializer_list<std::string_view> keys) {
  const Json* node = at_path(root, keys);
  return node && node->is_string() ? node->get<std::string>() : std::string();
}

// A list member by path; anything that is not a list reads as an empty list.
const Json& list_at(const Json& root, std::initializer_list<std::string_view> keys) {
  // Returned by reference, so the empty list must outlive the call. A list that is found is a
  // reference into root, which the caller has to keep alive while reading it.
  static const Json empty = Json::array();
  const Json* node = at_path(root, keys);
  return node && node->is_array() ? *node : empty;
}

// Used for the titles of linked trials; read_study prefers the official title for the record
// itself.
std::string brief_title_of(const Json& study) {
  std::string title = clean_text(text_at(study, {"protocolSection", "identificationModule", "briefTitle"}));
  return title.empty() ? "(untitled)" : title;
}

// The registry's words for a failed request: an error status reads "HTTP «status» ...".
std::string failure_text(const Failure& failure) {
  // ctgov_search has already applied this to the failures it returns, so its callers print the
  // text as it is. Applying it again would double the "HTTP " prefix.
  return failure.kind == FailureKind::http_status ? "HTTP " + failure.text : failure.text;
}

// The phrases after the topic: every candidate that differs from it once both are lower-cased.
std::vector<std::string> topic_then_others(const std::string& topic, const std::vector<std::string>& candidates) {
  // The topic goes first because callers shorten the list from its end and the searches fill their
  // limit in phrase order.
  std::vector<std::string> phrases{topic};
  const std::string lowered_topic = to_lower(topic);
  for (const auto& candidate : candidates) {
    if (to_lower(candidate) != lowered_topic) phrases.push_back(candidate);
  }
  return phrases;
}

// Shared by the sponsor and condition lookups. It reads a single page, so it can return fewer than
// the limit when many of the answers are left out. A failed request is printed and reads as no
// neighbours.
std::vector<Json> neighbours(Context& ctx, const char* key, const std::string& value, const std::string& exclude_nct_id,
                             int limit, const std::string& failure_prefix, const std::set<std::string>& also_exclude) {
  // An empty value would leave the search without its criterion.
  if (value.empty() || limit <= 0) return {};
  // Room for the trials left out, so that they do not crowd out the ones kept.
  const size_t wanted = static_cast<size_t>(limit) + 1 + also_exclude.size();
  // The extra one is for the trial itself: with a limit of 5 and 3 trials left out, 9 are asked
  // for, unless the page maximum is lower.
  const int page_size = static_cast<int>(std::min<size_t>(wanted, PAGE_SIZE_MAX));
  SearchOutcome outcome = ctgov_search(ctx, {{key, value}, {"pageSize", std::to_string(page_size)}});
  if (!outcome) {
    ctx.out.line(printable("  [" + failure_prefix + outcome.failure().text + "]"));
    return {};
  }
  std::vector<Json> kept;
  std::set<std::string> seen;
  for (const auto& study : list_member(*outcome, "studies")) {
    if (static_cast<int>(kept.size()) >= limit) break;
    std::string id = nct_id_of(study);
    // The insert comes last, so only a study that is kept marks its identifier as seen.
    if (id.empty() || id == exclude_nct_id || also_exclude.count(id) || !seen.insert(id).second) continue;
    kept.push_back(study);
  }
  return kept;
}

// The nct_id member is not just for display: ids_of reads it back to keep the same trial out of a
// second list.
Json linked_trials(const std::vector<Json>& studies) {
  Json links = Json::array();
  for (const auto& study : studies) {
    const std::string id = nct_id_of(study);
    links.push_back(Json{{"title", brief_title_of(study)}, {"url", study_url(id)}, {"nct_id", id}});
  }
  return links;
}

// One request of a phrase search; a failure is counted and printed.
std::optional<Json> phrase_request(Context& ctx, const std::string& phrase, const QueryParams& params,
                                   TrialSearch& search) {
  // Counts requests, not phrases: a phrase that reads three pages adds three here, while its name
  // goes into failed_phrases once.
  ++search.requests_made;
  SearchOutcome outcome = ctgov_search(ctx, params);
  if (outcome) return std::move(outcome).value();
  ++search.requests_failed;
  search.last_error = outcome.failure().text;
  // A windowed search may fail on a later page of a phrase already named.
  if (search.failed_phrases.empty() || search.failed_phrases.back() != phrase) search.failed_phrases.push_back(phrase);
  ctx.out.line(printable("  [Search for '" + phrase + "' failed, skipping: " + outcome.failure().text + "]"));
  return std::nullopt;
}

// nullopt means the total is unknown, which is not the same as a total of 0. A missing, fractional
// or negative count reads as unknown, and so does an unsigned one above 1,000,000,000.
std::optional<long long> total_count_of(const Json& answer) {
  const Json* total = member(answer, "totalCount");
  if (!total || !(total->is_number_integer() || total->is_number_unsigned())) return std::nullopt;
  if (total->is_number_integer() && total->get<long long>() < 0) return std::nullopt;
  if (total->is_number_unsigned() && total->get<unsigned long long>() > 1'000'000'000ull) return std::nullopt;
  return total->get<long long>();
}

// The first `wanted` studies with an NCT identifier of one answer page for the phrase.
std::vector<Json> phrase_first_page(Context& ctx, const std::string& phrase, int wanted, TrialSearch& search) {
  // The registry counts the whole search only when asked: the documents give the list as "N of M".
  auto answer = phrase_request(ctx, phrase,
                               {{"query.term", quote_phrase(phrase)},
                                {"countTotal", "true"},
                                {"pageSize", std::to_string(std::min(wanted, 50))}},
                               search);
  std::vector<Json> found;
  PhraseCount count;
  count.phrase = phrase;
  // The phrase gets its entry even when the request failed, so the caller can tell "failed" from
  // "nothing found".
  count.failed = !answer;
  if (answer) count.total = total_count_of(*answer);
  search.phrases.push_back(std::move(count));
  if (!answer) return found;
  int taken = 0;
  for (const auto& study : list_member(*answer, "studies")) {
    // Every study read counts towards the number wanted, also one without an identifier, so the
    // result can be shorter than asked. Repeats of an earlier phrase are left for search_trials to
    // drop.
    if (taken++ >= wanted) break;
    if (!nct_id_of(study).empty()) found.push_back(study);
  }
  return found;
}

// Dates are compared as text, which orders ISO dates correctly, and both bounds are inclusive. A
// month-only date sorts before the days of its month: "2024-03" is less than "2024-03-01" and
// falls outside a window starting that day. A study without a date fails a window that has a start
// but passes one that has only an end.
bool posted_within(const Json& study, const PostedWindow& window) {
  const Json* date = at_path(study, {"protocolSection", "statusModule", "studyFirstPostDateStruct", "date"});
  const bool present = date && date->is_string() && !date->get<std::string>().empty();
  const std::string posted = present ? date->get<std::string>() : "";
  if (window.from && (!present || posted < *window.from)) return false;
  if (window.to && present && posted > *window.to) return false;
  return true;
}

// Pages through the phrase's answers until `wanted` new studies are collected or the registry has
// no more; studies already collected (by an earlier phrase) are passed over, not counted.
void phrase_pages(Context& ctx, const std::string& phrase, int wanted, const PostedWindow& window,
                  std::set<std::string>& seen, TrialSearch& search) {
  // Every way out of the loop below is a break, so this entry is recorded at the end even for a
  // phrase that failed midway, with what it had counted so far.
  PhraseCount count;
  count.phrase = phrase;
  const bool windowed = window.active();
  int added = 0;
  std::string page_token;
  for (int pages = 0;; ++pages) {
    // Reaching the page cap means the previous page offered a further one, so more is set although
    // that page is not read.
    if (pages == PHRASE_PAGE_LIMIT) {
      count.more = true;
      break;
    }
    QueryParams params = {{"query.term", quote_phrase(phrase)}};
    // The registry counts the whole search only when asked, and says so on the first page alone.
    if (page_token.empty()) params.emplace_back("countTotal", "true");
    // Without a window, a page asks only for what is still needed. With one, studies are filtered
    // here after they arrive, so the number needed says little about how many must be read.
    const int page_size = windowed ? WINDOW_PAGE_SIZE : std::min(wanted - added, PAGE_SIZE_MAX);
    params.emplace_back("pageSize", std::to_string(page_size));
    if (!page_token.empty()) params.emplace_back("pageToken", page_token);
    auto answer = phrase_request(ctx, phrase, params, search);
    if (!answer) {
      count.failed = true;
      break;
    }
    // Later pages are not asked for the total, so reading it from them would wipe out the first
    // page's value.
    if (pages == 0) count.total = total_count_of(*answer);
    const Json studies = list_member(*answer, "studies");
    // Counts how far into the page the loop got. If 4 studies are still wanted and a page brings
    // 10 new ones, it stops with 4 read; 4 is less than 10, so the phrase is known to have more.
    size_t read = 0;
    for (const auto& study : studies) {
      if (added >= wanted || (windowed && count.looked_at >= WINDOW_SCAN_LIMIT)) break;
      ++read;
      // Counts each study examined, including repeats and those outside the window, so the scan
      // limit bounds the work even when hardly anything matches.
      ++count.looked_at;
      const std::string id = nct_id_of(study);
      // The window is tested before the insert, so seen and search.studies grow together and a
      // study turned away here is not marked as collected.
      if (id.empty() || (windowed && !posted_within(study, window)) || !seen.insert(id).second) continue;
      search.studies.push_back(study);
      ++added;
    }
    const Json* next = member(*answer, "nextPageToken");
    const std::string next_token = next && next->is_string() ? next->get<std::string>() : "";
    if (read < studies.size()) {
      count.more = true;
      break;
    }
    // This is the true end of the answers, so more stays false. The check has to come before the
    // next one, which would otherwise report more for a phrase that filled the limit on its last
    // page.
    if (studies.empty() || next_token.empty()) break;
    // A token that repeats would page forever.
    if (added >= wanted || (windowed && count.looked_at >= WINDOW_SCAN_LIMIT) || next_token == page_token) {
      count.more = true;
      break;
    }
    page_token = next_token;
  }
  search.phrases.push_back(std::move(count));
}

const Vocabulary& phase_labels() {
  static const Vocabulary table = {
      {"NA", "N/A (not a phased drug/biologic trial)"},
      {"EARLY_PHASE1", "Early Phase 1"},
      {"PHASE1", "Phase 1"},
      {"PHASE2", "Phase 2"},
      {"PHASE3", "Phase 3"},
      {"PHASE4", "Phase 4"},
  };
  return table;
}

const Vocabulary& status_labels() {
  static const Vocabulary table = {
      {"RECRUITING", "Recruiting"},
      {"NOT_YET_RECRUITING", "Not yet recruiting"},
      {"ACTIVE_NOT_RECRUITING", "Active, not recruiting"},
      {"COMPLETED", "Completed"},
      {"TERMINATED", "Terminated"},
      {"WITHDRAWN", "Withdrawn"},
      {"SUSPENDED", "Suspended"},
      {"UNKNOWN", "Unknown status"},
      // Further codes the registry sends.
      {"ENROLLING_BY_INVITATION", "Enrolling by invitation"},
      {"WITHHELD", "Withheld"},
      {"NO_LONGER_AVAILABLE", "No longer available"},
      {"AVAILABLE", "Available"},
      {"TEMPORARILY_NOT_AVAILABLE", "Temporarily not available"},
      {"APPROVED_FOR_MARKETING", "Approved for marketing"},
  };
  return table;
}

}  // namespace

std::string ctgov_url(const Context& ctx) { return ctx.bases.ctgov + CTGOV_PATH; }
std::string mesh_lookup_url(const Context& ctx) { return ctx.bases.mesh + MESH_LOOKUP_PATH; }
OllamaSettings ollama_settings(const Context& ctx) { return {ctx.ollama_url(), OLLAMA_MODEL, OLLAMA_TIMEOUT}; }

std::string phase_label(const std::string& code) { return label_of(phase_labels(), code); }
std::string status_label(const std::string& code) { return label_of(status_labels(), code); }

std::string study_url(const std::string& nct_id) { return std::string(STUDY_SITE) + "/study/" + nct_id; }

// Returns at most two labels, and none when the lookup fails, so the caller falls back to the
// topic. A label equal to the topic apart from case is returned alone. Otherwise the shortest are
// taken, as the least specialised: for "asthma", "Status Asthmaticus" (18) and "Asthma,
// Occupational" (20) win over "Asthma, Exercise-Induced" (24).
std::vector<std::string> lookup_mesh_terms(Context& ctx, const std::string& topic) {
  HttpRequest request;
  request.url = mesh_lookup_url(ctx);
  request.service = "MeSH";
  request.params = {{"label", topic}, {"match", "contains"}, {"limit", "10"}};
  request.connect_timeout_s = REQUEST_TIMEOUT;
  request.data_timeout_s = REQUEST_TIMEOUT;
  const Result<Json> answer = fetch_json(ctx, request);
  std::string error;
  if (!answer)
    error = failure_text(answer.failure());
  else if (!answer->is_array())
    error = "unexpected answer from the MeSH lookup (not a list)";
  if (!error.empty()) {
    ctx.out.line(printable("  [MeSH lookup skipped: " + error + "]"));
    return {};
  }

  std::vector<std::string> labels;
  for (const auto& entry : *answer) {
    // A blank label would turn into a search for everything.
    std::string label = string_member(entry, "label");
    if (!trim(label).empty()) labels.push_back(label);
  }
  const std::string lowered_topic = to_lower(topic);
  for (const auto& label : labels) {
    if (to_lower(label) == lowered_topic) return {label};
  }
  // The stable sort keeps the lookup's order among labels of equal length, so the same answer
  // gives the same phrases.
  std::stable_sort(labels.begin(), labels.end(),
                   [](const std::string& a, const std::string& b) { return length_cp(a) < length_cp(b); });
  if (labels.size() > 2) labels.resize(2);
  return labels;
}

std::vector<std::string> build_search_terms(Context& ctx, const std::string& topic, const std::string& context,
                                            bool use_ollama) {
  return build_search_terms(ctx, topic, context, use_ollama, ollama_settings(ctx));
}

// Context is used only when the model may be asked, and phrases drawn from it replace the MeSH
// lookup entirely. If the model gives none, the search goes on as if there were no context. On
// both paths the topic is the first phrase, so shortening the list drops the later candidates and
// not what the user typed.
std::vector<std::string> build_search_terms(Context& ctx, const std::string& topic, const std::string& context,
                                            bool use_ollama, const OllamaSettings& model) {
  ctx.out.line(printable("Expanding topic: '" + topic + "'"));
  const bool has_context = !trim(context).empty();
  if (has_context && use_ollama) {
    std::vector<std::string> expanded = expand_with_context(ctx, model, topic, context, MAX_SEARCH_TERMS);
    if (!expanded.empty()) {
      ctx.out.line(printable("  Context-derived search phrases: " + join(expanded, ", ")));
      std::vector<std::string> phrases = topic_then_others(topic, expanded);
      if (phrases.size() > static_cast<size_t>(MAX_SEARCH_TERMS)) phrases.resize(MAX_SEARCH_TERMS);
      ctx.out.line(printable("  Using: " + list_form(phrases)));
      return phrases;
    }
    ctx.out.line("  [Context didn't yield usable phrases -- falling back to MeSH/topic search.]");
  } else if (has_context) {
    ctx.out.line("  [Context provided but Ollama isn't available -- ignoring it, using topic/MeSH search instead.]");
  }

  std::vector<std::string> labels = lookup_mesh_terms(ctx, topic);
  std::vector<std::string> phrases = topic_then_others(topic, labels);
  // Tests the labels and not the phrases: an exact match such as "Asthma" for the topic "asthma"
  // is a match found, yet adds no second phrase.
  if (!labels.empty()) {
    ctx.out.line(printable("  MeSH matches found: " + join(labels, ", ")));
  } else {
    ctx.out.line("  No MeSH match found -- using your typed topic as-is.");
  }
  if (phrases.size() > static_cast<size_t>(MAX_SEARCH_TERMS)) phrases.resize(MAX_SEARCH_TERMS);
  ctx.out.line(printable("  Using up to " +
                         counted(static_cast<long long>(phrases.size()), "search phrase", "search phrases") +
                         ", each matched precisely and merged: " + list_form(phrases)));
  return phrases;
}

namespace {

// One registry page for the Sources section: the studies listed of the registry's count (sent on a
// first page asked with countTotal).
void note_registry_query(Context& ctx, const QueryParams& params, const Result<Json>& answer) {
  // Keeps only the search criteria: {"query.cond", "asthma"} with a pageSize gives "query.cond
  // asthma". Paging parameters say nothing about what was asked.
  std::string asked;
  for (const auto& [key, value] : params)
    if (key.rfind("query.", 0) == 0 || key.rfind("filter.", 0) == 0)
      asked += (asked.empty() ? "" : ", ") + key + " " + value;
  SourceQuery query =
      source_query("ClinicalTrials.gov", asked.empty() ? "studies" : "studies with " + asked, ctx.clock.local_now());
  // Built from the default bases and not from ctx.bases, so the recorded link does not follow a
  // base address set for this run.
  query.public_url = public_query_url(ServiceBases{}.ctgov, CTGOV_PATH, params);
  if (!answer) {
    query.failure = "ClinicalTrials.gov did not answer";
  } else {
    query.shown = static_cast<long long>(list_member(*answer, "studies").size());
    // A page that was not asked for the total leaves it unset.
    if (const Json* total = member(*answer, "totalCount"); total && total->is_number_integer())
      query.total = total->get<long long>();
  }
  note_source_query(ctx.source_log, std::move(query));
}

}  // namespace

// The single way to the registry for every search here, so the source log, the pause and the check
// of the answer's shape apply to all of them. A success returned from here has a "studies" member
// that is a list.
SearchOutcome ctgov_search(Context& ctx, const QueryParams& params) {
  HttpRequest request;
  request.url = ctgov_url(ctx);
  request.service = "ClinicalTrials.gov";
  request.params = params;
  request.connect_timeout_s = REQUEST_TIMEOUT;
  request.data_timeout_s = REQUEST_TIMEOUT;
  Result<Json> answer = fetch_json(ctx, request);
  // Logged before the outcome is examined, so a failed request appears among the sources too, and
  // before the failure is moved out of the answer below.
  note_registry_query(ctx, params, answer);
  // The registry asks clients to pace themselves; the pause follows every 2xx answer.
  if (answer || answer.failure().answered_ok()) ctx.sleeper.sleep(REQUEST_PAUSE);
  if (!answer) {
    // The kind and body of the failure are kept; only its text is rewritten for printing.
    Failure failure = std::move(answer.failure());
    failure.text = failure_text(failure);
    // The body is outside text: kept to one line for the printed failure.
    if (failure.kind == FailureKind::http_status)
      failure.text += " -- response: " + clean_text(take_cp(failure.body, 300));
    return failure;
  }
  // Every search answer carries its list, empty when nothing matched; without it the answer
  // cannot say "none found".
  const Json* studies = member(*answer, "studies");
  if (!studies || !studies->is_array()) {
    Failure failure;
    failure.kind = FailureKind::unexpected_answer;
    failure.text = "the answer holds no list of studies";
    failure.url = full_url(request);
    return failure;
  }
  return answer;
}

// Works through the phrases in order and stops asking once the list is full: with a limit of 5 and
// 3 studies from the first phrase, the second is asked for 2, and a third is not sent if those are
// new. Phrases that are not reached get no entry in the counts. A limit of zero or less sends no
// request at all.
std::vector<Json> search_trials(Context& ctx, const std::vector<std::string>& terms, int limit,
                                std::vector<std::string>* failed_phrases, std::vector<PhraseCount>* counts) {
  // One page per phrase: the cross-reference wants a handful of trials, not the registry's count.
  TrialSearch search;
  std::set<std::string> seen;
  for (const auto& phrase : terms) {
    if (static_cast<int>(search.studies.size()) >= limit) break;
    if (trim(phrase).empty()) continue;
    const int missing = limit - static_cast<int>(search.studies.size());
    for (const auto& study : phrase_first_page(ctx, phrase, missing, search)) {
      // A study found by two phrases keeps the place the first one gave it.
      if (seen.insert(nct_id_of(study)).second) search.studies.push_back(study);
    }
  }
  if (limit >= 0 && search.studies.size() > static_cast<size_t>(limit)) search.studies.resize(limit);
  // Both outputs are optional, and results are appended to what the caller's lists already hold.
  if (failed_phrases)
    failed_phrases->insert(failed_phrases->end(), search.failed_phrases.begin(), search.failed_phrases.end());
  if (counts) counts->insert(counts->end(), search.phrases.begin(), search.phrases.end());
  // A member of a local object is not moved implicitly on return; without the move the list would
  // be copied.
  return std::move(search.studies);
}

// Collects up to the limit in phrase order, with one seen set across all phrases. limit_reached
// tells the caller that the list may be incomplete because it is full: either a phrase was left
// unsearched or one that was searched had more to give. A list that fills exactly, with nothing
// left over, does not set it.
TrialSearch search_trials_in_window(Context& ctx, const std::vector<std::string>& terms, int limit,
                                    const PostedWindow& window) {
  TrialSearch search;
  std::set<std::string> seen;
  for (const auto& phrase : terms) {
    // An empty query.term would match the whole registry.
    if (trim(phrase).empty()) continue;
    // Checked after the blank test, so a blank phrase at the end of the list does not count as one
    // left unsearched.
    if (static_cast<int>(search.studies.size()) >= limit) {
      search.limit_reached = limit > 0;
      break;
    }
    // Passes on only the remaining room: with a limit of 20 and 12 collected, this phrase may add
    // 8.
    phrase_pages(ctx, phrase, limit - static_cast<int>(search.studies.size()), window, seen, search);
  }
  if (limit > 0 && static_cast<int>(search.studies.size()) >= limit) {
    for (const auto& phrase : search.phrases) search.limit_reached = search.limit_reached || phrase.more;
  }
  if (limit >= 0 && search.studies.size() > static_cast<size_t>(limit)) search.studies.resize(limit);
  return search;
}

std::vector<Json> other_trials_by_sponsor(Context& ctx, const std::string& sponsor_name,
                                          const std::string& exclude_nct_id, int limit,
                                          const std::set<std::string>& also_exclude) {
  return neighbours(ctx, "query.spons", sponsor_name, exclude_nct_id, limit,
                    "Other-trials-by-sponsor lookup failed: ", also_exclude);
}

std::vector<Json> related_by_condition(Context& ctx, const std::string& condition, const std::string& exclude_nct_id,
                                       int limit, const std::set<std::string>& also_exclude) {
  return neighbours(ctx, "query.cond", condition, exclude_nct_id, limit,
                    "Related-by-condition lookup failed: ", also_exclude);
}

// Takes the module's own model settings; enrich_related_trials passes those of the run instead.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason) {
  return enrich_trial(ctx, study, use_ollama, skip_reason, ollama_settings(ctx));
}

namespace {

// The registry facts of one study, read once for the record.
struct StudyFacts {
  // Title, start date and sponsor are filled with a fallback text when the registry has none. The
  // others stay empty, and the code that builds the record decides how to show that.
  std::string nct_id, title, status_code, start_date, sponsor, summary, primary_completion, last_update;
  std::vector<std::string> conditions, phases, interventions;
  // Stays null unless the registry gives an integer, so an unknown enrolment is not confused with
  // 0.
  Json enrollment = nullptr;
  Json people = Json::array();
};

// Does no requests and accepts a study with any part missing: without a protocolSection every fact
// takes its fallback or stays empty.
StudyFacts read_study(const Json& study) {
  static const Json no_protocol = Json::object();
  const Json* protocol_member = member(study, "protocolSection");
  const Json& protocol = protocol_member ? *protocol_member : no_protocol;
  StudyFacts facts;
  facts.nct_id = text_at(protocol, {"identificationModule", "nctId"});
  // The official title is preferred and the brief one is the second choice.
  facts.title = clean_text(text_at(protocol, {"identificationModule", "officialTitle"}));
  if (facts.title.empty()) facts.title = clean_text(text_at(protocol, {"identificationModule", "briefTitle"}));
  if (facts.title.empty()) facts.title = "(untitled)";
  facts.status_code = text_at(protocol, {"statusModule", "overallStatus"});
  facts.start_date = text_at(protocol, {"statusModule", "startDateStruct", "date"});
  if (trim(facts.start_date).empty()) facts.start_date = "Unknown";
  facts.primary_completion = clean_text(text_at(protocol, {"statusModule", "primaryCompletionDateStruct", "date"}));
  facts.last_update = clean_text(text_at(protocol, {"statusModule", "lastUpdatePostDateStruct", "date"}));
  facts.sponsor = text_at(protocol, {"sponsorCollaboratorsModule", "leadSponsor", "name"});
  if (trim(facts.sponsor).empty()) facts.sponsor = "Unknown sponsor";
  facts.summary = clean_text(text_at(protocol, {"descriptionModule", "briefSummary"}));
  for (const auto& condition : list_at(protocol, {"conditionsModule", "conditions"})) {
    if (condition.is_string() && !trim(condition.get<std::string>()).empty())
      facts.conditions.push_back(condition.get<std::string>());
  }
  for (const auto& phase : list_at(protocol, {"designModule", "phases"})) {
    if (phase.is_string() && !phase.get<std::string>().empty()) facts.phases.push_back(phase.get<std::string>());
  }
  if (const Json* count = at_path(protocol, {"designModule", "enrollmentInfo", "count"});
      count && (count->is_number_integer() || count->is_number_unsigned())) {
    facts.enrollment = *count;
  }
  for (const auto& intervention : list_at(protocol, {"armsInterventionsModule", "interventions"})) {
    if (!intervention.is_object()) continue;
    std::string name = trim(string_member(intervention, "name"));
    std::string type = trim(string_member(intervention, "type"));
    // A name of "Metformin" with the type "DRUG" gives "Metformin (DRUG)"; an entry with neither
    // gives "Unknown (UNKNOWN)".
    facts.interventions.push_back((name.empty() ? "Unknown" : name) + " (" + (type.empty() ? "UNKNOWN" : type) + ")");
  }
  for (const auto& official : list_at(protocol, {"contactsLocationsModule", "overallOfficials"})) {
    std::string name = clean_text(string_member(official, "name"));
    if (!name.empty()) facts.people.push_back(name);
  }
  // Keeps the list from ever being empty: trial_record takes its first element without checking.
  if (facts.people.empty()) facts.people.push_back("Not listed");
  return facts;
}

// A study may carry several codes: PHASE1 and PHASE2 give "Phase 1, Phase 2".
std::string phase_text_of(const StudyFacts& facts) {
  std::vector<std::string> names;
  for (const auto& code : facts.phases) names.push_back(phase_label(code));
  return names.empty() ? "Not specified" : join(names, ", ");
}

// A missing status reads "Unknown", while the registry's own UNKNOWN code has the label "Unknown
// status".
std::string status_text_of(const StudyFacts& facts) {
  return facts.status_code.empty() ? "Unknown" : status_label(facts.status_code);
}

// The snapshot's registry facts: the interventions as the asset when there are any (else the
// model's reading, marked as such), and the phase and status as the stage, always.
void set_registry_facts(Json& snapshot, const StudyFacts& facts, bool model_answered) {
  if (!facts.interventions.empty()) {
    snapshot["asset"] = join(facts.interventions, "; ") + REGISTRY_FACT_NOTE;
  } else if (model_answered) {
    // Appends to the text already there, so this function must run only once on a snapshot.
    snapshot["asset"] = string_member(snapshot, "asset") + MODEL_READ_NOTE;
  }
  // Replaces whatever stage the model gave, since the registry states phase and status itself.
  snapshot["stage"] = phase_text_of(facts) + " (" + status_text_of(facts) + ")" + REGISTRY_FACT_NOTE;
}

// Several members hold something other than their names suggest: org is the sponsor, fiscal_year
// the start date and contact_pi the first listed official. award_amount is always null for a
// trial. Code that reads these records has to know this.
Json trial_record(const StudyFacts& facts, Json other_projects, Json related_projects, Json snapshot) {
  Json record = Json::object();
  record["title"] = facts.title;
  record["contact_pi"] = facts.people.front();
  record["all_pis"] = facts.people;
  record["org"] = facts.sponsor;
  record["fiscal_year"] = facts.start_date;
  record["award_amount"] = nullptr;
  record["enrollment"] = facts.enrollment;
  record["abstract"] = facts.summary.empty() ? "No summary available." : facts.summary;
  record["url"] = study_url(facts.nct_id);
  record["other_pi_projects"] = std::move(other_projects);
  record["related_projects"] = std::move(related_projects);
  record["profile"] = std::move(snapshot);
  record["phase"] = phase_text_of(facts) + " \u00b7 " + status_text_of(facts);
  // Later members: records saved before them read as absent.
  record["nct_id"] = facts.nct_id;
  record["phase_label"] = phase_text_of(facts);
  record["status_label"] = status_text_of(facts);
  record["conditions"] = facts.conditions;
  // Missing dates are stored as null and not as an empty text, so a reader can test for them.
  record["primary_completion"] = facts.primary_completion.empty() ? Json(nullptr) : Json(facts.primary_completion);
  record["last_update_posted"] = facts.last_update.empty() ? Json(nullptr) : Json(facts.last_update);
  return record;
}

// Collects the identifiers written by linked_trials; links without one are left out.
std::set<std::string> ids_of(const Json& links) {
  std::set<std::string> ids;
  for (const auto& link : links) {
    std::string id = string_member(link, "nct_id");
    if (!id.empty()) ids.insert(id);
  }
  return ids;
}

}  // namespace

// An empty result means the study has no usable identifier, and the searches drop such studies on
// that sign.
std::string nct_id_of(const Json& study) {
  return text_at(study, {"protocolSection", "identificationModule", "nctId"});
}

// Builds the full record in a fixed order: the registry facts, the sponsor's other trials, trials
// on the same condition, then the model's snapshot. The sponsor lookup has to come before the
// condition lookup, which leaves out what it found. An exception in either lookup leaves that list
// empty and the record is still made.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason,
                  const OllamaSettings& model, const std::set<std::string>& listed) {
  const StudyFacts facts = read_study(study);

  Json other_projects = Json::array();
  try {
    other_projects = linked_trials(other_trials_by_sponsor(ctx, facts.sponsor, facts.nct_id, OTHER_TRIALS_LIMIT));
  } catch (const std::exception& error) {
    ctx.out.line(printable(std::string("  [Skipping other-trials-by-sponsor lookup: ") + exception_text(error) + "]"));
  }
  Json related_projects = Json::array();
  // Only the first registered condition is searched; the rest reach the model through the hint.
  if (!facts.conditions.empty()) {
    try {
      // Neither a trial of the same list nor one already linked as the sponsor's is news here.
      std::set<std::string> left_out = listed;
      for (const auto& id : ids_of(other_projects)) left_out.insert(id);
      related_projects = linked_trials(
          related_by_condition(ctx, facts.conditions.front(), facts.nct_id, RELATED_TRIALS_LIMIT, left_out));
    } catch (const std::exception& error) {
      ctx.out.line(printable(std::string("  [Skipping related-by-condition lookup: ") + exception_text(error) + "]"));
    }
  }

  ctx.out.line(printable("  analyzing with local model: " + take_cp(facts.title, 60) + "..."));
  const std::string hint =
      "Registered condition(s): " + (facts.conditions.empty() ? std::string("unknown") : join(facts.conditions, ", "));
  // Without a registered summary there is nothing for the model to read: the placeholder text
  // stays in the record but is not sent.
  Json snapshot = extract_translational_profile(ctx, model, facts.title, facts.summary, use_ollama, skip_reason, hint);
  // A failed model call comes back as an ordinary profile without a flag, so the start of its
  // asset text is the only sign of it. This prefix has to match the wording default_profile uses,
  // or a failure would be marked as the model's reading. It must also be tested before
  // set_registry_facts rewrites the asset.
  const bool model_answered =
      use_ollama && !trim(facts.summary).empty() && string_member(snapshot, "asset").rfind("Not available (", 0) != 0;
  set_registry_facts(snapshot, facts, model_answered);
  return trial_record(facts, std::move(other_projects), std::move(related_projects), std::move(snapshot));
}

// The record without any request: link lists stay empty and the reason fills the snapshot. Passing
// false keeps the default asset text from being marked as read by the model; registered
// interventions and the stage are still filled in.
Json registry_trial(const Json& study, const std::string& reason) {
  const StudyFacts facts = read_study(study);
  Json snapshot = default_profile(reason);
  set_registry_facts(snapshot, facts, false);
  return trial_record(facts, Json::array(), Json::array(), std::move(snapshot));
}

}  // namespace clinicaltrials_agent

namespace {

// The four keys asked for here are the ones named in SNAPSHOT_SCHEMA and in the loop that reads
// the answer, so a change to one has to be made in all three.
std::string snapshot_prompt(const std::string& title, const std::string& hint, const std::string& abstract) {
  return "You are a biomedical research analyst. Based ONLY on the title and\n"
         "abstract below, answer concisely. If something is not stated or cannot be\n"
         "reasonably inferred, write \"Not specified in abstract.\"\n"
         "\n"
         "Title: " +
         title +
         "\n"
         "Context: " +
         hint +
         "\n"
         "Abstract: " +
         abstract +
         "\n"
         "\n"
         "Respond with ONLY valid JSON, no commentary, in exactly this shape:\n"
         "{\n"
         "  \"asset\": \"the specific drug/compound/biologic/device/intervention studied, or 'Not specified'\",\n"
         "  \"moa\": \"the mechanism of action / biological pathway targeted, or 'Not specified'\",\n"
         "  \"stage\": \"one short phrase, e.g. preclinical, IND-enabling, Phase 1, Phase 2, Phase 3, "
         "translational/discovery, or 'Not specified'\",\n"
         "  \"therapeutic_potential\": \"2-3 plain-English sentences on the potential for this work to lead to a "
         "therapy, and for whom\"\n"
         "}";
}

// Gives the sentence that is both printed and stored in the default profile, so it is worded for
// the user and suggests a remedy where there is one.
std::string snapshot_failure_reason(const Failure& failure, const OllamaSettings& settings) {
  switch (failure.kind) {
    case FailureKind::timed_out:
      // A connection that times out is still a failure to connect, not a slow model.
      if (!contains_ignore_case(failure.text, "connect")) {
        return "Ollama request to model '" + settings.model + "' timed out after " + std::to_string(settings.timeout) +
               "s -- try a smaller/faster model";
      }
      // A text such as "Connection timed out" contains "connect" when case is ignored, so it lands
      // in the next case and advises starting the server, not changing the model.
      [[fallthrough]];
    case FailureKind::could_not_connect: return "could not connect to Ollama -- make sure 'ollama serve' is running";
    case FailureKind::http_status:
      // The server's own message is preferred, cut to 200 code points; the failure text stands in
      // when the body is empty.
      return "Ollama returned an error for model '" + settings.model + "' -- " +
             (failure.body.empty() ? failure.text : take_cp(failure.body, 200));
    // Answered with 2xx: only the envelope or the answer inside it could not be read as a JSON object.
    case FailureKind::not_json:
    case FailureKind::unexpected_answer:
      return "model '" + settings.model + "' didn't reply with valid JSON -- try a different OLLAMA_MODEL";
    default: return "unexpected error -- " + failure.text;
  }
}

}  // namespace

// Gives a usable profile in every case handled here; when the model is not asked or fails, it is
// the default one carrying the reason. A disabled model is tested before a missing abstract, so
// the caller's skip reason is the one shown when both apply.
Json extract_translational_profile(Context& ctx, const OllamaSettings& settings, const std::string& title,
                                   const std::string& abstract, bool use_ollama,
                                   const std::optional<std::string>& skip_reason, const std::string& extra_hint) {
  if (!use_ollama) return default_profile(skip_reason && !skip_reason->empty() ? *skip_reason : "Ollama disabled");
  if (trim(abstract).empty()) return default_profile("no abstract text available");

  std::string reason;
  try {
    static const Json SNAPSHOT_SCHEMA = object_schema({{"asset", nullable_text_schema()},
                                                       {"moa", nullable_text_schema()},
                                                       {"stage", nullable_text_schema()},
                                                       {"therapeutic_potential", nullable_text_schema()}});
    JsonGeneration generation = ollama_generate_json(
        ctx, settings, snapshot_prompt(title, extra_hint.empty() ? "Unknown" : extra_hint, abstract),
        {"Trial snapshot", &SNAPSHOT_SCHEMA});
    if (generation) {
      Json snapshot = Json::object();
      // All four members are always set, whatever the model left out: a missing or null value
      // becomes "Not specified", and other values are turned into text.
      for (const char* key : {"asset", "moa", "stage", "therapeutic_potential"}) {
        const Json* value = member(*generation, key);
        snapshot[key] = value && !value->is_null() ? text_of(*value) : std::string("Not specified");
      }
      return snapshot;
    }
    reason = snapshot_failure_reason(generation.failure(), settings);
  } catch (const std::exception& error) {
    reason = std::string("unexpected error -- ") + exception_text(error);
  }
  ctx.out.line(printable("  [Ollama translational-snapshot skipped: " + reason + "]"));
  return default_profile(reason);
}

// Runs the whole search for one molecule without letting an exception reach the caller. A failure
// that escapes the inner handling drops the trials and adds "cross-reference" to the failed
// queries, which tells it apart from a search that found nothing.
RelatedTrials enrich_related_trials(Context& ctx, const std::string& molecule, const std::string& context,
                                    bool use_ollama, const std::optional<std::string>& skip_reason, int limit,
                                    bool read_summaries) {
  RelatedTrials related;
  related.searched = true;
  // Set up before the search, so the totals are present, perhaps as an empty list, even when it
  // fails. The reference stays valid because the optional is not assigned again.
  auto& totals = related.registry_totals.emplace();
  try {
    // The run's model and time limit (after its availability check), not the module's own: the
    // fixed name may not be installed, and a run asks one model throughout.
    const OllamaSettings model = run_ollama_settings(ctx);
    // The phrases may still come from the model when read_summaries is false; that flag only stops
    // the snapshots below.
    std::vector<std::string> phrases =
        clinicaltrials_agent::build_search_terms(ctx, molecule, context, use_ollama, model);
    ctx.out.line(printable("[ClinicalTrials.gov cross-reference] Searching for: " + list_form(phrases)));
    std::vector<clinicaltrials_agent::PhraseCount> counts;
    std::vector<Json> studies =
        clinicaltrials_agent::search_trials(ctx, phrases, limit, &related.failed_queries, &counts);
    // A failed phrase has no total of its own: its failure is recorded instead.
    for (const auto& count : counts)
      if (!count.failed) totals.push_back({count.phrase, count.total});
    // Has to hold every identifier before the first trial is enriched. Filled as the loop goes, it
    // would let an early trial link to a later one of the same list as related.
    std::set<std::string> listed;
    for (const auto& study : studies) listed.insert(clinicaltrials_agent::nct_id_of(study));
    for (const auto& study : studies) {
      related.trials.push_back(clinicaltrials_agent::enrich_trial(
          ctx, study, use_ollama && read_summaries,
          read_summaries ? skip_reason : std::optional<std::string>(SUMMARIES_NOT_SHOWN), model, listed));
    }
    ctx.out.line(printable(
        "  " + counted(static_cast<long long>(related.trials.size()), "related trial", "related trials") + " found"));
    return related;
  } catch (const std::exception& error) {
    ctx.out.line(
        printable(std::string("[ClinicalTrials.gov cross-reference] Failed, skipping: ") + exception_text(error)));
  } catch (...) {
    ctx.out.line("[ClinicalTrials.gov cross-reference] Failed, skipping: unknown error");
  }
  // Both handlers lead here. Records made before the failure are dropped, so a partial list is not
  // taken for the full one.
  related.trials.clear();
  related.failed_queries.push_back("cross-reference");
  return related;
}

}  // namespace torvane
