#pragma once
// The reporting window of a run: all available, a fixed period, or new since the last run.
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace torvane {

/// Days of each reporting period, in order: week, month, quarter, year.
const std::vector<std::pair<std::string, int>>& PERIOD_DAYS();
/// The period keys alone, in that order (the command-line choices).
std::vector<std::string> period_keys();

/// Whether text is a real calendar date in the form YYYY-MM-DD.
bool is_iso_date(const std::string& text);
/// ISO date `days` days before the given one (calendar arithmetic).
std::string iso_date_minus_days(const std::tm& day, int days);

struct DateWindow {
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::string label;
  /// For a window new since the last run: the terms that run searched up to `start`. A term not
  /// among them was never searched over the earlier years, so it needs the whole span. Absent when
  /// the state predates the list (every term then counts as searched, as it did).
  std::optional<std::vector<std::string>> searched_terms;
};

/// The label of a window without a date filter.
inline constexpr const char* ALL_AVAILABLE_LABEL = "All available (no date filter)";

/// The reporting window; prints the incremental or first-run line when the state decides. A window
/// without a date filter names no span, whatever `years_back` says. A state file with a list of
/// searched terms that is not a list of texts counts as no state.
DateWindow resolve_date_window(const std::string& state_dir, const std::string& topic, bool full,
                               const std::optional<std::string>& period, int years_back, Clock& clock, Output& out);

}  // namespace torvane
