// The command line of torvane-trials: options, defaults, help, version and usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "trials_tool/cli.h"

namespace torvane {
namespace {

using trials_tool::parse_command_line;

TEST(TrialsCommandLine, DefaultsAndEveryOption) {
  std::ostringstream out, err;
  auto none = parse_command_line({}, out, err);
  ASSERT_FALSE(none.exit_code);
  EXPECT_FALSE(none.options.topic);
  EXPECT_FALSE(none.options.context);
  EXPECT_EQ(none.options.limit, 20);
  EXPECT_EQ(none.options.years_back, 5);
  EXPECT_FALSE(none.options.period);
  EXPECT_FALSE(none.options.full);
  EXPECT_FALSE(none.options.no_ollama);
  EXPECT_FALSE(none.options.out);

  auto all = parse_command_line({"--topic", "SHANK3", "--context=", "--limit", "7", "--years-back", "10", "--period",
                                 "quarter", "--full", "--no-ollama", "--out", "r.docx"},
                                out, err);
  ASSERT_FALSE(all.exit_code) << err.str();
  EXPECT_EQ(all.options.topic, "SHANK3");
  EXPECT_EQ(all.options.context, "") << "an empty context is given, not absent";
  EXPECT_EQ(all.options.limit, 7);
  EXPECT_EQ(all.options.years_back, 10);
  EXPECT_EQ(all.options.period, "quarter");
  EXPECT_TRUE(all.options.full);
  EXPECT_TRUE(all.options.no_ollama);
  EXPECT_EQ(all.options.out, "r.docx");
  EXPECT_TRUE(out.str().empty());
  EXPECT_TRUE(err.str().empty());
}

TEST(TrialsCommandLine, HelpAndVersionEndWithStatusZero) {
  std::ostringstream out, err;
  EXPECT_EQ(parse_command_line({"--help"}, out, err).exit_code, 0);
  const std::string help = out.str();
  EXPECT_EQ(help.rfind("ClinicalTrials.gov research topic agent", 0), 0u) << help;
  for (const char* option :
       {"--topic", "--context", "--limit", "--years-back", "--period", "--full", "--no-ollama", "--out", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  out.str("");
  EXPECT_EQ(parse_command_line({"--version"}, out, err).exit_code, 0);
  EXPECT_EQ(out.str(), std::string("torvane-trials ") + TORVANE_VERSION + "\n");
  EXPECT_TRUE(err.str().empty());
}

TEST(TrialsCommandLine, UsageErrorsEndWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--period", "day"}, "invalid choice: 'day' (choose from 'week', 'month', 'quarter', 'year')"},
      {{"--period", "Week"}, "invalid choice: 'Week'"},
      {{"--limit", "ten"}, "invalid int value: 'ten'"},
      {{"--years-back", "1.5"}, "invalid int value: '1.5'"},
      {{"--topic"}, "argument --topic: expected one argument"},
      {{"--topic", "--full"}, "argument --topic: expected one argument"},
      {{"--full=yes"}, "flag override"},
      {{"--molecule", "x"}, "--molecule"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::ostringstream out, err;
    EXPECT_EQ(parse_command_line(c.args, out, err).exit_code, 2);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(err.str().rfind("Usage: torvane-trials [OPTIONS]\ntorvane-trials: error: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace torvane
