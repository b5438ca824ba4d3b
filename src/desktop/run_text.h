#pragma once
// What the window reads from the agent's output and how it shows times and wheel steps. Free of
// Qt; the texts are UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol.h"
#include "platform/json.h"

namespace mirevo {

using torvane::DECK_SAVED_PREFIX;
using torvane::INTAKE_JSON_PREFIX;
using torvane::MODEL_CHECK_PREFIX;
using torvane::PLAN_SAVED_PREFIX;
using torvane::REPORT_SAVED_PREFIX;
using torvane::REPORTING_WINDOW_PREFIX;
using torvane::SUMMARY_JSON_PREFIX;
using torvane::WORKBOOK_SAVED_PREFIX;

/// The .docx path of a line that starts with "Report saved to:" (white space around the line and
/// the path dropped), or nullopt when the line does not start so or the path does not end in ".docx".
std::optional<std::string> parse_report_path(std::string_view line);

/// The text after `prefix` on a line that starts with it (a saved file's path, the reporting window;
/// white space around the line and the text dropped), or nullopt when the line does not start so
/// or nothing follows.
std::optional<std::string> text_after_prefix(std::string_view line, std::string_view prefix);

/// Why the local model cannot be used, when the line is the model check's report that it could
/// not be reached or has no model; nullopt for any other line (a working or substituted model).
std::optional<std::string> model_unavailable_reason(std::string_view line);

/// The summary record of a "REGULATORY_SUMMARY_JSON:" line when its payload is a JSON object;
/// nullopt for any other line, which is then an ordinary line.
std::optional<torvane::Json> parse_summary_json(std::string_view line);

/// The payload of an "INTAKE_ANALYSIS_JSON:" line when it parses as JSON; nullopt otherwise.
std::optional<torvane::Json> parse_intake_analysis_line(std::string_view line);

/// nullopt when the molecule has a non-blank character, else the message asking for one.
std::optional<std::string> validate_inputs(std::string_view molecule);

/// Minutes and two-digit seconds ("0:00", "1:05", "60:00"); negative counts as 0, fractions
/// are dropped.
std::string format_duration(double seconds);

/// Lines scrolled by one wheel event of delta d: d / 120 toward zero when |d| >= 100, else d.
int wheel_step(int delta);

/// Adds up wheel deltas and hands out whole notches (multiples of 120), keeping the rest, so
/// fine-grained deltas from touchpads and high-resolution wheels scroll as much as notches do.
class WheelAccumulator {
 public:
  /// The step for the whole notches now complete (0 while less than one has built up).
  int add(int delta);
  void reset() { pending_ = 0; }

 private:
  int pending_ = 0;
};

/// Turns a byte stream into lines. A carriage return, a line feed or both together end a line,
/// delivered with a single "\n"; a pair split across two reads still counts once. A line longer
/// than `max_line` bytes is delivered in pieces of that size so that memory stays bounded.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line = 4 * 1024 * 1024) : max_line_(max_line) {}
  /// The lines completed by `bytes`, each ending in "\n".
  std::vector<std::string> feed(std::string_view bytes);
  /// What is left after the last line end (no "\n"), or nullopt when nothing is.
  std::optional<std::string> finish();

 private:
  std::size_t max_line_;
  std::string pending_;
  bool after_cr_ = false;
};

}  // namespace mirevo
