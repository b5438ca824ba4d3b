#include "trials_tool/cli.h"

#include "core/command_parser.h"
#include "core/reporting_window.h"

namespace torvane::trials_tool {

namespace {

struct Parser {
  CommandParser parser{PARSER_DESCRIPTION, PROGRAM_NAME};
  std::string topic, context, limit, years_back, period, out;
  bool full = false, no_ollama = false;
  CLI::Option *topic_opt, *context_opt, *limit_opt, *years_back_opt, *period_opt, *out_opt;

  Parser() {
    parser.app.set_version_flag("--version", std::string(PROGRAM_NAME) + " " + TORVANE_VERSION,
                                "Print the version and exit");
    topic_opt = parser.value_option("--topic", topic, "Research topic of interest (asked for when left out)", "TEXT");
    context_opt = parser.value_option(
        "--context", context,
        "Optional extra context about what you're looking for (asked for when left out; \"\" for none)", "TEXT");
    limit_opt =
        parser.value_option("--limit", limit, "Max trials in the report (default 20)", "N")->check(whole_number());
    years_back_opt = parser
                         .value_option("--years-back", years_back,
                                       "Kept for consistency with other agents (informational only)", "N")
                         ->check(whole_number());
    period_opt = parser.value_option("--period", period, "Only trials first posted within this recent window", "KEY")
                     ->check(choices(period_keys()));
    parser.flag_option("--full", full, "Ignore saved state / --period and run a full search");
    parser.flag_option("--no-ollama", no_ollama, "Skip the local Ollama model (no snapshots or overview)");
    out_opt = parser.value_option("--out", out, "Output .docx path", "PATH");
  }

  CommandLine result() const {
    CommandLine cl;
    auto given = [](const CLI::Option* opt, const std::string& v) {
      return opt->count() > 0 ? std::optional<std::string>(v) : std::nullopt;
    };
    cl.topic = given(topic_opt, topic);
    cl.context = given(context_opt, context);
    if (limit_opt->count() > 0) cl.limit = *parse_whole_number(limit);
    if (years_back_opt->count() > 0) cl.years_back = *parse_whole_number(years_back);
    cl.period = given(period_opt, period);
    cl.full = full;
    cl.no_ollama = no_ollama;
    cl.out = given(out_opt, out);
    return cl;
  }
};

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parser parser;
  ParseResult result;
  result.exit_code = parser.parser.parse(args, out, err);
  if (!result.exit_code) result.options = parser.result();
  return result;
}

std::string help_text() {
  Parser parser;
  return parser.parser.app.help();
}

}  // namespace torvane::trials_tool
