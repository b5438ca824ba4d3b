#include "agent/run.h"

#include <exception>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>

#include "agent/saved_run.h"
#include "ai/attachments.h"
#include "ai/development_plan.h"
#include "ai/intake_preview.h"
#include "ai/ollama.h"
#include "core/protocol.h"
#include "core/reporting_window.h"
#include "core/run_state.h"
#include "core/runtime_paths.h"
#include "core/text.h"
#include "core/vocab.h"
#include "documents/plan_documents.h"
#include "documents/renderers.h"
#include "documents/workbook.h"
#include "evidence/profile.h"
#include "evidence/reference_store.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

Renderer renderer_of_key(std::string_view key) {
  if (key == PRE_SCREEN_REPORT) return generate_report;
  if (key == ASSET_VALUATION_FTO_REPORT) return generate_asset_valuation_fto_report;
  if (key == COMPETITIVE_INTEL_REPORT) return generate_competitive_intelligence_report;
  if (key == DERISKING_REPORT) return generate_derisking_report;
  return nullptr;
}

}  // namespace

const std::vector<ReportType>& REPORT_TYPES() {
  static const std::vector<ReportType> table = [] {
    std::vector<ReportType> types;
    for (const auto& names : REPORT_TYPE_NAMES)
      types.push_back({std::string(names.key), std::string(names.file_prefix), std::string(names.building_label),
                       renderer_of_key(names.key)});
    return types;
  }();
  return table;
}

const PlanWriters& PLAN_WRITERS() {
  static const PlanWriters writers = {generate_product_development_plan, generate_product_development_plan_docx,
                                      generate_investor_deck_pptx};
  return writers;
}

namespace {

// The three lines the desktop program acts on. Only this writer prints them; every other line
// that carries outside text goes through printable(), so no answer can start one.
void print_protocol_line(Output& out, std::string_view prefix, const std::string& payload) {
  out.line(std::string(prefix) + payload);
}

struct ModelState {
  bool use_ollama = false;
  std::optional<std::string> skip_reason;
};

// The availability check (unless switched off); a fallback model replaces the run's model.
ModelState check_model(const CommandLine& options, Context& ctx, bool announce_change) {
  ModelState state;
  ctx.model_skipped = options.no_ollama;
  if (options.no_ollama) return state;
  Availability availability = check_ollama_available(ctx, ctx.ollama_url(), ctx.ollama_model);
  state.use_ollama = availability.ok;
  state.skip_reason = availability.skip_reason;
  adopt_resolved_model(ctx.out, availability, ctx.ollama_model, announce_change);
  return state;
}

// Runs one document writer. A document that cannot be saved costs only itself: the run says so in
// one bracketed line and goes on, so the summary of the report already saved is still printed.
bool write_document(Context& ctx, const std::string& document, const std::string& path,
                    const std::function<void()>& write) {
  try {
    write();
    return true;
  } catch (const std::exception& e) {
    ctx.out.line(
        printable("  [Could not save the " + document + " (" + path + "): " + clean_text(std::string(e.what())) + "]"));
  }
  return false;
}

// --- The steps of a report run -------------------------------------------------------------

// The intake, prompting for what the command line left out; nullopt when the run must end.
std::optional<Intake> intake_from_command_line(const CommandLine& options, Context& ctx, std::istream& in) {
  Intake intake;
  intake.entity_type =
      options.entity_type ? *options.entity_type : _prompt_choice(ctx.out, in, "Entity type", ENTITY_TYPES());
  if (options.molecule && !trim(*options.molecule).empty())
    intake.molecule = *options.molecule;
  else
    intake.molecule = prompt_molecule(ctx.out, in);
  if (intake.molecule.empty()) {
    ctx.out.line("No molecule/target entered, exiting.");
    return std::nullopt;
  }
  intake.stage = options.stage ? *options.stage : _prompt_choice(ctx.out, in, "Development stage", STAGES());
  try {
    validate_intake(intake.entity_type, intake.stage, options.species.key());
  } catch (const ValidationError& e) {
    ctx.out.line(printable(std::string("Invalid intake: ") + e.what()));
    return std::nullopt;
  }
  intake.species = options.species;
  // A given --context, even empty, suppresses the prompt.
  intake.context = options.context ? *options.context : prompt_multiline(ctx.out, in);
  intake.search_terms = chosen_search_terms(options.search_terms);
  return intake;
}

void merge_attachments(const CommandLine& options, Context& ctx, Intake& intake, bool use_ollama) {
  if (options.context_files.empty()) return;
  MergeResult merged = merge_attachments_into_context(ctx, intake.context.value_or(""), options.context_files,
                                                      intake.molecule, use_ollama);
  intake.context = merged.context;
  for (const auto& note : merged.notes) ctx.out.line(printable("[Attachment] " + note));
}

ProfileRequest profile_request(const CommandLine& options, const Intake& intake, const ModelState& model,
                               const DateWindow& window) {
  ProfileRequest request;
  request.intake = intake;
  request.use_ollama = model.use_ollama;
  request.skip_reason = model.skip_reason;
  request.limit = options.limit;
  request.from_date = window.start;
  request.to_date = window.end;
  request.window_label = window.label;
  request.searched_before = window.searched_terms;
  request.include_related_trials = !options.no_related_trials;
  request.read_trial_summaries =
      options.report_type == PRE_SCREEN_REPORT || options.report_type == COMPETITIVE_INTEL_REPORT;
  return request;
}

const std::optional<std::string>& given_out(const CommandLine& options) {
  static const std::optional<std::string> none;
  // An empty --out names no file: the default name is used.
  return options.out && !options.out->empty() ? options.out : none;
}

// A bad --out must cost nothing: its folder is created and a write tried before any outside call.
bool output_place_ok(const CommandLine& options, Context& ctx) {
  const auto& out = given_out(options);
  if (!out) return true;
  const Status place = prepare_output_place(*out);
  if (place) return true;
  ctx.out.line(printable("Cannot write the report to " + *out + ": " + place.reason() + "."));
  return false;
}

// Plans and decks go beside the report: into --out's folder when given, else the reports folder.
std::string documents_folder(const CommandLine& options, const RunDeps& deps) {
  const auto& out = given_out(options);
  return out ? std::filesystem::path(*out).parent_path().string() : deps.reports_dir;
}

// A generated name never replaces an earlier document: a taken one gets " (2)", " (3)" ...
std::string generated_path(Context& ctx, const std::string& folder, const std::string& prefix, const std::string& slug,
                           const std::string& extension) {
  return first_free_path(join_path(folder, prefix + "_" + slug + "_" + iso_date(ctx.clock.local_now()) + extension));
}

const ReportType& report_type_of(const RunDeps& deps, const std::string& key) {
  for (const auto& candidate : deps.report_types)
    if (candidate.key == key && candidate.render) return candidate;
  throw std::runtime_error("unknown report type '" + key + "'");
}

// Renders the chosen report type; returns the path written (--out as given, else a free name).
std::string write_report(const CommandLine& options, Context& ctx, const RunDeps& deps, const Profile& profile) {
  const ReportType& type = report_type_of(deps, options.report_type);
  const auto& out = given_out(options);
  const std::string path =
      out ? *out : generated_path(ctx, deps.reports_dir, type.prefix, slugify(profile.intake.molecule), ".docx");
  ctx.out.line("");
  ctx.out.line("Building " + type.label + "...");
  type.render(ctx, profile, path);
  return path;
}

// The run-state topic: one per entity type and molecule.
std::string topic_of(const Intake& intake) { return intake.entity_type + "_" + intake.molecule; }

// Keeps what the renderers read, so other documents of this asset need no new gathering. Losing it
// costs only that, never the report already written.
// A run rendered again keeps the cost of its own gathering (`gathered_use`): the render asked the
// model nothing.
void keep_saved_run(Context& ctx, const RunDeps& deps, const Profile& profile, const std::optional<std::string>& moa,
                    const std::string& report_type, const std::string& report_path,
                    const std::optional<Json>& gathered_use = std::nullopt) {
  SavedRun run;
  run.profile = profile;
  run.run_at = ctx.clock.local_now();
  run.moa = moa;
  run.report_type = report_type;
  run.report_path = report_path;
  if (gathered_use)
    run.model_use = gathered_use;
  else if (model_cost_line(ctx))
    run.model_use = model_cost_record(ctx);
  const Status kept = save_run(deps.state_dir, topic_of(profile.intake), std::move(run));
  if (!kept) ctx.out.line(printable("  [Could not keep this run for later documents: " + kept.reason() + "]"));
}

// The workbook beside the report (a free name: an earlier workbook is never replaced); false when
// it could not be written, which costs only the workbook.
bool write_evidence_workbook(Context& ctx, const Profile& profile, const std::string& report_path,
                             const std::optional<Json>& model_use) {
  const std::string path = first_free_path(workbook_path_for(report_path));
  WorkbookRun run;
  run.run_at = ctx.clock.local_now();
  run.model = model_use ? string_member(*model_use, "model") : ctx.ollama_model;
  if (run.model.empty()) run.model = ctx.ollama_model;
  run.report_path = report_path;
  const Status written = write_workbook(profile, run, path);
  if (!written) {
    ctx.out.line(printable("  [Could not save the evidence workbook (" + path + "): " + written.reason() + "]"));
    return false;
  }
  ctx.out.line(printable(std::string(WORKBOOK_SAVED_PREFIX) + " " + path));
  return true;
}

void print_report_saved(Context& ctx, const std::string& path) {
  ctx.out.line("");
  print_protocol_line(ctx.out, REPORT_SAVED_PREFIX, " " + path);
}

// The plan and the deck; false when either could not be saved. `source_report`: the report the run
// wrote, which the plan names as its source.
bool write_plan_and_deck(Context& ctx, const RunDeps& deps, const std::string& folder, const Profile& profile,
                         const std::optional<std::string>& moa, bool use_ollama, const std::string& source_report) {
  bool documents_saved = true;
  const std::string slug = slugify(profile.intake.molecule);
  ctx.out.line("");
  const std::string plan_path = generated_path(ctx, folder, "ProductDevelopmentPlan", slug, ".docx");
  ctx.out.line("Building Product Development Plan...");
  Json plan = deps.plan.generate_plan(ctx, profile, moa, use_ollama);
  if (plan.is_object() && !source_report.empty())
    plan["source_report"] = std::filesystem::path(source_report).filename().string();
  if (write_document(ctx, "Product Development Plan", plan_path,
                     [&] { deps.plan.write_plan_docx(ctx, profile, moa, plan, plan_path); })) {
    ctx.out.line(printable(std::string(PLAN_SAVED_PREFIX) + " " + plan_path));
  } else {
    documents_saved = false;
  }
  const std::string deck_path = generated_path(ctx, folder, "InvestorDeck_DRAFT", slug, ".pptx");
  ctx.out.line("Building draft Investor Deck...");
  bool deck_written = false;
  if (write_document(ctx, "draft Investor Deck", deck_path,
                     [&] { deck_written = deps.plan.write_deck_pptx(ctx, profile, moa, plan, deck_path); })) {
    if (deck_written) ctx.out.line(printable(std::string(DECK_SAVED_PREFIX) + " " + deck_path));
  } else {
    documents_saved = false;
  }
  return documents_saved;
}

// The windowed lookups (adverse events and recalls): the terms they searched and whether they all
// answered.
struct WindowedLookups {
  std::vector<std::string> search_terms;
  bool answered = true;
};

WindowedLookups windowed_lookups(const Profile& profile) {
  const bool animal = profile.is_animal();
  const std::optional<std::vector<std::string>>* failed = nullptr;
  WindowedLookups lookups;
  if (animal && profile.animal_veterinary) {
    lookups.search_terms = profile.animal_veterinary->search_terms;
    failed = &profile.animal_veterinary->failed_queries;
  } else if (!animal && profile.openfda) {
    lookups.search_terms = profile.openfda->search_terms;
    failed = &profile.openfda->failed_queries;
  }
  if (failed && *failed)
    for (const auto& path : **failed)
      if (animal || path.find("event") != std::string::npos || path.find("enforcement") != std::string::npos)
        lookups.answered = false;
  return lookups;
}

// The state moves on only when the windowed lookups answered, so reports missed by a failed run
// are searched again; it names the terms searched, so a term added later gets the whole span.
void save_run_state(Context& ctx, const RunDeps& deps, const std::string& topic, const Profile& profile) {
  const WindowedLookups lookups = windowed_lookups(profile);
  if (!lookups.answered) {
    ctx.out.line(
        "  [Run state not updated: the adverse-event or recall lookups did not answer, so the next run searches this "
        "run's window again]");
    return;
  }
  const std::string end = profile.reporting_window ? profile.reporting_window->end.value_or("") : std::string();
  const Status saved =
      save_state(deps.state_dir, topic, end.empty() ? iso_date(ctx.clock.local_now()) : end, lookups.search_terms);
  if (!saved) throw std::runtime_error("could not save the run state: " + saved.reason());
}

// The run's last model request is behind it: one line on what the model cost, and the server may
// unload the model soon.
void end_model_use(Context& ctx) {
  if (auto line = model_cost_line(ctx)) {
    ctx.out.line(*line);
    release_model(ctx);
  }
}

void print_summary(Context& ctx, const Profile& profile) {
  print_protocol_line(ctx.out, SUMMARY_JSON_PREFIX, dump_protocol_json(build_report_summary(profile)));
}

// --- The two flows ------------------------------------------------------------------------------

int report_flow(const CommandLine& options, Context& ctx, std::istream& in, const RunDeps& deps) {
  if (!output_place_ok(options, ctx)) return 1;
  std::optional<Intake> intake = intake_from_command_line(options, ctx, in);
  if (!intake) return 1;
  ModelState model = check_model(options, ctx, true);
  merge_attachments(options, ctx, *intake, model.use_ollama);

  const std::string topic = topic_of(*intake);
  DateWindow window =
      resolve_date_window(deps.state_dir, topic, options.full, options.period, options.years_back, ctx.clock, ctx.out);
  ctx.out.line(printable(std::string(REPORTING_WINDOW_PREFIX) + " " + window.label));
  const Profile profile = build_regulatory_profile(ctx, profile_request(options, *intake, model, window));

  // Every document of the run, and its saved run, carry one moment, so a document rendered later
  // from the saved run is dated exactly as this run's own.
  StoppedClock clock(ctx.clock.local_now());
  Context doc_ctx = ctx.with_clock(clock);
  // The report first, so a failed render leaves the previous state as it was.
  const std::string report_path = write_report(options, doc_ctx, deps, profile);
  save_run_state(doc_ctx, deps, topic, profile);
  keep_saved_run(doc_ctx, deps, profile, options.moa, options.report_type, report_path);
  print_report_saved(doc_ctx, report_path);
  bool documents_saved = !options.workbook || write_evidence_workbook(doc_ctx, profile, report_path, std::nullopt);

  if (options.generate_plan && !write_plan_and_deck(doc_ctx, deps, documents_folder(options, deps), profile,
                                                    options.moa, model.use_ollama, report_path))
    documents_saved = false;
  end_model_use(doc_ctx);
  print_summary(doc_ctx, profile);
  return documents_saved ? 0 : 1;
}

// Other documents from a saved run: nothing is gathered again, and no service is asked except the
// local model of the plan step. Documents carry the moment the run was gathered.
int from_run_flow(const CommandLine& options, Context& ctx, const RunDeps& deps) {
  if (!output_place_ok(options, ctx)) return 1;
  LoadedRun loaded = load_saved_run(deps.state_dir, *options.from_run);
  if (!loaded.run) {
    ctx.out.line(printable(loaded.error));
    return 1;
  }
  const SavedRun& saved = *loaded.run;
  StoppedClock clock(saved.run_at);
  Context run_ctx = ctx.with_clock(clock);
  ctx.out.line(printable("Rendering from the run of " + iso_date(saved.run_at) + " saved in " + loaded.file));

  // --generate-plan or --workbook alone asks for those only; anything else writes a report.
  std::string report_path = saved.report_path;
  bool report_written = false;
  if (options.report_type_given || (!options.generate_plan && !options.workbook)) {
    report_path = write_report(options, run_ctx, deps, saved.profile);
    report_written = true;
    keep_saved_run(run_ctx, deps, saved.profile, saved.moa, options.report_type, report_path, saved.model_use);
    print_report_saved(run_ctx, report_path);
  }
  // The workbook goes beside the report written now, else beside --out, else beside the run's own.
  const std::string workbook_beside = !report_written && options.out ? *options.out : report_path;
  bool documents_saved =
      !options.workbook || write_evidence_workbook(run_ctx, saved.profile, workbook_beside, saved.model_use);
  if (options.generate_plan) {
    ModelState model = check_model(options, run_ctx, true);
    if (!write_plan_and_deck(run_ctx, deps, documents_folder(options, deps), saved.profile,
                             options.moa ? options.moa : saved.moa, model.use_ollama, report_path))
      documents_saved = false;
  }
  ctx.ollama_model = run_ctx.ollama_model;
  end_model_use(run_ctx);
  print_summary(run_ctx, saved.profile);
  return documents_saved ? 0 : 1;
}

}  // namespace

int run_report(const CommandLine& options, Context& ctx, std::istream& in, std::ostream& err, const RunDeps& deps) {
  try {
    return options.from_run ? from_run_flow(options, ctx, deps) : report_flow(options, ctx, in, deps);
  } catch (const PromptEnded& e) {
    ctx.out.line("");
    err << "torvane: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "torvane: error: " << exception_text(e) << "\n";
  } catch (...) {
    err << "torvane: error: unexpected failure\n";
  }
  err.flush();
  return 1;
}

int run_intake_preview(const CommandLine& options, Context& ctx, std::ostream& err) {
  try {
    ModelState model = check_model(options, ctx, false);
    PreviewRequest request;
    request.freetext = options.freetext.value_or("");
    request.entity_type = options.entity_type;
    // A blank --molecule is no molecule, as in a report run: the parsed one is used instead.
    if (options.molecule && !trim(*options.molecule).empty()) request.molecule = options.molecule;
    request.moa = options.moa;
    request.use_ollama = model.use_ollama;
    Json envelope = build_intake_preview(ctx, request);
    print_protocol_line(ctx.out, INTAKE_JSON_PREFIX, dump_protocol_json(envelope));
    return 0;
  } catch (const std::exception& e) {
    err << "torvane: error: " << exception_text(e) << "\n";
  } catch (...) {
    err << "torvane: error: unexpected failure\n";
  }
  err.flush();
  return 1;
}

int run_torvane(const std::vector<std::string>& args, Context& ctx, std::istream& in, std::ostream& err,
                const RunDeps& deps) {
  std::vector<std::string> keys;
  for (const auto& type : deps.report_types) keys.push_back(type.key);
  ParseResult parsed = parse_command_line(args, keys, ctx.out.stream(), err);
  if (parsed.exit_code) return *parsed.exit_code;
  // A service that refused or timed out once is not asked again in this run.
  DeadServiceGuard guard(ctx.http);
  Context run_ctx = ctx.with_http(guard);
  if (parsed.options.update_reference_data) return update_reference_data(run_ctx) ? 0 : 1;
  const int status = parsed.options.intake_only ? run_intake_preview(parsed.options, run_ctx, err)
                                                : run_report(parsed.options, run_ctx, in, err, deps);
  ctx.ollama_model = run_ctx.ollama_model;  // the model the run settled on stays visible to the caller
  return status;
}

}  // namespace torvane
