#include "documents/lookup_scope.h"

#include "core/vocab.h"

namespace torvane {

namespace {

const char* const HUMAN_ONLY_ORPHAN = "orphan designations are looked up for human drugs only";
const char* const HUMAN_ONLY_TRIALS = "registry trials are looked up for human drugs only";
const char* const HUMAN_ONLY_BOTH = "orphan designations and registry trials are looked up for human drugs only";

bool flag(const Json& object, std::string_view key, bool fallback) {
  const Json* value = member(object, key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

std::string LookupScope::sentence() const {
  switch (state) {
    case LookupState::searched: return "";
    case LookupState::not_searched: return "Not searched: " + reason + ".";
    case LookupState::failed: return capitalised(reason) + ".";
  }
  return "";
}

LookupScope orphan_lookup_scope(const Json& profile) {
  const Json record = object_member(profile, "orphan_drug");
  if (is_animal(profile) || !flag(record, "live_lookup_available", true))
    return {LookupState::not_searched, HUMAN_ONLY_ORPHAN};
  if (!string_items(record, "failed_queries").empty())
    return {LookupState::failed,
            "the MyChem.info orphan-drug lookup failed in this run, so whether an orphan designation exists is "
            "unknown"};
  return {};
}

LookupScope trials_lookup_scope(const Json& profile) {
  if (is_animal(profile)) return {LookupState::not_searched, HUMAN_ONLY_TRIALS};
  const Json lookup = object_member(profile, "related_trials_lookup");
  if (!flag(lookup, "searched", true))
    return {LookupState::not_searched,
            "the ClinicalTrials.gov cross-reference was switched off for this run (--no-related-trials)"};
  if (!string_items(lookup, "failed_queries").empty())
    return {LookupState::failed,
            "the ClinicalTrials.gov lookup failed in this run, so whether related trials exist is unknown"};
  return {};
}

std::string count_or_scope(std::size_t count, const LookupScope& scope) {
  if (count > 0 || scope.answered()) return std::to_string(count);
  return scope.state == LookupState::not_searched ? "Not searched" : "Unknown (lookup failed)";
}

std::string not_assessed_signal(const LookupScope& orphan, const LookupScope& trials) {
  if (orphan.answered() && trials.answered()) return "";
  if (orphan.reason == HUMAN_ONLY_ORPHAN && trials.reason == HUMAN_ONLY_TRIALS)
    return std::string("Not assessed -- ") + HUMAN_ONLY_BOTH + ".";
  std::string reasons;
  for (const LookupScope* scope : {&orphan, &trials}) {
    if (scope->answered()) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += scope->reason;
  }
  return "Not assessed -- " + reasons + ".";
}

}  // namespace torvane
