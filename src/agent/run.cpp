#include "agent/run.h"

#include <exception>
#include <istream>
#include <ostream>

#include "core/text.h"
#include "core/reporting_window.h"
#include "core/run_state.h"
#include "core/runtime_paths.h"
#include "core/vocab.h"
#include "ai/attachments.h"
#include "ai/development_plan.h"
#include "ai/intake_preview.h"
#include "ai/ollama.h"
#include "documents/plan_documents.h"
#include "documents/renderers.h"
#include "evidence/profile.h"
#include "platform/unicode.h"

namespace torvane {

const std::vector<ReportType>& REPORT_TYPES() {
  static const std::vector<ReportType> table = {
      {"pre_screen", "Torvane_Report", "Academic/TTO Asset Pre-Screen report", generate_report},
      {"asset_valuation_fto", "AssetValuationFTO_Report", "Asset Valuation & FTO report",
       generate_asset_valuation_fto_report},
      {"competitive_intel", "CompetitiveIntelligence_Report", "Competitive Intelligence & Pipeline Disruption report",
       generate_competitive_intelligence_report},
      {"derisking", "DeRisking_DueDiligence_Report", "De-Risking & IND-Enabling Due Diligence report",
       generate_derisking_report},
  };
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
void print_protocol_line(Output& out, const char* prefix, const std::string& payload) {
  out.line(prefix + payload);
}

struct ModelState {
  bool use_ollama = false;
  std::optional<std::string> skip_reason;
};

// The availability check (unless switched off); a fallback model replaces the run's model.
ModelState check_model(const CommandLine& options, Context& ctx, bool announce_change) {
  ModelState state;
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
    ctx.out.line(printable("  [Could not save the " + document + " (" + path + "): " + clean_text(std::string(e.what())) + "]"));
  }
  return false;
}

int report_flow(const CommandLine& options, Context& ctx, std::istream& in, const RunDeps& deps) {
  // 1-4: the intake, prompting for what the command line left out.
  std::string entity_type =
      options.entity_type ? *options.entity_type : _prompt_choice(ctx.out, in, "Entity type", ENTITY_TYPES());
  std::string molecule;
  if (options.molecule && !trim(*options.molecule).empty())
    molecule = *options.molecule;
  else
    molecule = prompt_molecule(ctx.out, in);
  if (molecule.empty()) {
    ctx.out.line("No molecule/target entered, exiting.");
    return 1;
  }
  std::string stage = options.stage ? *options.stage : _prompt_choice(ctx.out, in, "Development stage", STAGES());
  const std::string& species = options.species;

  // 5
  try {
    validate_intake(entity_type, stage, species);
  } catch (const ValidationError& e) {
    ctx.out.line(printable(std::string("Invalid intake: ") + e.what()));
    return 1;
  }

  // 6: a given --context, even empty, suppresses the prompt.
  std::string context = options.context ? *options.context : prompt_multiline(ctx.out, in);

  // 7
  ModelState model = check_model(options, ctx, true);

  // 8
  if (!options.context_files.empty()) {
    MergeResult merged = merge_attachments_into_context(ctx, context, options.context_files, molecule, model.use_ollama);
    context = merged.context;
    for (const auto& note : merged.notes) ctx.out.line(printable("[Attachment] " + note));
  }

  // 9
  const std::string topic = entity_type + "_" + molecule;
  DateWindow window =
      resolve_date_window(deps.state_dir, topic, options.full, options.period, options.years_back, ctx.clock, ctx.out);
  ctx.out.line(printable("Reporting window (adverse events/recalls only): " + window.label));

  // 10
  ProfileRequest request;
  request.entity_type = entity_type;
  request.molecule = molecule;
  request.stage = stage;
  request.context = context;
  request.use_ollama = model.use_ollama;
  request.skip_reason = model.skip_reason;
  request.limit = options.limit;
  request.from_date = window.start;
  request.to_date = window.end;
  request.window_label = window.label;
  request.include_related_trials = !options.no_related_trials;
  request.species = species;
  const Json profile = build_regulatory_profile(ctx, request);

  // 11
  const ReportType* type = nullptr;
  for (const auto& candidate : deps.report_types)
    if (candidate.key == options.report_type) type = &candidate;
  if (!type || !type->render) throw std::runtime_error("unknown report type '" + options.report_type + "'");
  const std::string slug = slugify(molecule);
  // An empty --out names no file: the default name is used.
  const std::string output_path = options.out && !options.out->empty()
                                      ? *options.out
                                      : join_path(deps.reports_dir, type->prefix + "_" + slug + "_" +
                                                                        iso_date(ctx.clock.local_now()) + ".docx");
  ctx.out.line("");
  ctx.out.line("Building " + type->label + "...");

  // 12: the report first, so a failed render leaves the previous state as it was.
  type->render(ctx, profile, output_path);

  // 13
  std::string saved = save_state(deps.state_dir, topic, window.end ? *window.end : iso_date(ctx.clock.local_now()));
  if (!saved.empty()) throw std::runtime_error("could not save the run state: " + saved);

  // 14
  ctx.out.line("");
  print_protocol_line(ctx.out, "Report saved to: ", output_path);

  // 15
  bool documents_saved = true;
  if (options.generate_plan) {
    ctx.out.line("");
    const std::string plan_path =
        join_path(deps.reports_dir, "ProductDevelopmentPlan_" + slug + "_" + iso_date(ctx.clock.local_now()) + ".docx");
    ctx.out.line("Building Product Development Plan...");
    const Json plan = deps.plan.generate_plan(ctx, profile, options.moa, model.use_ollama);
    if (write_document(ctx, "Product Development Plan", plan_path,
                       [&] { deps.plan.write_plan_docx(ctx, profile, options.moa, plan, plan_path); })) {
      ctx.out.line(printable("Product Development Plan saved to: " + plan_path));
    } else {
      documents_saved = false;
    }
    const std::string deck_path =
        join_path(deps.reports_dir, "InvestorDeck_DRAFT_" + slug + "_" + iso_date(ctx.clock.local_now()) + ".pptx");
    ctx.out.line("Building draft Investor Deck...");
    bool deck_written = false;
    if (write_document(ctx, "draft Investor Deck", deck_path, [&] {
          deck_written = deps.plan.write_deck_pptx(ctx, profile, options.moa, plan, deck_path);
        })) {
      if (deck_written) ctx.out.line(printable("Investor Deck draft saved to: " + deck_path));
    } else {
      documents_saved = false;
    }
  }

  // 16
  print_protocol_line(ctx.out, "REGULATORY_SUMMARY_JSON:", dump_protocol_json(build_report_summary(profile)));
  return documents_saved ? 0 : 1;
}

}  // namespace

int run_report(const CommandLine& options, Context& ctx, std::istream& in, std::ostream& err, const RunDeps& deps) {
  try {
    return report_flow(options, ctx, in, deps);
  } catch (const PromptEnded& e) {
    ctx.out.line("");
    err << "torvane: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "torvane: error: " << e.what() << "\n";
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
    print_protocol_line(ctx.out, "INTAKE_ANALYSIS_JSON:", dump_protocol_json(envelope));
    return 0;
  } catch (const std::exception& e) {
    err << "torvane: error: " << e.what() << "\n";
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
  const int status = parsed.options.intake_only ? run_intake_preview(parsed.options, run_ctx, err)
                                                : run_report(parsed.options, run_ctx, in, err, deps);
  ctx.ollama_model = run_ctx.ollama_model;  // the model the run settled on stays visible to the caller
  return status;
}

}  // namespace torvane
