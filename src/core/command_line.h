#pragma once
// What the command lines of torvane and torvane-trials share: whole numbers read one way and the
// multi-line prompt. Their CLI11 parsers are built with core/command_parser.h.
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/system.h"

namespace torvane {

/// A whole number the way the command line reads one: optional sign, decimal digits (single
/// underscores between digits allowed), surrounding white space ignored. nullopt otherwise or
/// when it does not fit an int.
std::optional<int> parse_whole_number(const std::string& text);

/// Prints an empty line and the prompt text, then reads lines until an exactly empty line or the
/// end of input; the lines joined by line breaks and trimmed (a line of spaces stays in the text).
std::string prompt_multiline(Output& out, std::istream& in, const std::string& prompt_text);

}  // namespace torvane
