#pragma once
// The command line of torvane and its terminal prompts.
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/profile.h"
#include "core/protocol.h"
#include "core/settings.h"
#include "core/vocab.h"
#include "platform/system.h"

namespace torvane {

inline constexpr const char* PARSER_DESCRIPTION = "Torvane agent (openFDA + orphan drug + oversight guidance)";

/// The parsed options. Optional members are absent when the option was not given.
struct CommandLine {
  std::optional<std::string> entity_type;
  std::optional<std::string> molecule;
  std::optional<std::string> stage;
  Species species;
  std::optional<std::string> context;
  std::vector<std::string> context_files;
  /// The user's own search terms, as given (--search-term, repeatable); empty lets the run build them.
  std::vector<std::string> search_terms;
  int limit = RESULTS_LIMIT;
  std::optional<std::string> period;
  bool full = false;
  int years_back = 5;
  bool no_ollama = false;
  bool no_related_trials = false;
  std::optional<std::string> out;
  std::optional<std::string> moa;
  bool generate_plan = false;
  /// Also write the evidence workbook (.xlsx) beside the report.
  bool workbook = false;
  std::optional<std::string> freetext;
  bool intake_only = false;
  /// Download FDA's reference files again and exit.
  bool update_reference_data = false;
  std::string report_type{PRE_SCREEN_REPORT};
  bool report_type_given = false;
  /// A saved run (or a report whose saved run is found) to render from instead of gathering.
  std::optional<std::string> from_run;
};

struct ParseResult {
  /// Set when the process should end now: 0 after --help/--version, 2 after a usage error.
  std::optional<int> exit_code;
  CommandLine options;
};

/// Parses the arguments (without the program name). Help and version go to `out`; a usage
/// error writes a usage message to `err` and yields exit code 2. `report_types` are the
/// accepted --report-type keys, in order.
ParseResult parse_command_line(const std::vector<std::string>& args, const std::vector<std::string>& report_types,
                               std::ostream& out, std::ostream& err);

/// The help text of the parser (what --help prints).
std::string help_text(const std::vector<std::string>& report_types);

/// End of input while a prompt that needs an answer was waiting.
class PromptEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Asks until the answer (trimmed, lower-cased, spaces as "_") is one of the keys.
/// Throws PromptEnded at end of input.
std::string _prompt_choice(Output& out, std::istream& in, const std::string& name, const Vocabulary& options);

/// The molecule line prompt; the answer trimmed (possibly empty). Throws PromptEnded at end of input.
std::string prompt_molecule(Output& out, std::istream& in);

/// The context block: lines until an exactly empty line or end of input, joined and trimmed.
std::string prompt_multiline(Output& out, std::istream& in);

}  // namespace torvane
