#pragma once
// Animal and veterinary evidence: FDA-CVM adverse events from openFDA and the approval pointer.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "evidence/human.h"
#include "platform/json.h"

namespace torvane {

const std::vector<std::string>& ANIMAL_EVENT_NAME_FIELDS();

/// Animal Drugs @ FDA search page (the database has no public query interface).
inline constexpr const char* ANIMAL_DRUGS_AT_FDA_URL = "https://animaldrugsatfda.fda.gov/adafda/views/#/search";

/// The animal_veterinary member, with the calls that failed.
/// Prints the "Querying FDA-CVM (Animal & Veterinary) for:" line and one count line.
AnimalRecord enrich_animal_veterinary_profile(Context& ctx, const std::vector<std::string>& terms,
                                              const std::optional<std::string>& from_date = std::nullopt,
                                              const std::optional<std::string>& to_date = std::nullopt);

AdverseEvents enrich_animal_adverse_events(Context& ctx, const std::vector<std::string>& terms,
                                           const std::optional<std::string>& from_date,
                                           const std::optional<std::string>& to_date, FailedQueries* failed = nullptr);
/// Each term's report total with two or more terms; empty (and no call) otherwise.
std::vector<TermTotal> get_animal_faers_totals_per_term(Context& ctx, const std::vector<std::string>& terms,
                                                        const std::optional<std::string>& from_date,
                                                        const std::optional<std::string>& to_date,
                                                        FailedQueries* failed = nullptr);
/// The pointer for a manual approval check of the given names.
AnimalApprovalStatus enrich_animal_drug_approval_status(const std::string& name);

}  // namespace torvane
