#include "documents/lookup_scope.h"

namespace torvane {

namespace {

const char* const HUMAN_ONLY_BOTH = "orphan designations and registry trials are looked up for human drugs only";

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

std::string count_or_scope(std::size_t count, const LookupStatus& status) {
  if (count > 0 || status.answered()) return std::to_string(count);
  return status.state == LookupStatus::State::failed ? "Unknown (lookup failed)" : "Not searched";
}

std::string not_assessed_signal(const LookupStatus& orphan, const LookupStatus& trials) {
  if (orphan.answered() && trials.answered()) return "";
  if (orphan.state == LookupStatus::State::not_applicable && trials.state == LookupStatus::State::not_applicable)
    return std::string("Not assessed -- ") + HUMAN_ONLY_BOTH + ".";
  std::string reasons;
  for (const LookupStatus* status : {&orphan, &trials}) {
    if (status->answered()) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += status->reason;
  }
  return "Not assessed -- " + reasons + ".";
}

}  // namespace torvane
