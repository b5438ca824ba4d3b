#pragma once
// The ClinicalTrials.gov registry module (also used by the trials report tool), the translational
// snapshot of one trial, and the agent's related-trials cross-reference.
//
// The registry module's own model settings ("llama3", 90 s) are where the trials tool starts
// before its availability check; the agent's cross-reference asks the run's own model.
#include <optional>
#include <string>
#include <vector>

#include "ai/ollama.h"
#include "core/context.h"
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

/// Outcome of one registry request: the decoded answer, or the failure's text.
struct SearchOutcome {
  bool ok = false;
  Json answer;
  std::string error;
};

/// One GET of the study search with the given query keys (20 s); pauses after success. No retry.
SearchOutcome ctgov_search(Context& ctx, const QueryParams& params);

/// Up to `limit` distinct raw studies for the phrases, in the order first found. Stops searching once
/// `limit` are collected; a failing phrase prints its line, contributes nothing and is added to
/// `failed_phrases` when given.
std::vector<Json> search_trials(Context& ctx, const std::vector<std::string>& terms, int limit,
                                std::vector<std::string>* failed_phrases = nullptr);

/// Most studies of one phrase looked at by a windowed search, and its page size.
inline constexpr int WINDOW_SCAN_LIMIT = 500;
inline constexpr int WINDOW_PAGE_SIZE = 50;

/// Bounds on a study's first-posted date (ISO text, compared as text); both absent: no window.
struct PostedWindow {
  std::optional<std::string> from;
  std::optional<std::string> to;
  bool active() const { return from.has_value() || to.has_value(); }
};

/// What a phrase search found, and whether the registry answered at all.
struct TrialSearch {
  std::vector<Json> studies;
  int requests_made = 0;
  int requests_failed = 0;
  std::string last_error;                   // of the last failed request
  std::vector<std::string> failed_phrases;  // each phrase with a failed request, once
  /// Requests were made and not one was answered: the registry could not be searched.
  bool failed() const { return requests_made > 0 && requests_failed == requests_made; }
};

/// search_trials with a window on the first-posted date: with an active window each phrase is
/// searched page by page (pageSize 50, pageToken), keeping only studies posted within it, until
/// the phrase's share is collected, a page is empty or has no next-page token, or 500 studies of
/// the phrase were looked at. Without a window it is search_trials.
TrialSearch search_trials_in_window(Context& ctx, const std::vector<std::string>& terms, int limit,
                                    const PostedWindow& window);

/// Up to `limit` raw studies of the same lead sponsor, other than `exclude_nct_id`.
std::vector<Json> other_trials_by_sponsor(Context& ctx, const std::string& sponsor_name,
                                          const std::string& exclude_nct_id, int limit);
/// Up to `limit` raw studies registered for the condition, other than `exclude_nct_id`.
std::vector<Json> related_by_condition(Context& ctx, const std::string& condition, const std::string& exclude_nct_id,
                                       int limit);

/// The trial record of one raw study: registry facts, linked neighbours and the snapshot.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason);
/// The same with the snapshot asked of `model` instead of the module's own settings.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason,
                  const OllamaSettings& model);

}  // namespace clinicaltrials_agent

/// The four-field snapshot of one research item read by the model from its abstract. With AI off,
/// or without abstract text, the unavailable snapshot and no request. A failing request gives the
/// unavailable snapshot with a reason naming the cause, and one printed line.
Json extract_translational_profile(Context& ctx, const OllamaSettings& settings, const std::string& title,
                                   const std::string& abstract, bool use_ollama,
                                   const std::optional<std::string>& skip_reason, const std::string& extra_hint);

/// Up to `limit` trial records for the molecule and context, every model request asking the run's
/// model with the run's time limit (ctx's settings). Never fails: anything unexpected
/// prints one line and gives an empty list. Every registry search that failed is added to
/// `failed_queries` when given (its phrase, or "cross-reference" when the whole step failed), so
/// that an empty list is not read as "none found".
Json enrich_related_trials(Context& ctx, const std::string& molecule, const std::string& context, bool use_ollama,
                           const std::optional<std::string>& skip_reason, int limit = 5,
                           std::vector<std::string>* failed_queries = nullptr);

}  // namespace torvane
