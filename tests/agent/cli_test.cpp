#include <gtest/gtest.h>

#include <sstream>

#include "agent/cli.h"
#include "agent/run.h"

namespace torvane {
namespace {

const std::vector<std::string> REPORT_KEYS = {"pre_screen", "asset_valuation_fto", "competitive_intel", "derisking"};

struct Parsed {
  ParseResult result;
  std::string out;
  std::string err;
};

Parsed parse(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ParseResult result = parse_command_line(args, REPORT_KEYS, out, err);
  return {result, out.str(), err.str()};
}

TEST(CommandLine, UsageErrorsExitTwoWithMessageOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* in_message;
  } cases[] = {
      {"entity type is case-sensitive", {"--entity-type", "Peptide"}, "invalid choice: 'Peptide'"},
      {"unknown stage", {"--stage", "phase_1"}, "invalid choice: 'phase_1'"},
      {"unknown species", {"--species", "Human"}, "invalid choice: 'Human'"},
      {"unknown period", {"--period", "day"}, "invalid choice: 'day'"},
      {"unknown report type", {"--report-type", "Derisking"}, "invalid choice: 'Derisking'"},
      {"decimal limit", {"--limit", "8.0"}, "invalid int value: '8.0'"},
      {"word limit", {"--limit", "eight"}, "invalid int value: 'eight'"},
      {"hex years back", {"--years-back", "0x10"}, "invalid int value: '0x10'"},
      {"empty limit", {"--limit="}, "invalid int value: ''"},
      {"missing value at the end", {"--molecule"}, "expected one argument"},
      {"option where a value belongs", {"--molecule", "--full"}, "expected one argument"},
      {"dash value needs the joined form", {"--molecule", "-5-FU"}, "expected one argument"},
      {"an option with a spaced value is still an option", {"--molecule", "--context=a b"}, "expected one argument"},
      {"unknown option", {"--colour"}, "--colour"},
      {"stray positional", {"aspirin"}, "aspirin"},
      {"flag with a value", {"--full=yes"}, "full"},
      {"one path per --context-file", {"--context-file", "a.txt", "b.txt"}, "b.txt"},
      {"one term per --search-term", {"--search-term", "semaglutide", "Ozempic"}, "Ozempic"},
      {"search term without a value", {"--search-term"}, "expected one argument"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result.exit_code, 2) << c.name;
    EXPECT_EQ(p.out, "") << c.name;
    EXPECT_EQ(p.err.rfind("Usage: torvane", 0), 0u) << c.name << ": " << p.err;
    EXPECT_NE(p.err.find(c.in_message), std::string::npos) << c.name << ": " << p.err;
  }
}

TEST(CommandLine, DefaultsWhenNothingIsGiven) {
  Parsed p = parse({});
  ASSERT_FALSE(p.result.exit_code);
  const CommandLine& o = p.result.options;
  EXPECT_FALSE(o.entity_type);
  EXPECT_FALSE(o.molecule);
  EXPECT_FALSE(o.stage);
  EXPECT_EQ(o.species.key(), "human");
  EXPECT_FALSE(o.context);
  EXPECT_TRUE(o.context_files.empty());
  EXPECT_TRUE(o.search_terms.empty());
  EXPECT_EQ(o.limit, 8);
  EXPECT_FALSE(o.period);
  EXPECT_EQ(o.years_back, 5);
  EXPECT_FALSE(o.full || o.no_ollama || o.no_related_trials || o.generate_plan || o.intake_only);
  EXPECT_FALSE(o.out || o.moa || o.freetext || o.from_run || o.report_type_given);
  EXPECT_EQ(o.report_type, "pre_screen");
}

TEST(CommandLine, ReadsEveryOptionIncludingJoinedAndEmptyValues) {
  // clang-format off
  Parsed p = parse({"--entity-type=natural_product", "--molecule=-5-FU", "--stage", "post_market", "--species",
                    "animal", "--context=", "--context-file", "a.txt", "--context-file=b.pdf", "--limit", " 1_000 ",
                    "--period", "week", "--full", "--years-back=-2", "--no-ollama", "--no-related-trials", "--out",
                    "out dir/r.docx", "--moa", "GLP-1 agonist", "--generate-plan", "--freetext", "", "--intake-only",
                    "--report-type", "derisking", "--limit", "-3", "--from-run", "Torvane_Report_x.docx"});
  // clang-format on
  ASSERT_FALSE(p.result.exit_code) << p.err;
  const CommandLine& o = p.result.options;
  EXPECT_EQ(o.entity_type, "natural_product");
  EXPECT_EQ(o.molecule, "-5-FU");
  EXPECT_EQ(o.stage, "post_market");
  EXPECT_EQ(o.species.key(), "animal");
  EXPECT_EQ(o.context, "");  // given, and empty
  EXPECT_EQ(o.context_files, (std::vector<std::string>{"a.txt", "b.pdf"}));
  EXPECT_EQ(o.limit, -3);  // the last occurrence wins; negative numbers are values
  EXPECT_EQ(o.period, "week");
  EXPECT_TRUE(o.full);
  EXPECT_EQ(o.years_back, -2);
  EXPECT_TRUE(o.no_ollama && o.no_related_trials && o.generate_plan && o.intake_only);
  EXPECT_EQ(o.out, "out dir/r.docx");
  EXPECT_EQ(o.moa, "GLP-1 agonist");
  EXPECT_EQ(o.freetext, "");
  EXPECT_EQ(o.report_type, "derisking");
  EXPECT_TRUE(o.report_type_given);
  EXPECT_EQ(o.from_run, "Torvane_Report_x.docx");
}

TEST(CommandLine, TextWithASpaceIsAValueEvenWhenItBeginsWithADash) {
  // What the desktop program passes after --freetext, --context or --molecule when the user typed a list.
  Parsed p = parse({"--freetext", "- GLP-1 agonist\n- weekly", "--context", "-- pasted note --", "--molecule",
                    "-5-FU prodrug", "--moa", "-"});
  ASSERT_FALSE(p.result.exit_code) << p.err;
  EXPECT_EQ(p.result.options.freetext, "- GLP-1 agonist\n- weekly");
  EXPECT_EQ(p.result.options.context, "-- pasted note --");
  EXPECT_EQ(p.result.options.molecule, "-5-FU prodrug");
  EXPECT_EQ(p.result.options.moa, "-");
}

TEST(CommandLine, SearchTermsAreRepeatableAndKeptInTheirOrder) {
  // The run trims them and drops blanks and repeats; the parser keeps what was typed.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> expected;
  } cases[] = {
      {"not given", {}, {}},
      {"one", {"--search-term", "semaglutide"}, {"semaglutide"}},
      {"repeated, joined and spaced forms in order",
       {"--search-term=Ozempic", "--molecule", "GLP-1", "--search-term", "semaglutide"},
       {"Ozempic", "semaglutide"}},
      {"a joined value may begin with a dash", {"--search-term=-5-FU"}, {"-5-FU"}},
      {"a value with a space may begin with a dash", {"--search-term", "- GLP-1 analog "}, {"- GLP-1 analog "}},
      {"blank and repeated values are kept for the run to judge",
       {"--search-term=", "--search-term", "a", "--search-term=a"},
       {"", "a", "a"}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_FALSE(p.result.exit_code) << c.name << ": " << p.err;
    EXPECT_EQ(p.result.options.search_terms, c.expected) << c.name;
  }
}

TEST(CommandLine, HelpShowsDescriptionAndEveryOptionInOrder) {
  Parsed p = parse({"--help"});
  EXPECT_EQ(p.result.exit_code, 0);
  EXPECT_EQ(p.err, "");
  const std::string& help = p.out;
  EXPECT_NE(help.find("Torvane agent (openFDA + orphan drug + oversight guidance)"), std::string::npos);
  // clang-format off
  const char* options[] = {"--entity-type", "--molecule", "--stage", "--species", "--context ", "--context-file",
                           "--search-term", "--limit", "--period", "--full", "--years-back", "--no-ollama", "--no-related-trials",
                           "--out", "--moa", "--generate-plan", "--freetext", "--intake-only", "--report-type",
                           "--from-run", "Environment:", "SOLVANE_OPENFDA_API_KEY"};
  // clang-format on
  size_t at = 0;
  for (const char* option : options) {
    size_t found = help.find(option, at);
    ASSERT_NE(found, std::string::npos) << option << " missing or out of order";
    at = found;
  }
  const char* texts[] = {
      "small_molecule | peptide | natural_product | biologic_gene_cell_therapy (the last is a partial-support option "
      "-- see ENTITY_TYPES' own comment for exactly which report sections hold up for it and which don't)",
      "Optional path to a .txt/.docx/.pdf file whose text is extracted (and summarized via local AI) and merged into "
      "the additional-context field -- does not add a new intake field, just enriches the existing one. Repeat up to "
      "3 times to attach multiple files.",
      "Kept for consistency with other agents (informational only)",
      "Parse --freetext into structured guesses (and, if --entity-type is also given, a keyword preview) and print "
      "INTAKE_ANALYSIS_JSON:, then exit -- no report is built. Used by the GUI's single-box + pop-up intake flow.",
  };
  for (const char* text : texts) EXPECT_NE(help.find(text), std::string::npos) << text;

  Parsed version = parse({"--version"});
  EXPECT_EQ(version.result.exit_code, 0);
  EXPECT_EQ(version.out, std::string("torvane ") + TORVANE_VERSION + "\n");
}

TEST(CommandLine, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<int> expected;
  } cases[] = {
      // clang-format off
      {"8", 8},        {"+8", 8},           {"-8", -8},          {" 08 ", 8},         {"1_000", 1000},
      {"1__0", {}},    {"_1", {}},          {"1_", {}},          {"8.0", {}},         {"1e3", {}},
      {"", {}},        {"-", {}},           {"0x10", {}},        {"2147483647", 2147483647},
      {"2147483648", {}}, {"-2147483648", -2147483647 - 1},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.expected) << c.text;
}

struct Prompted {
  std::string answer;
  std::string printed;
  bool ended = false;
};

template <typename F>
Prompted prompt(const std::string& input, F ask) {
  std::istringstream in(input);
  std::ostringstream stream;
  Output out(stream);
  Prompted result;
  try {
    result.answer = ask(out, in);
  } catch (const PromptEnded&) {
    result.ended = true;
  }
  result.printed = stream.str();
  return result;
}

TEST(Prompts, ChoiceNormalisesAnswersAndAsksAgain) {
  auto entity = [](Output& out, std::istream& in) { return _prompt_choice(out, in, "Entity type", ENTITY_TYPES()); };
  const std::string question =
      "Entity type [small_molecule (Small molecule), peptide (Peptide), natural_product (Natural product), "
      "biologic_gene_cell_therapy (Biologic / Gene & Cell Therapy)]: ";
  const std::string again =
      "  Please enter one of: small_molecule, peptide, natural_product, biologic_gene_cell_therapy\n";

  Prompted typed = prompt("  Natural Product \n", entity);
  EXPECT_EQ(typed.answer, "natural_product");
  EXPECT_EQ(typed.printed, question);

  Prompted retried = prompt("biologic\n\nPEPTIDE\n", entity);
  EXPECT_EQ(retried.answer, "peptide");
  EXPECT_EQ(retried.printed, question + again + question + again + question);

  Prompted ended = prompt("nothing useful\n", entity);
  EXPECT_TRUE(ended.ended);
  EXPECT_EQ(ended.printed, question + again + question);

  Prompted last_line_without_break = prompt(
      "clinical", [](Output& out, std::istream& in) { return _prompt_choice(out, in, "Development stage", STAGES()); });
  EXPECT_EQ(last_line_without_break.answer, "clinical");
}

TEST(Prompts, MoleculeIsTrimmedAndEndOfInputEnds) {
  auto ask = [](Output& out, std::istream& in) { return prompt_molecule(out, in); };
  Prompted answered = prompt("  GLP-1 \t\n", ask);
  EXPECT_EQ(answered.answer, "GLP-1");
  EXPECT_EQ(answered.printed, "Target/molecule (name, structure, sequence, or keywords): ");
  EXPECT_EQ(prompt("   \n", ask).answer, "");
  EXPECT_TRUE(prompt("", ask).ended);
}

TEST(Prompts, MultilineReadsUntilEmptyLineOrEnd) {
  auto ask = [](Output& out, std::istream& in) { return prompt_multiline(out, in); };
  const std::string intro =
      "\nOptional: paste extra context (synonyms, mechanism, formulation notes). Press Enter on a blank line when "
      "done, or just press Enter now to skip:\n";
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"skip", "\n", ""},
      {"end of input at once", "", ""},
      {"lines until blank", "  first\nsecond  \n\nnot read\n", "first\nsecond"},
      {"a line of spaces is not empty", "a\n   \nb\n\n", "a\n   \nb"},
      {"end of input ends the block", "only line", "only line"},
  };
  for (const auto& c : cases) {
    Prompted p = prompt(c.input, ask);
    EXPECT_FALSE(p.ended) << c.name;
    EXPECT_EQ(p.answer, c.expected) << c.name;
    EXPECT_EQ(p.printed, intro) << c.name;
  }
}

}  // namespace
}  // namespace torvane
