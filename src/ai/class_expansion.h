#pragma once
// Class-to-product expansion and candidate verification.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "platform/json.h"

namespace torvane {

inline constexpr int MAX_CLASS_PRODUCTS = 8;

/// The class-expansion record (members in their fixed order); never fails.
Json expand_class_to_products(Context& ctx, const std::string& molecule, const std::string& context,
                              const std::string& entity_type, bool use_ollama);

/// Outcome of the second, reviewing request.
struct CandidateVerification {
  std::vector<std::pair<std::string, std::string>> verified;  // candidate, justification; candidate order
  Json removed = Json::array();                               // {name, reason} entries, candidate order
  bool ran = false;                                           // the model's verdicts were applied
  std::string error;                                          // when the request failed
};

/// Reviews the candidates against the molecule, the context and the class; on failure keeps them all.
CandidateVerification _verify_class_candidates(Context& ctx, const std::string& molecule, const std::string& context,
                                               const std::string& class_desc,
                                               const std::optional<std::string>& context_named_mechanism,
                                               const std::vector<std::string>& context_named_indications,
                                               const std::vector<std::string>& candidates,
                                               const std::vector<std::string>& justifications);

}  // namespace torvane
