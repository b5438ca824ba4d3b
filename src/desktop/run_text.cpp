/*
 * Cuts a byte stream into lines, recognises the lines that carry a result, and formats durations
 * and wheel steps. LineSplitter produces the lines; the line readers compare a line's start with a
 * prefix and give nullopt when it differs, so they can be tried one after another. LineSplitter
 * and WheelAccumulator carry state from call to call, while the free functions depend on their
 * arguments alone.
 */
#include "desktop/run_text.h"

#include <cmath>
#include <cstdlib>

namespace mirevo {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::optional<std::string> parse_report_path(std::string_view line) {
  // Only at the start: the agent prints outside text on one line each, but that text may still
  // hold the prefix somewhere inside a line.
  std::string_view text = trimmed(line);
  // substr shortens its count to what is there, so a line shorter than the prefix compares unequal
  // instead of throwing.
  if (text.substr(0, REPORT_SAVED_PREFIX.size()) != REPORT_SAVED_PREFIX) return std::nullopt;
  std::string_view path = trimmed(text.substr(REPORT_SAVED_PREFIX.size()));
  // The comparison is case-sensitive, so "a.DOCX" is refused, as is an empty path.
  if (!ends_with(path, ".docx")) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> text_after_prefix(std::string_view line, std::string_view prefix) {
  std::string_view text = trimmed(line);
  // An empty prefix would match every line, so it is refused first.
  if (prefix.empty() || text.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view path = trimmed(text.substr(prefix.size()));
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> model_unavailable_reason(std::string_view line) {
  std::string_view text = trimmed(line);
  if (text.substr(0, MODEL_CHECK_PREFIX.size()) != MODEL_CHECK_PREFIX) return std::nullopt;
  const std::string_view reason = text.substr(MODEL_CHECK_PREFIX.size());
  // The two reports after which the run goes on without the model; a working or a substitute
  // model ("OK", "Model ... isn't installed", "Using ...") keeps it.
  for (std::string_view start :
       {std::string_view("could not connect"), std::string_view("Ollama is running but no models")})
    if (reason.substr(0, start.size()) == start) return std::string(reason);
  return std::nullopt;
}

std::optional<torvane::Json> parse_summary_json(std::string_view line) {
  std::string_view text = trimmed(line);
  if (text.substr(0, SUMMARY_JSON_PREFIX.size()) != SUMMARY_JSON_PREFIX) return std::nullopt;
  auto parsed = torvane::parse_json(text.substr(SUMMARY_JSON_PREFIX.size()));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// Only line ends are dropped here, so leading white space makes the prefix test fail. Any JSON
// value is accepted, not just an object.
std::optional<torvane::Json> parse_intake_analysis_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, INTAKE_JSON_PREFIX.size()) != INTAKE_JSON_PREFIX) return std::nullopt;
  return torvane::parse_json(line.substr(INTAKE_JSON_PREFIX.size()));
}

std::optional<std::string> validate_inputs(std::string_view molecule) {
  for (char c : molecule)
    if (!is_space(c)) return std::nullopt;
  return "Please enter a target/molecule (name, structure, sequence, or keywords).";
}

std::string format_duration(double seconds) {
  if (!(seconds > 0)) seconds = 0;  // also catches NaN
  // Dropping the fraction before the split keeps the seconds below 60: 59.9 gives "0:59" and 65.7
  // gives "1:05".
  const long long whole = static_cast<long long>(std::trunc(seconds));
  const long long rest = whole % 60;
  return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

int wheel_step(int delta) { return std::abs(delta) >= 100 ? delta / 120 : delta; }

int WheelAccumulator::add(int delta) {
  // Three deltas of 50 make 150: one notch is handed out and 30 stays pending.
  pending_ += delta;
  const int notches = pending_ / 120;  // toward zero, so the rest keeps its sign
  pending_ -= notches * 120;
  return notches == 0 ? 0 : wheel_step(notches * 120);
}

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (char c : bytes) {
    // The flag outlives the call, so a line feed that opens the next read is still recognised as
    // part of the pair.
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;  // the second half of a CR LF already delivered
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      pending_ += '\n';
      lines.push_back(std::move(pending_));
      pending_.clear();
      continue;
    }
    pending_ += c;
    // A piece cut here has no "\n". With a limit of 4, "abcd\n" yields "abcd" and then "\n".
    if (pending_.size() >= max_line_) {
      lines.push_back(std::move(pending_));
      pending_.clear();
    }
  }
  return lines;
}

// Clears both the flag and the pending text, so the splitter can start on another stream.
std::optional<std::string> LineSplitter::finish() {
  after_cr_ = false;
  if (pending_.empty()) return std::nullopt;
  std::string rest = std::move(pending_);
  pending_.clear();
  return rest;
}

}  // namespace mirevo
