#include "trials_tool/run.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <istream>
#include <ostream>
#include <set>
#include <stdexcept>

#include "ai/ollama.h"
#include "core/command_line.h"
#include "core/reporting_window.h"
#include "core/run_state.h"
#include "core/runtime_paths.h"
#include "core/text.h"
#include "documents/trials_report.h"
#include "platform/calendar.h"
#include "platform/http.h"
#include "platform/unicode.h"
#include "trials/clinicaltrials_agent.h"

namespace torvane::trials_tool {

namespace ct = clinicaltrials_agent;

namespace {

const char* const CONTEXT_PROMPT =
    "Optional: paste extra context about what you're looking for. Press Enter on a blank line when done, or just "
    "press Enter now to skip:";

struct ModelState {
  bool use_ollama = false;
  std::optional<std::string> skip_reason;
  OllamaSettings settings;
};

// The run's model (SOLVANE_OLLAMA_MODEL, else the default), checked once as torvane checks it: a
// fallback to another installed model replaces it for every later request of the run.
ModelState check_model(const CommandLine& options, Context& ctx) {
  ModelState state;
  if (!options.no_ollama) {
    Availability availability = check_ollama_available(ctx, ctx.ollama_url(), ctx.ollama_model);
    state.use_ollama = availability.ok;
    state.skip_reason = availability.skip_reason;
    if (availability.ok) adopt_resolved_model(ctx.out, availability, ctx.ollama_model, true);
  }
  state.settings = run_ollama_settings(ctx);
  return state;
}

void remember_run(const ToolFolders& folders, const std::string& topic, const DateWindow& window, Context& ctx) {
  // The tool's folder sits one level below the shared .agent_state, which may not exist yet;
  // save_state reports whatever still stands in the way.
  std::error_code ignored;
  std::filesystem::create_directories(folders.state_dir, ignored);
  const Status saved = save_state(folders.state_dir, topic, window.end ? *window.end : iso_date(ctx.clock.local_now()));
  if (!saved) throw std::runtime_error("could not save the run state: " + saved.reason());
}

int topic_flow(const CommandLine& options, Context& ctx, std::istream& in, const ToolFolders& folders) {
  // 1: end of input at the prompt is an empty answer.
  std::string topic;
  if (options.topic && !trim(*options.topic).empty()) {
    topic = *options.topic;
  } else {
    ctx.out.write("Enter your topic of interest: ");
    std::string line;
    if (std::getline(in, line)) topic = trim(line);
  }
  if (topic.empty()) {
    ctx.out.line("No topic entered, exiting.");
    return 1;
  }

  // 2: a given --context, even empty, suppresses the prompt.
  const std::string context = options.context ? *options.context : prompt_multiline(ctx.out, in, CONTEXT_PROMPT);

  // 3
  ModelState model = check_model(options, ctx);

  // 4
  const DateWindow window = resolve_date_window(folders.state_dir, topic, options.full, options.period,
                                                options.years_back, ctx.clock, ctx.out);

  // 5
  std::vector<std::string> phrases = ct::build_search_terms(ctx, topic, context, model.use_ollama, model.settings);
  ctx.out.line("");
  ctx.out.line(printable("Searching ClinicalTrials.gov for: " + list_form(phrases)));

  // 6: when not one request was answered the registry was not searched at all, which is neither
  // "nothing found" nor a run worth remembering (the next window would skip what was missed).
  int limit = options.limit;
  if (limit > LISTED_MAX) {
    ctx.out.line("  [--limit " + grouped(limit) + " is more than one report lists: listing at most " +
                 grouped(LISTED_MAX) + " trials]");
    limit = LISTED_MAX;
  }
  ct::TrialSearch search = ct::search_trials_in_window(ctx, phrases, limit, ct::PostedWindow{window.start, window.end});
  if (search.failed()) {
    ctx.out.line(printable("ClinicalTrials.gov search failed: " + search.last_error));
    return 1;
  }

  // 7
  if (search.studies.empty()) {
    ctx.out.line("No matching trials found for this window.");
    remember_run(folders, topic, window, ctx);
    return 0;
  }

  // 8: the first trials are enriched; the rest of a long list keeps its registry facts.
  TrialsReportRequest request;
  request.topic = topic;
  request.period_label = window.label;
  request.use_ollama = model.use_ollama;
  request.model = model.settings;
  request.skip_reason = model.skip_reason;
  request.counted.phrases = search.phrases;
  request.counted.limit_reached = search.limit_reached;
  request.counted.windowed = window.start || window.end;
  ctx.out.line("Found " + grouped(static_cast<long long>(search.studies.size())) +
               " trials. Enriching with sponsor-history/related-trial/translational data...");
  ctx.out.line(
      printable("  Trials found: " + trials_found_text(static_cast<int>(search.studies.size()), request.counted)));
  std::set<std::string> listed;
  for (const auto& study : search.studies) listed.insert(ct::nct_id_of(study));
  const int enriched = std::min(static_cast<int>(search.studies.size()), ENRICH_LIMIT);
  const std::string not_enriched = "not enriched -- only the first " + std::to_string(ENRICH_LIMIT) +
                                   " trials of a report are looked up and read by the model";
  Json trials = Json::array();
  for (const auto& study : search.studies) {
    if (static_cast<int>(trials.size()) == enriched) {
      ctx.out.line("  the first " + grouped(enriched) + " of " +
                   grouped(static_cast<long long>(search.studies.size())) +
                   " trials enriched; the others keep their registry facts only");
    }
    if (static_cast<int>(trials.size()) >= enriched) {
      trials.push_back(ct::registry_trial(study, not_enriched));
      continue;
    }
    Json trial = ct::enrich_trial(ctx, study, model.use_ollama, model.skip_reason, model.settings, listed);
    ctx.out.line(printable("  processed: " + take_cp(string_member(trial, "title"), 70)));
    trials.push_back(std::move(trial));
  }
  request.counted.enriched = enriched;
  if (options.no_ollama) request.skip_reason = "switched off with --no-ollama";

  // 9: an empty --out names no file; the default name is used.
  const std::string output_path = options.out && !options.out->empty()
                                      ? *options.out
                                      : join_path(folders.reports_dir, "ClinicalTrials_Report_" + slugify(topic) + "_" +
                                                                           iso_date(ctx.clock.local_now()) + ".docx");

  // 10: the report first, so a failed render leaves the previous state as it was.
  generate_trials_report(ctx, request, trials, output_path);
  remember_run(folders, topic, window, ctx);
  ctx.out.line("");
  ctx.out.line("Report saved to: " + output_path);
  return 0;
}

}  // namespace

ToolFolders tool_folders(const std::string& program_folder) {
  return {join_path(state_dir_for(program_folder), "trials"), user_reports_dir(program_folder)};
}

int run_topic_report(const CommandLine& options, Context& ctx, std::istream& in, std::ostream& err,
                     const ToolFolders& folders) {
  try {
    // A service that refused or timed out once is not asked again in this run.
    DeadServiceGuard guard(ctx.http);
    Context run_ctx = ctx.with_http(guard);
    return topic_flow(options, run_ctx, in, folders);
  } catch (const std::exception& e) {
    err << PROGRAM_NAME << ": error: " << exception_text(e) << "\n";
  } catch (...) {
    err << PROGRAM_NAME << ": error: unexpected failure\n";
  }
  err.flush();
  return 1;
}

int run_trials_tool(const std::vector<std::string>& args, Context& ctx, std::istream& in, std::ostream& err,
                    const ToolFolders& folders) {
  ParseResult parsed = parse_command_line(args, ctx.out.stream(), err);
  if (parsed.exit_code) return *parsed.exit_code;
  return run_topic_report(parsed.options, ctx, in, err, folders);
}

}  // namespace torvane::trials_tool
