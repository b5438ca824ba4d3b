/*
 * Turns an argument list into a CommandLine and reads intake answers from terminal prompts.
 * Constructing a Parser registers every option against one of its own members; the parse fills
 * those members, and result() then converts them to typed options. result() may only follow a
 * parse that gave no exit code, because its number conversions rely on checks made during that
 * parse. The prompt functions do not use the parser: they write through Output and read lines from
 * the stream they are given.
 */
#include "agent/cli.h"
#include "core/protocol.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "ai/attachments.h"
#include "core/command_parser.h"
#include "core/reporting_window.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// The keys are typed by hand here, while the accepted ones come from ENTITY_TYPES(), so a change
// to that table needs this text changed as well.
const char* const ENTITY_TYPE_HELP =
    "small_molecule | peptide | natural_product | biologic_gene_cell_therapy (the last is a partial-support option "
    "-- see ENTITY_TYPES' own comment for exactly which report sections hold up for it and which don't)";
const char* const SPECIES_HELP =
    "human | animal -- default human (routes to FDA-CVM/animal & veterinary data instead of human openFDA data)";
const char* const MOA_HELP =
    "Optional mechanism-of-action description -- drives the optional Product Development Plan / Investor Deck "
    "outputs (--generate-plan). Not part of the shared 3-field intake contract; additive, like --species.";
const char* const GENERATE_PLAN_HELP =
    "Also generate a Product Development Plan (.docx) and a draft Investor Deck (.pptx) from this run's findings "
    "plus --moa.";
const char* const WORKBOOK_HELP =
    "Also write the evidence workbook (.xlsx) beside the report: every table of the run as a sheet to sort and filter. "
    "With --from-run alone (no --report-type) only the workbook is written.";
const char* const FREETEXT_HELP =
    "Single free-text intake blob (chat-style GUI mode) -- used with --intake-only to extract structured guesses "
    "without running a full report.";
const char* const INTAKE_ONLY_HELP =
    "Parse --freetext into structured guesses (and, if --entity-type is also given, a keyword preview) and print "
    "INTAKE_ANALYSIS_JSON:, then exit -- no report is built. Used by the GUI's single-box + pop-up intake flow.";
const char* const UPDATE_REFERENCE_HELP =
    "Download FDA's Orange Book and Purple Book files again into the cache (SOLVANE_ORANGEBOOK_URL, "
    "SOLVANE_PURPLEBOOK_URL), print what was fetched, then exit -- no report is built.";
// The count of four is plain text; the accepted keys come from the report_types list handed to the
// Parser.
const char* const REPORT_TYPE_HELP =
    "Which report to build from the Report Hub -- defaults to the original Academic/TTO Asset Pre-Screen report. "
    "All four share the same underlying data-gathering step (build_regulatory_profile); this only changes which "
    "document gets rendered from it.";

// Nothing in this file drops blanks or repeats or stops at ten: result() passes the collected list
// on, and the rules described here have to be applied by whoever uses it.
const char* const SEARCH_TERM_HELP =
    "A search term of your own for the openFDA, orphan-drug, NADAC and FDA-CVM searches. Repeat it for each term: "
    "the terms given replace the ones the run would build (the molecule's name variants and the products local AI "
    "suggests for a class), blank ones and exact repeats dropped, the first 10 used. The class expansion still runs "
    "for its entity-type check and the indications and mechanism it reads from the context.";

const char* const FROM_RUN_HELP =
    "Render from a saved run instead of gathering again -- no service is asked (only --generate-plan's own model "
    "step asks the local model). PATH is a report written by an earlier run, whose saved run is found in the state "
    "folder, or the saved-run .json file itself. Writes the --report-type report (the default type when neither "
    "option is given); --generate-plan alone writes only the plan and deck, with --moa or else the saved run's own. "
    "--out works as in a normal run; the intake and search options are ignored. Every successful report run saves "
    "its run (the newest 20 per topic are kept).";
// The defaults quoted are plain text. get_ollama_model and get_ollama_timeout take theirs from
// constants, so keep the two in step.
const char* const ENVIRONMENT_HELP =
    "Environment:\n"
    "  SOLVANE_OPENFDA_API_KEY  openFDA API key, sent with every openFDA request (without one openFDA allows about "
    "1,000 requests a day per address); never printed or saved\n"
    "  SOLVANE_OLLAMA_MODEL     local model name (default llama3)\n"
    "  SOLVANE_OLLAMA_TIMEOUT   seconds the local model may fall silent while it answers (default 90); its first "
    "words may take longer: twice this plus the time to read the prompt";

// A function rather than a constant because the number is taken from MAX_ATTACHMENTS, so the help
// follows that limit.
std::string context_file_help() {
  return "Optional path to a .txt/.docx/.pdf file whose text is extracted (and summarized via local AI) and merged "
         "into the additional-context field -- does not add a new intake field, just enriches the existing one. "
         "Repeat up to " +
         std::to_string(MAX_ATTACHMENTS) + " times to attach multiple files.";
}

// Keeps the order of the table, so the choices are handed over in vocabulary order.
std::vector<std::string> keys_of(const Vocabulary& table) {
  std::vector<std::string> keys;
  for (const auto& [key, label] : table) keys.push_back(key);
  return keys;
}

// Options are bound by reference to this object's strings, lists and flags, so it must stay where
// it was constructed: help_text and parse_command_line each keep one as a local and do not copy
// it. One object serves one parse, since nothing resets the members.
struct Parser {
  CommandParser parser{PARSER_DESCRIPTION, "torvane"};
  // Raw values; optional ones are read back through their option's count.
  std::string entity_type, molecule, stage, species = "human", context, limit, period, years_back, out, moa, freetext,
                                            report_type = std::string(PRE_SCREEN_REPORT);
  // Lists need no option pointer: an empty one already says that nothing was given.
  std::vector<std::string> context_files, search_terms;
  std::string from_run;
  bool full = false, no_ollama = false, no_related_trials = false, generate_plan = false, workbook = false,
       intake_only = false, update_reference_data = false;
  // Owned by the CLI11 app inside parser, so valid only as long as it lives. The constructor sets
  // each of them, and they are kept only for options where result() must tell "given" from "left
  // out".
  CLI::Option *entity_type_opt, *molecule_opt, *stage_opt, *context_opt, *limit_opt, *period_opt, *years_back_opt,
      *out_opt, *moa_opt, *freetext_opt, *report_type_opt, *from_run_opt;

  explicit Parser(const std::vector<std::string>& report_types) {
    // CLI11 treats this as a request that ends the parse, so it shows up as an exit code from
    // parse_command_line and has no field in CommandLine.
    parser.app.set_version_flag("--version", std::string("torvane ") + TORVANE_VERSION, "Print the version and exit");
    // Takes every value as text, numbers included, so that a check can refuse it during the parse
    // and result() can convert it afterwards. The option is returned so that a check can be
    // chained on and the pointer kept.
    auto value = [&](const std::string& name, std::string& target, const std::string& help, const char* type) {
      return parser.value_option(name, target, help, type);
    };
    auto flag = [&](const std::string& name, bool& target, const std::string& help) {
      return parser.flag_option(name, target, help);
    };
    entity_type_opt =
        value("--entity-type", entity_type, ENTITY_TYPE_HELP, "KEY")->check(choices(keys_of(ENTITY_TYPES())));
    molecule_opt = value("--molecule", molecule, "Target/molecule name, structure, sequence, or keywords", "TEXT");
    stage_opt = value("--stage", stage, "preclinical | clinical | approval_manufacturing | post_market", "KEY")
                    ->check(choices(keys_of(STAGES())));
    // No pointer is kept because the member starts as "human": there is a usable key whether or
    // not the option was given.
    value("--species", species, SPECIES_HELP, "KEY")->check(choices(keys_of(SPECIES())));
    context_opt = value("--context", context, "Optional extra context/description", "TEXT");
    parser.list_option("--context-file", context_files, context_file_help(), "PATH");
    parser.list_option("--search-term", search_terms, SEARCH_TERM_HELP, "TERM");
    // This check must accept only what parse_whole_number can convert, since result() dereferences
    // that conversion without testing it. The same holds for --years-back.
    limit_opt = value("--limit", limit, "Max results per openFDA category", "N")->check(whole_number());
    period_opt = value("--period", period, "Only include adverse events/recalls within this recent window", "KEY")
                     ->check(choices(period_keys()));
    flag("--full", full, "Ignore saved state / --period and run a full search");
    years_back_opt =
        value("--years-back", years_back, "Kept for consistency with other agents (informational only)", "N")
            ->check(whole_number());
    flag("--no-ollama", no_ollama, "Skip local Ollama synonym-expansion step");
    flag("--no-related-trials", no_related_trials, "Skip the ClinicalTrials.gov cross-reference section");
    out_opt = value("--out", out, "Output .docx path", "PATH");
    moa_opt = value("--moa", moa, MOA_HELP, "TEXT");
    flag("--generate-plan", generate_plan, GENERATE_PLAN_HELP);
    flag("--workbook", workbook, WORKBOOK_HELP);
    freetext_opt = value("--freetext", freetext, FREETEXT_HELP, "TEXT");
    flag("--intake-only", intake_only, INTAKE_ONLY_HELP);
    flag("--update-reference-data", update_reference_data, UPDATE_REFERENCE_HELP);
    // The caller supplies the keys, so adding a report type needs no change to the option itself.
    report_type_opt = value("--report-type", report_type, REPORT_TYPE_HELP, "KEY")->check(choices(report_types));
    from_run_opt = value("--from-run", from_run, FROM_RUN_HELP, "PATH");
    parser.app.footer(ENVIRONMENT_HELP);
  }

  // Builds a fresh CommandLine and leaves the parser unchanged. A new option needs a member, a
  // registration in the constructor and a line here; without the last it is parsed but never
  // reaches the caller.
  CommandLine result() const {
    CommandLine cl;
    // Presence is judged by the count, not by the text: an option counted with an empty value
    // becomes an optional holding "", while one left out becomes nullopt.
    auto given = [](const CLI::Option* opt, const std::string& v) {
      return opt->count() > 0 ? std::optional<std::string>(v) : std::nullopt;
    };
    cl.entity_type = given(entity_type_opt, entity_type);
    cl.molecule = given(molecule_opt, molecule);
    cl.stage = given(stage_opt, stage);
    // Always set, unlike the optional intake fields. The key is either the initial "human" or one
    // that passed the SPECIES() check.
    cl.species = Species::from_key(species);
    cl.context = given(context_opt, context);
    cl.context_files = context_files;
    cl.search_terms = search_terms;
    // Assigned only when the option was given; otherwise the RESULTS_LIMIT default in CommandLine
    // stands. Converting unconditionally would dereference the result for an empty string.
    if (limit_opt->count() > 0) cl.limit = *parse_whole_number(limit);
    cl.period = given(period_opt, period);
    cl.full = full;
    if (years_back_opt->count() > 0) cl.years_back = *parse_whole_number(years_back);
    cl.no_ollama = no_ollama;
    cl.no_related_trials = no_related_trials;
    cl.out = given(out_opt, out);
    cl.moa = given(moa_opt, moa);
    cl.generate_plan = generate_plan;
    cl.workbook = workbook;
    cl.freetext = given(freetext_opt, freetext);
    cl.intake_only = intake_only;
    cl.update_reference_data = update_reference_data;
    cl.report_type = report_type;
    // report_type always holds a key, so this flag is the only way to tell an explicit request for
    // the default report from no request. The --from-run help depends on that difference:
    // --workbook or --generate-plan alone writes no report.
    cl.report_type_given = report_type_opt->count() > 0;
    cl.from_run = given(from_run_opt, from_run);
    return cl;
  }
};

}  // namespace

// Builds a complete Parser but parses nothing, so the text comes from the same registrations that
// a real parse uses.
std::string help_text(const std::vector<std::string>& report_types) {
  Parser parser(report_types);
  return parser.parser.app.help();
}

ParseResult parse_command_line(const std::vector<std::string>& args, const std::vector<std::string>& report_types,
                               std::ostream& out, std::ostream& err) {
  Parser parser(report_types);
  ParseResult result;
  result.exit_code = parser.parser.parse(args, out, err);
  // Skipped when the process should end, because the members may then be only partly filled;
  // options keeps its defaults in that case.
  if (!result.exit_code) result.options = parser.result();
  return result;
}

// The prompt shows each key with its label, while the message after a wrong answer repeats the
// keys alone. Only keys are matched, so typing a label works just when it normalises to its key.
std::string _prompt_choice(Output& out, std::istream& in, const std::string& name, const Vocabulary& options) {
  std::string prompt = name + " [";
  std::string keys;
  for (size_t i = 0; i < options.size(); ++i) {
    if (i) {
      prompt += ", ";
      keys += ", ";
    }
    prompt += options[i].first + " (" + options[i].second + ")";
    keys += options[i].first;
  }
  prompt += "]: ";
  // Left only by a valid answer or by the exception: a blank line counts as a wrong answer and is
  // asked again.
  while (true) {
    out.write(prompt);
    std::string line;
    // Without the throw the loop would never end on closed input, as every further read fails at
    // once.
    if (!std::getline(in, line)) throw PromptEnded("end of input at the prompt \"" + name + "\"");
    std::string answer = to_lower(trim(line));
    // Lets " Small Molecule " match small_molecule. Each inner space becomes one underscore, so
    // two spaces between the words give two and do not match.
    std::replace(answer.begin(), answer.end(), ' ', '_');
    if (has_key(options, answer)) return answer;
    out.line("  Please enter one of: " + keys);
  }
}

// Asks once and accepts a blank answer, so the caller must deal with an empty string. Letter case
// is kept, unlike in _prompt_choice.
std::string prompt_molecule(Output& out, std::istream& in) {
  out.write("Target/molecule (name, structure, sequence, or keywords): ");
  std::string line;
  if (!std::getline(in, line)) throw PromptEnded("end of input at the molecule prompt");
  return trim(line);
}

// Supplies only the wording and leaves the reading to the overload that takes the prompt text.
std::string prompt_multiline(Output& out, std::istream& in) {
  return prompt_multiline(out, in,
                          "Optional: paste extra context (synonyms, mechanism, formulation notes). Press Enter on a "
                          "blank line when done, or just press Enter now to skip:");
}

}  // namespace torvane
