#pragma once
// Shared text helpers, run settings, the reporting window and the per-topic run state.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/system.h"

namespace torvane {

// Run constants shared by several units.
inline constexpr double REQUEST_TIMEOUT = 25;
inline constexpr double REQUEST_PAUSE = 0.25;
inline constexpr int RESULTS_LIMIT = 8;
inline constexpr int MAX_SEARCH_TERMS = 3;
inline constexpr double NEWS_REQUEST_TIMEOUT = 10;
inline constexpr const char* DEFAULT_OLLAMA_MODEL = "llama3";
inline constexpr int DEFAULT_OLLAMA_TIMEOUT = 90;
inline constexpr const char* ELLIPSIS = "\u2026";

/// Runs of Unicode white space become one space; both ends trimmed. nullopt gives "".
std::string clean_text(const std::optional<std::string>& text);
std::string clean_text(const std::string& text);
/// The term wrapped in double quotes when it holds a space or a hyphen.
std::string quote_phrase(const std::string& term);
/// The first sentence (a mark with at least 15 characters before it, then white space or end).
std::string first_sentence(const std::string& text, size_t max_length = 220);
/// Cleaned text cut at max_length code points, back to the last space, plus "…".
std::string truncate(const std::string& text, size_t max_length);

/// File-name-safe slug: lower-cased, runs outside [a-z0-9] as "_", ends stripped, 60 characters, "topic" if empty.
std::string slugify(const std::string& text);

/// The items with the separator between them.
std::string join(const std::vector<std::string>& items, const std::string& separator = ", ");

/// One item in the printed list form: single quotes; double quotes when it holds a single quote
/// and no double quote; with both, single quotes and each inner single quote escaped by a backslash.
std::string list_item_repr(const std::string& item);
/// ['a', 'b'] form of a list of terms.
std::string list_form(const std::vector<std::string>& items);

/// SOLVANE_OLLAMA_MODEL trimmed, or "llama3".
std::string get_ollama_model(const std::optional<std::string>& env_value);
/// SOLVANE_OLLAMA_TIMEOUT as a whole decimal number with optional sign, or 90.
int get_ollama_timeout(const std::optional<std::string>& env_value);

/// Days of each reporting period, in order: week, month, quarter, year.
const std::vector<std::pair<std::string, int>>& PERIOD_DAYS();

/// Whether text is a real calendar date in the form YYYY-MM-DD.
bool is_iso_date(const std::string& text);
/// ISO date `days` days before the given one (calendar arithmetic).
std::string iso_date_minus_days(const std::tm& day, int days);

/// The stored object of a topic, or an empty object when missing, unreadable or malformed.
Json load_state(const std::string& state_dir, const std::string& topic);
/// Writes {"last_run_to_date": date} (two-space indent, no trailing line break) atomically.
/// Returns an error text, or "" on success.
std::string save_state(const std::string& state_dir, const std::string& topic, const std::string& to_date);

struct DateWindow {
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::string label;
};

/// The reporting window; prints the incremental or first-run line when the state decides.
DateWindow resolve_date_window(const std::string& state_dir, const std::string& topic, bool full,
                               const std::optional<std::string>& period, int years_back, Clock& clock, Output& out);

}  // namespace torvane
