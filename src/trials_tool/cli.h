#pragma once
// The command line of torvane-trials.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace torvane::trials_tool {

inline constexpr const char* PROGRAM_NAME = "torvane-trials";
inline constexpr const char* PARSER_DESCRIPTION = "ClinicalTrials.gov research topic agent";
/// Default most trials per report.
inline constexpr int RESULTS_LIMIT = 20;
/// Default years named in the window label of a full run.
inline constexpr int YEARS_BACK = 5;
/// Most trials one report lists, whatever --limit asks: the registry is paged up to it.
inline constexpr int LISTED_MAX = 1000;
/// Most trials enriched (sponsor's other trials, related trials, snapshot) per report; the
/// others carry their registry facts only. Each costs two registry requests and a model answer.
inline constexpr int ENRICH_LIMIT = RESULTS_LIMIT;

/// The parsed options. Optional members are absent when the option was not given.
struct CommandLine {
  std::optional<std::string> topic;
  std::optional<std::string> context;
  int limit = RESULTS_LIMIT;
  int years_back = YEARS_BACK;
  std::optional<std::string> period;
  bool full = false;
  bool no_ollama = false;
  std::optional<std::string> out;
};

struct ParseResult {
  /// Set when the process should end now: 0 after --help/--version, 2 after a usage error.
  std::optional<int> exit_code;
  CommandLine options;
};

/// Parses the arguments (without the program name); help and version go to `out`, a usage
/// message to `err`.
ParseResult parse_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The help text of the parser (what --help prints).
std::string help_text();

}  // namespace torvane::trials_tool
