#pragma once
// How a report states whether the source behind a statement was searched in this run and
// answered (core/profile.h's LookupStatus). A zero or an empty list means "none found" only then:
// a source that was not searched, or whose lookup failed, says so instead, in one plain sentence
// naming the reason.
#include <cstddef>
#include <string>

#include "core/profile.h"

namespace torvane {

/// "Not searched: «reason»." or "«Reason»." for a failed lookup; "" when searched.
std::string lookup_sentence(const LookupStatus& status);

/// The count in decimal; "Not searched" or "Unknown (lookup failed)" in place of a zero that is
/// no finding.
std::string count_or_scope(std::size_t count, const LookupStatus& status);

/// "Not assessed -- «reasons»." when any of the statuses did not answer, else "".
std::string not_assessed_signal(const LookupStatus& orphan, const LookupStatus& trials);

}  // namespace torvane
