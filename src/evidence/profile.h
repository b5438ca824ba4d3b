#pragma once
// Assembly of the regulatory profile: the single data-gathering step of a report run.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

struct ProfileRequest {
  /// The asset as the user named it. Its search terms are the user's own (see chosen_search_terms):
  /// when any is usable they are the run's terms, the name-variant step is skipped and the class
  /// expansion's candidates are not searched.
  Intake intake;
  bool use_ollama = true;
  std::optional<std::string> skip_reason;
  int limit = 8;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  /// How the run names its reporting window ("" gives one made from the dates).
  std::string window_label;
  /// For a window new since the last run, the terms that run searched: a run term not among them
  /// (letter case aside) drops the window, so the new term's earlier reports are found. Absent:
  /// every term counts as searched.
  std::optional<std::vector<std::string>> searched_before;
  bool include_related_trials = true;
  /// Whether the model reads each related trial's summary: minutes of a laptop's time, asked only
  /// when the report the run writes shows the readings.
  bool read_trial_summaries = true;
};

/// The profile, every member present whatever the sources answer. It records whether the registry
/// was searched and which of its searches failed, and the run's window, so that no report reads a
/// zero it did not look up as "none found". A run on the user's own search terms holds them in its
/// intake, and the expansion's note then says that its suggested products were not searched. Throws
/// ValidationError (before any outside call) on an invalid intake.
Profile build_regulatory_profile(Context& ctx, const ProfileRequest& request);

/// The name terms followed by the candidate products, exact (case-sensitive) duplicates removed
/// keeping the first, cut to 10: the search terms of every openFDA, orphan, NADAC and animal query.
std::vector<std::string> combine_search_terms(const std::vector<std::string>& name_terms,
                                              const std::vector<std::string>& candidates);

/// The user's search terms as a run uses them: trimmed, blank ones dropped, exact (case-sensitive)
/// duplicates removed keeping the first, cut to the same 10 as combine_search_terms.
std::vector<std::string> chosen_search_terms(const std::vector<std::string>& given);

/// The alignment record of named indications against the label records' indications texts.
IndicationAlignment check_indication_alignment(const std::vector<std::string>& named, const std::vector<Label>& labels);

}  // namespace torvane
