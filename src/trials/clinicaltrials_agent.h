#pragma once
// The ClinicalTrials.gov registry module (also used by the trials report tool), the translational
// snapshot of one trial, and the agent's related-trials cross-reference.
//
// The registry module's own model settings ("llama3", 90 s) remain for callers without a run of
// their own; the agent's cross-reference and the trials tool ask the model their run resolved.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/ollama.h"
#include "core/context.h"
#include "core/profile.h"
#include "core/result.h"
#include "platform/http.h"
#include "platform/json.h"

namespace torvane {

namespace clinicaltrials_agent {

inline constexpr const char* CTGOV_PATH = "/api/v2/studies";
inline constexpr const char* MESH_LOOKUP_PATH = "/mesh/lookup/term";
/// Study pages always link to the public site, whatever API host a run uses.
inline constexpr const char* STUDY_SITE = "https://clinicaltrials.gov";
inline constexpr const char* OLLAMA_MODEL = "llama3";
inline constexpr int OLLAMA_TIMEOUT = 90;
inline constexpr int MAX_SEARCH_TERMS = 3;
inline constexpr int OTHER_TRIALS_LIMIT = 5;
inline constexpr int RELATED_TRIALS_LIMIT = 5;
/// Seconds for every registry and MeSH request.
inline constexpr double REQUEST_TIMEOUT = 20;
/// Seconds of pause after every successful registry request.
inline constexpr double REQUEST_PAUSE = 0.34;
inline constexpr const char* REGISTRY_FACT_NOTE = " [from ClinicalTrials.gov registry -- factual, not AI-inferred]";
/// Marks a snapshot asset the model read from the summary because the registry lists no
/// intervention: it may name a genotype or a programme rather than a product.
inline constexpr const char* MODEL_READ_NOTE =
    " [read by the local AI model from the summary -- the registry lists no intervention]";

/// The study search address (ctx's registry base + the fixed path).
std::string ctgov_url(const Context& ctx);
/// The MeSH label lookup address.
std::string mesh_lookup_url(const Context& ctx);
/// The module's own model settings: the run's endpoint, "llama3", 90 s.
OllamaSettings ollama_settings(const Context& ctx);

/// Label of a registry phase code, or the code itself when unknown.
std::string phase_label(const std::string& code);
/// Label of a registry overall-status code, or the code itself when unknown.
std::string status_label(const std::string& code);

/// The public study page of an NCT identifier.
std::string study_url(const std::string& nct_id);

/// Zero to two MeSH labels: the exact (case-blind) match alone, else the two shortest.
/// Any failure prints one bracketed line and gives nothing.
std::vector<std::string> lookup_mesh_terms(Context& ctx, const std::string& topic);

/// One to three registry search phrases; the topic always first. Prints its progress lines.
/// `model` replaces the module's own model settings (a caller whose check fell back to another
/// installed model).
std::vector<std::string> build_search_terms(Context& ctx, const std::string& topic, const std::string& context,
                                            bool use_ollama);
std::vector<std::string> build_search_terms(Context& ctx, const std::string& topic, const std::string& context,
                                            bool use_ollama, const OllamaSettings& model);

/// Outcome of one registry request: the decoded answer (an object holding its list of studies), or
/// the failure, whose text is what a printed line says of it.
using SearchOutcome = Result<Json>;

/// One GET of the study search with the given query keys (20 s); pauses after success. No retry.
SearchOutcome ctgov_search(Context& ctx, const QueryParams& params);

/// Up to `limit` distinct raw studies for the phrases, in the order first found. Stops searching once
/// `limit` are collected; a failing phrase prints its line, contributes nothing and is added to
/// `failed_phrases` when given. Each phrase asked is added to `counts` when given, with the
/// registry's total for it.
struct PhraseCount;
std::vector<Json> search_trials(Context& ctx, const std::vector<std::string>& terms, int limit,
                                std::vector<std::string>* failed_phrases = nullptr,
                                std::vector<PhraseCount>* counts = nullptr);

/// Most studies of one phrase looked at by a windowed search, and its page size.
inline constexpr int WINDOW_SCAN_LIMIT = 500;
inline constexpr int WINDOW_PAGE_SIZE = 50;
/// Largest page asked for without a window (the registry allows up to 1000; smaller answers keep
/// each body well under the answer-size limit).
inline constexpr int PAGE_SIZE_MAX = 100;
/// Most pages of one phrase, whatever the registry's tokens say.
inline constexpr int PHRASE_PAGE_LIMIT = 100;

/// Bounds on a study's first-posted date (ISO text, compared as text); both absent: no window.
struct PostedWindow {
  std::optional<std::string> from;
  std::optional<std::string> to;
  bool active() const { return from.has_value() || to.has_value(); }
};

/// What the registry said of one phrase's search.
struct PhraseCount {
  std::string phrase;
  /// The registry's `totalCount` for the phrase (sent with the first page only).
  std::optional<long long> total;
  /// Studies on the pages read (duplicates, and studies outside a window, included).
  int looked_at = 0;
  /// The reading stopped while the registry still offered studies (on the page or by its token).
  bool more = false;
  bool failed = false;
};

/// What a phrase search found, and whether the registry answered at all.
struct TrialSearch {
  std::vector<Json> studies;
  /// Each phrase searched, in order (phrases left unsearched once the limit was reached are absent).
  std::vector<PhraseCount> phrases;
  /// The limit stopped the search while the registry still offered studies.
  bool limit_reached = false;
  int requests_made = 0;
  int requests_failed = 0;
  std::string last_error;                   // of the last failed request
  std::vector<std::string> failed_phrases;  // each phrase with a failed request, once
  /// Requests were made and not one was answered: the registry could not be searched.
  bool failed() const { return requests_made > 0 && requests_failed == requests_made; }
};

/// Every page of each phrase (countTotal=true on the first, then pageToken) until the limit is
/// collected, a page is empty or has no next-page token, or 100 pages were read; the pages are
/// min(missing, 100) studies. A study another phrase found is not counted twice. With an active
/// window the pages are 50 studies, only studies first posted within it are kept, and a phrase
/// stops after 500 studies looked at.
TrialSearch search_trials_in_window(Context& ctx, const std::vector<std::string>& terms, int limit,
                                    const PostedWindow& window);

/// Up to `limit` raw studies of the same lead sponsor, other than `exclude_nct_id` (and those in
/// `also_exclude`), each once.
std::vector<Json> other_trials_by_sponsor(Context& ctx, const std::string& sponsor_name,
                                          const std::string& exclude_nct_id, int limit,
                                          const std::set<std::string>& also_exclude = {});
/// Up to `limit` raw studies registered for the condition, other than `exclude_nct_id` (and those
/// in `also_exclude`), each once.
std::vector<Json> related_by_condition(Context& ctx, const std::string& condition, const std::string& exclude_nct_id,
                                       int limit, const std::set<std::string>& also_exclude = {});

/// The trial record of one raw study: registry facts, linked neighbours and the snapshot.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason);
/// The same with the snapshot asked of `model` instead of the module's own settings. Trials in
/// `listed` (the other trials of the same list) are left out of the related trials, and so are
/// the sponsor's other trials already linked.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason,
                  const OllamaSettings& model, const std::set<std::string>& listed = {});
/// The trial record of one raw study from its registry facts alone: no request, no neighbours,
/// the unavailable snapshot with `reason` (registry asset and stage filled as enrich_trial does).
Json registry_trial(const Json& study, const std::string& reason);
/// The NCT identifier of a raw study ("" when it has none).
std::string nct_id_of(const Json& study);

}  // namespace clinicaltrials_agent

/// The four-field snapshot of one research item read by the model from its abstract. With AI off,
/// or without abstract text, the unavailable snapshot and no request. A failing request gives the
/// unavailable snapshot with a reason naming the cause, and one printed line.
Json extract_translational_profile(Context& ctx, const OllamaSettings& settings, const std::string& title,
                                   const std::string& abstract, bool use_ollama,
                                   const std::optional<std::string>& skip_reason, const std::string& extra_hint);

/// Up to `limit` trial records for the molecule and context, every model request asking the run's
/// model with the run's time limit (ctx's settings), recorded as searched. Never fails: anything
/// unexpected prints one line and gives no trials. Every registry search that failed is among the
/// record's failed queries (its phrase, or "cross-reference" when the whole step failed), so that an
/// empty list is not read as "none found"; each phrase answered has the registry's own total for it.
/// Without `read_summaries` the model still widens the search but reads no trial's summary: each
/// snapshot says why instead.
RelatedTrials enrich_related_trials(Context& ctx, const std::string& molecule, const std::string& context,
                                    bool use_ollama, const std::optional<std::string>& skip_reason, int limit = 5,
                                    bool read_summaries = true);
/// Why a run's trial snapshots were not asked for: the report it writes shows none.
inline constexpr const char* SUMMARIES_NOT_SHOWN = "not read: the report this run wrote shows no trial summaries";

}  // namespace torvane
