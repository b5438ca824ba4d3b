#pragma once
// The CLI11 parser both command-line programs build: case-sensitive choices, whole numbers read
// one way, values that never swallow an option, and one way of ending with help, version or a
// usage error (status 2). Only the two programs' command lines include this header (and link
// CLI11); the rest of the core never sees CLI11.
#include <CLI/CLI.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/command_line.h"

namespace torvane {

/// One CLI11 parser with the options it declared through value_option and flag_option.
struct CommandParser {
  CommandParser(const std::string& description, const std::string& program_name);

  /// An option taking one value (the last one wins); `type` names the value in the help.
  CLI::Option* value_option(const std::string& name, std::string& target, const std::string& help,
                            const std::string& type);
  /// A repeatable option; each occurrence appends one value.
  CLI::Option* list_option(const std::string& name, std::vector<std::string>& target, const std::string& help,
                           const std::string& type);
  /// A flag; "--flag=yes" is a usage error, not a spelling of true.
  CLI::Option* flag_option(const std::string& name, bool& target, const std::string& help);

  /// Parses the arguments (without the program name). Returns the status to end with now: 0 after
  /// --help or --version (printed to `out`), 2 after a usage error (a usage message on `err`);
  /// nullopt when the run goes on.
  std::optional<int> parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

  CLI::App app;
  std::string program_name;
  std::vector<std::string> value_options;
  std::vector<std::string> known_options = {"-h", "--help", "--version"};
};

/// Accepts exactly one of the keys (case-sensitive), naming the accepted ones otherwise.
CLI::Validator choices(std::vector<std::string> keys);
/// Accepts what parse_whole_number reads.
CLI::Validator whole_number();

}  // namespace torvane
