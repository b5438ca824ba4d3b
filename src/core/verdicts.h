#pragma once
// The scorecard: one verdict per dimension of an asset, computed from the profile whenever a
// document or prompt needs it (nothing is stored), each with the figures behind it and the rule
// that turned them into the verdict; and the check that an AI passage does not contradict it.
//
// The verdicts are orientation for a reader, not determinations. Every rule lives in one table in
// verdicts.cpp and reads only the figures it prints beside the verdict, so a reader can check it.
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"

namespace torvane {

enum class Verdict { favourable, watch, challenging, not_assessed };

enum class Dimension {
  regulatory_pathway,
  safety_signal,
  competition,
  exclusivity_runway,
  reimbursement,
  development_activity
};

/// "Favourable", "Watch", "Challenging", "Not assessed".
const char* verdict_word(Verdict verdict);
/// "Regulatory pathway", "Safety signal", ...
const char* dimension_name(Dimension dimension);

struct DimensionVerdict {
  Dimension dimension = Dimension::regulatory_pathway;
  Verdict verdict = Verdict::not_assessed;
  /// The two or three figures the rule read, as shown ("2 comparable approval records").
  std::vector<std::string> figures;
  /// The rule that gave the verdict; for Not assessed, why it was not assessed.
  std::string rule;
};

struct Scorecard {
  /// One row per dimension, in the order of `Dimension`.
  std::vector<DimensionVerdict> rows;
  /// The route the entity type settles ("NDA", "BLA"), "" when it does not or for an animal asset.
  std::string settled_route;
  /// The fixed sentence on which route the entity type takes ("" for an animal asset).
  std::string route_sentence;
  const DimensionVerdict& at(Dimension dimension) const;
};

/// The line every shown scorecard carries.
inline constexpr const char* SCORECARD_ORIENTATION_NOTE =
    "These verdicts are orientation computed from this run's data by fixed rules, not regulatory, legal or "
    "investment determinations.";

Scorecard build_scorecard(const Profile& profile);

/// The serious reports among the seriousness buckets, as the safety verdict counts them; nullopt
/// when the answer gave no buckets.
std::optional<long long> serious_reports(const AdverseEvents& events);

/// The route FDA regulates the asset's entity type by: "NDA", "BLA", or "" when it depends on what
/// the run does not know (a peptide's length).
struct ExpectedRoute {
  std::string route;
  /// The chain length read from the molecule (a one-letter sequence) or the context ("39-amino-acid").
  std::optional<int> amino_acids;
  /// One fixed sentence saying which route applies and why, for the documents and the prompts.
  std::string sentence;
};
ExpectedRoute expected_route(const Intake& intake);

/// The scorecard as a short block of facts for a prompt, one line per dimension.
std::string scorecard_prompt_block(const Scorecard& scorecard);

/// A statement in an AI passage that contradicts a verdict.
struct Conflict {
  Dimension dimension = Dimension::competition;
  /// The words of the passage that contradict it, as the passage has them.
  std::string phrase;
  Verdict verdict = Verdict::not_assessed;
  /// The verdict's figures, joined.
  std::string figures;
};

/// The statements of `passage` that contradict a verdict of `scorecard`, by a small vocabulary per
/// dimension (phrases preceded by a negation such as "not" are not counted). Finds what the
/// vocabulary names and nothing else: a paraphrase outside it passes.
std::vector<Conflict> find_conflicts(const std::string& passage, const Scorecard& scorecard);

/// "This AI reading differs from the computed verdict above: «…»." for the conflicts found.
std::string conflict_note(const std::vector<Conflict>& conflicts);

/// What a re-asked prompt adds: the conflicts named, and the request to answer again without them.
std::string conflict_request(const std::vector<Conflict>& conflicts);

/// The conflicts in one short clause each ("competition is Watch, the text says \"crowded\"").
std::string conflict_summary(const std::vector<Conflict>& conflicts);

}  // namespace torvane
