#pragma once
// The ClinicalTrials.gov registry module (also used by the trials report tool), the translational
// snapshot of one trial, and the agent's related-trials cross-reference.
//
// The registry module keeps its own model settings: it always asks for "llama3" with a 90-second
// limit, whatever model the run resolved.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "ai/ollama.h"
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
std::vector<std::string> build_search_terms(Context& ctx, const std::string& topic, const std::string& context,
                                            bool use_ollama);

/// Outcome of one registry request: the decoded answer, or the failure's text.
struct SearchOutcome {
  bool ok = false;
  Json answer;
  std::string error;
};

/// One GET of the study search with the given query keys (20 s); pauses after success. No retry.
SearchOutcome ctgov_search(Context& ctx, const QueryParams& params);

/// Up to `limit` distinct raw studies for the phrases, in the order first found. Stops searching once
/// `limit` are collected; a failing phrase prints its line and contributes nothing.
std::vector<Json> search_trials(Context& ctx, const std::vector<std::string>& terms, int limit);

/// Up to `limit` raw studies of the same lead sponsor, other than `exclude_nct_id`.
std::vector<Json> other_trials_by_sponsor(Context& ctx, const std::string& sponsor_name,
                                          const std::string& exclude_nct_id, int limit);
/// Up to `limit` raw studies registered for the condition, other than `exclude_nct_id`.
std::vector<Json> related_by_condition(Context& ctx, const std::string& condition, const std::string& exclude_nct_id,
                                       int limit);

/// The trial record of one raw study: registry facts, linked neighbours and the snapshot.
Json enrich_trial(Context& ctx, const Json& study, bool use_ollama, const std::optional<std::string>& skip_reason);

}  // namespace clinicaltrials_agent

/// The four-field snapshot of one research item read by the model from its abstract. With AI off,
/// or without abstract text, the unavailable snapshot and no request. A failing request gives the
/// unavailable snapshot with a reason naming the cause, and one printed line.
Json extract_translational_profile(Context& ctx, const OllamaSettings& settings, const std::string& title,
                                   const std::string& abstract, bool use_ollama,
                                   const std::optional<std::string>& skip_reason, const std::string& extra_hint);

/// Up to `limit` trial records for the molecule and context. Never fails: anything unexpected
/// prints one line and gives an empty list.
Json enrich_related_trials(Context& ctx, const std::string& molecule, const std::string& context, bool use_ollama,
                           const std::optional<std::string>& skip_reason, int limit = 5);

}  // namespace torvane
