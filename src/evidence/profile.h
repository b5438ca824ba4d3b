#pragma once
// Assembly of the regulatory profile: the single data-gathering step of a report run.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/json.h"

namespace torvane {

struct ProfileRequest {
  std::string entity_type;
  std::string molecule;
  std::string stage;
  std::optional<std::string> context;
  bool use_ollama = true;
  std::optional<std::string> skip_reason;
  int limit = 8;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  bool include_related_trials = true;
  std::string species = "human";
};

/// The thirteen-member profile, every member present whatever the sources answer. Throws ValidationError (before any
/// outside call) on an invalid intake.
Json build_regulatory_profile(Context& ctx, const ProfileRequest& request);

/// The name terms followed by the candidate products, exact (case-sensitive) duplicates removed
/// keeping the first, cut to 10: the search terms of every openFDA, orphan, NADAC and animal query.
std::vector<std::string> combine_search_terms(const std::vector<std::string>& name_terms,
                                              const std::vector<std::string>& candidates);

/// The alignment record of named indications against the label records' indications texts.
Json check_indication_alignment(const std::vector<std::string>& named, const Json& labels);

}  // namespace torvane
