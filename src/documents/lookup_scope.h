#pragma once
// Whether the source behind a report statement was searched in this run and answered. A zero or an
// empty list means "none found" only then: a source that was not searched, or whose lookup failed,
// says so instead, in one plain sentence naming the reason.
#include <cstddef>
#include <string>

#include "platform/json.h"

namespace torvane {

enum class LookupState { searched, not_searched, failed };

struct LookupScope {
  LookupState state = LookupState::searched;
  /// Why, as a clause that completes "Not searched: …" or starts a sentence about the failure
  /// ("" when searched).
  std::string reason;

  bool answered() const { return state == LookupState::searched; }
  /// "Not searched: «reason»." or "«Reason»." for a failed lookup; "" when searched.
  std::string sentence() const;
};

/// The orphan-designation lookup (MyChem.info): looked up for human assets only; failed when the
/// orphan record lists a failed query.
LookupScope orphan_lookup_scope(const Json& profile);
/// The registry cross-reference: looked up for human assets when not switched off; failed when the
/// profile's trial-lookup record lists a failed search (the trials found may then be incomplete).
LookupScope trials_lookup_scope(const Json& profile);

/// The count in decimal; "Not searched" or "Unknown (lookup failed)" in place of a zero that is
/// no finding.
std::string count_or_scope(std::size_t count, const LookupScope& scope);

/// "Not assessed -- «reasons»." when any of the scopes did not answer, else "".
std::string not_assessed_signal(const LookupScope& orphan, const LookupScope& trials);

}  // namespace torvane
