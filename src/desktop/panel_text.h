#pragma once
// What the Highlights and Recent News cards show: the synopsis of a finished run, taken from the
// agent's summary record, and the lines of a headline. Every text here comes from another program
// or a news feed: one line each, no control characters.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace mirevo {

inline constexpr std::size_t SYNTHESIS_SNIPPET_LENGTH = 320;

struct Synopsis {
  std::string molecule;
  /// entity type · species · stage
  std::string identity_line;
  /// The warning box's lines, each present only for its mismatch.
  std::optional<std::string> entity_type_warning;
  std::optional<std::string> indication_warning;
  /// (label, value) in the order of the record's counts; no value for a count whose lookup did not
  /// answer (null in the record).
  std::vector<std::pair<std::string, std::optional<long long>>> chart_rows;
  std::vector<std::string> oversight_lines;
  std::optional<std::string> synthesis_snippet;
  /// "Competition: Watch", one per verdict of the record (at most six, one line each).
  std::vector<std::string> verdict_lines;

  bool has_warning() const { return entity_type_warning || indication_warning; }
};

/// The chart label of a counts key, or nullopt for keys that are not charted.
std::optional<std::string> chart_label(const std::string& counts_key);

/// The text of a summary record fit for one label: control characters dropped, runs of white
/// space made one space, ends trimmed.
/// Longer texts are cut at a space, with "…".
std::string one_line_text(const std::string& text, std::size_t max_length = 600);

/// The whole text up to 320 characters; else its first 320 cut back before the last space, then "…".
std::string synthesis_snippet(const std::string& text);

/// A summary record read defensively: missing or wrong-kind members read as empty.
Synopsis build_synopsis(const torvane::Json& summary);

/// A headline's link is followed only when it is an absolute http or https address.
bool is_web_link(const std::string& link);

/// The line under a headline: the non-empty ones of source and date joined by " · ".
std::string news_source_line(const torvane::Json& article);

}  // namespace mirevo
