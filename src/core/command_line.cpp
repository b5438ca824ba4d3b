#include "core/command_line.h"

#include <algorithm>
#include <climits>
#include <istream>
#include <ostream>
#include <regex>

#include "core/command_parser.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

struct UsageError {
  std::string message;
};

// What a command-line parser would take for an option rather than a value: "-x", "--x", but
// not a lone "-", not a negative number, and not text with a space in it unless it starts with
// a known option and "=" (the desktop program passes typed text such as "- oral, weekly" as
// the value after its option, and a pasted bullet list must not end the run as a usage error).
bool looks_like_option(const std::string& arg, const std::vector<std::string>& known_options) {
  static const std::regex negative_number(R"(^-\d+$|^-\d*\.\d+$)");
  if (arg.size() < 2 || arg[0] != '-' || std::regex_match(arg, negative_number)) return false;
  if (arg.find(' ') == std::string::npos) return true;
  auto equals = arg.find('=');
  return equals != std::string::npos &&
         std::find(known_options.begin(), known_options.end(), arg.substr(0, equals)) != known_options.end();
}

// CLI11 takes the next argument as a value whatever it looks like, and reads "--opt=" as
// "--opt" followed by the next argument. Both would silently swallow an option; here a
// missing value is a usage error and "--opt=" means an empty value.
std::vector<std::string> normalise(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                                   const std::vector<std::string>& known_options) {
  auto takes_value = [&](const std::string& name) {
    return std::find(value_options.begin(), value_options.end(), name) != value_options.end();
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (arg.size() > 3 && arg.back() == '=' && takes_value(arg.substr(0, arg.size() - 1))) {
      out.push_back(arg.substr(0, arg.size() - 1));
      out.push_back("");
      continue;
    }
    if (takes_value(arg)) {
      if (i + 1 >= args.size() || looks_like_option(args[i + 1], known_options))
        throw UsageError{"argument " + arg + ": expected one argument"};
      out.push_back(arg);
      out.push_back(args[++i]);
      continue;
    }
    out.push_back(arg);
  }
  return out;
}

void print_usage_error(std::ostream& err, const std::string& program, const std::string& message) {
  err << "Usage: " << program << " [OPTIONS]\n"
      << program << ": error: " << message << "\n"
      << "Run with --help for more information.\n";
  err.flush();
}

}  // namespace

std::optional<int> parse_whole_number(const std::string& text) {
  std::string t = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  long long value = 0;
  bool previous_digit = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '_') {
      // Only between two digits.
      if (!previous_digit || i + 1 == t.size() || t[i + 1] < '0' || t[i + 1] > '9') return std::nullopt;
      previous_digit = false;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    previous_digit = true;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

std::string prompt_multiline(Output& out, std::istream& in, const std::string& prompt_text) {
  out.line("");
  out.line(prompt_text);
  std::string text;
  bool first = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) break;
    if (!first) text += "\n";
    text += line;
    first = false;
  }
  return trim(text);
}

CLI::Validator choices(std::vector<std::string> keys) {
  return CLI::Validator(
      [keys](std::string& value) -> std::string {
        if (std::find(keys.begin(), keys.end(), value) != keys.end()) return "";
        std::string joined;
        for (size_t i = 0; i < keys.size(); ++i) joined += (i ? ", '" : "'") + keys[i] + "'";
        return "invalid choice: '" + value + "' (choose from " + joined + ")";
      },
      "");
}

CLI::Validator whole_number() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        return parse_whole_number(value) ? "" : "invalid int value: '" + value + "'";
      },
      "");
}

CommandParser::CommandParser(const std::string& description, const std::string& program)
    : app(description, program), program_name(program) {}

CLI::Option* CommandParser::value_option(const std::string& name, std::string& target, const std::string& help,
                                         const std::string& type) {
  value_options.push_back(name);
  known_options.push_back(name);
  return app.add_option(name, target, help)->type_name(type)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* CommandParser::list_option(const std::string& name, std::vector<std::string>& target,
                                        const std::string& help, const std::string& type) {
  value_options.push_back(name);
  known_options.push_back(name);
  return app.add_option(name, target, help)->type_name(type)->type_size(1)->allow_extra_args(false);
}

CLI::Option* CommandParser::flag_option(const std::string& name, bool& target, const std::string& help) {
  known_options.push_back(name);
  return app.add_flag(name, target, help)->disable_flag_override();
}

std::optional<int> CommandParser::parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    std::vector<std::string> reversed = normalise(args, value_options, known_options);
    std::reverse(reversed.begin(), reversed.end());
    app.parse(reversed);
  } catch (const UsageError& e) {
    print_usage_error(err, program_name, e.message);
    return 2;
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    out.flush();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    out.flush();
    return 0;
  } catch (const CLI::ParseError& e) {
    print_usage_error(err, program_name, e.what());
    return 2;
  }
  return std::nullopt;
}

}  // namespace torvane
