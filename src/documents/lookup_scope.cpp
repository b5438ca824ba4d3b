/*
 * Turns the outcome of a source lookup into the words a report prints. openfda_lookup_status and
 * nadac_lookup_status derive a status from the failed calls recorded in the profile, and the
 * remaining functions phrase a status or combine two of them. Nothing here makes a call or keeps
 * state, so the same profile always gives the same wording.
 */
#include "documents/lookup_scope.h"

#include "documents/figures.h"

namespace torvane {

namespace {

const char* const HUMAN_ONLY_BOTH = "orphan designations and registry trials are looked up for human drugs only";

// Changes only an ASCII a to z in first place; an empty text, a digit or a non-ASCII letter comes
// back as it was.
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

std::string lookup_sentence(const LookupStatus& status) {
  switch (status.state) {
    case LookupStatus::State::searched: return "";
    case LookupStatus::State::not_searched:
    case LookupStatus::State::not_applicable: return "Not searched: " + status.reason + ".";
    case LookupStatus::State::failed: return capitalised(status.reason) + ".";
  }
  return "";
}

std::string count_or_scope(std::size_t count, const LookupStatus& status, const std::string& service) {
  // A count above zero is printed even if the lookup failed, since what was found still stands.
  // Zero is printed only when the source answered.
  if (count > 0 || status.answered()) return grouped(static_cast<long long>(count));
  if (status.state != LookupStatus::State::failed) return "Not searched";
  return service.empty() ? "Not known: the lookup failed" : not_known(service);
}

std::string not_known(const std::string& service) { return "Not known: " + service + " did not answer"; }

LookupStatus openfda_lookup_status(const Profile& profile, const std::string& endpoint) {
  // Points at the failed-call list of the record that fits the profile's kind, and stays null when
  // that record is absent.
  const std::optional<std::vector<std::string>>* failed = nullptr;
  if (profile.is_animal() && profile.animal_veterinary)
    failed = &profile.animal_veterinary->failed_queries;
  else if (!profile.is_animal() && profile.openfda)
    failed = &profile.openfda->failed_queries;
  // Checks the pointer, then the optional, before walking the list. The endpoint is matched as a
  // substring of the recorded call, so one failed call containing "label" is enough to mark the
  // label endpoint failed.
  if (failed && *failed)
    for (const std::string& call : **failed)
      if (call.find(endpoint) != std::string::npos) return {LookupStatus::State::failed, "openFDA did not answer"};
  return {};
}

LookupStatus nadac_lookup_status(const Profile& profile) {
  const auto& failed = profile.cms_reimbursement.failed_queries;
  if (failed && !failed->empty()) return {LookupStatus::State::failed, "Medicaid NADAC did not answer"};
  return {};
}

std::string not_assessed_signal(const LookupStatus& orphan, const LookupStatus& trials) {
  if (orphan.answered() && trials.answered()) return "";
  if (orphan.state == LookupStatus::State::not_applicable && trials.state == LookupStatus::State::not_applicable)
    return std::string("Not assessed -- ") + HUMAN_ONLY_BOTH + ".";
  std::string reasons;
  // Joins the reasons of the unanswered lookups only: reasons A and B give "Not assessed -- A;
  // B.", while an answered first lookup leaves just "B".
  for (const LookupStatus* status : {&orphan, &trials}) {
    if (status->answered()) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += status->reason;
  }
  return "Not assessed -- " + reasons + ".";
}

}  // namespace torvane
