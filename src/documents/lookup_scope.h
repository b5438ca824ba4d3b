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

/// The count with thousands separators; "Not searched" or "Not known: «service» did not answer"
/// ("Not known: the lookup failed" without a service) in place of a zero that is no finding.
std::string count_or_scope(std::size_t count, const LookupStatus& status, const std::string& service = "");

/// One openFDA endpoint's lookup ("drugsfda", "event", "enforcement", "label", "animalandveterinary"):
/// failed when the source's record lists a failed call to it.
LookupStatus openfda_lookup_status(const Profile& profile, const std::string& endpoint);
/// The NADAC pricing lookup: failed when the reimbursement record lists a failed call.
LookupStatus nadac_lookup_status(const Profile& profile);
/// "Not known: «service» did not answer" (the words every document uses for a count whose lookup failed).
std::string not_known(const std::string& service);

/// "Not assessed -- «reasons»." when any of the statuses did not answer, else "".
std::string not_assessed_signal(const LookupStatus& orphan, const LookupStatus& trials);

}  // namespace torvane
