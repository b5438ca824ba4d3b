#pragma once
// One invocation of torvane: a report run or an intake preview.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "agent/cli.h"
#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

/// Writes one DOCX document of the profile at the output path; throws when it cannot.
using Renderer = std::function<void(Context& ctx, const Profile& profile, const std::string& output_path)>;

struct ReportType {
  std::string key;
  std::string prefix;  // file-name prefix
  std::string label;   // shown in the "Building" line
  Renderer render;
};

/// The four report types, in order, with their real renderers.
const std::vector<ReportType>& REPORT_TYPES();

/// The plan and deck writers of --generate-plan. The writers throw when their document cannot be
/// saved; the run then says so and goes on to the summary line.
struct PlanWriters {
  std::function<Json(Context& ctx, const Profile& profile, const std::optional<std::string>& moa, bool use_ollama)>
      generate_plan;
  std::function<void(Context& ctx, const Profile& profile, const std::optional<std::string>& moa, const Json& plan,
                     const std::string& output_path)>
      write_plan_docx;
  /// Returns false when no deck could be written (then no saved-path line for it).
  std::function<bool(Context& ctx, const Profile& profile, const std::optional<std::string>& moa, const Json& plan,
                     const std::string& output_path)>
      write_deck_pptx;
};

/// The real plan step and the plan and deck writers.
const PlanWriters& PLAN_WRITERS();

/// What a run needs besides the context: its folders and the document writers.
struct RunDeps {
  std::string state_dir;    // the run-state folder (created on first save)
  std::string reports_dir;  // where reports, plans and decks are written
  std::vector<ReportType> report_types = REPORT_TYPES();
  PlanWriters plan = PLAN_WRITERS();
};

/// The whole program: parses args (without the program name), then runs. Progress and the
/// protocol lines go to ctx.out, prompts read `in`, diagnostics go to `err`. Returns the exit status.
int run_torvane(const std::vector<std::string>& args, Context& ctx, std::istream& in, std::ostream& err,
                const RunDeps& deps);

/// A report run from parsed options (prompts for what is missing).
int run_report(const CommandLine& options, Context& ctx, std::istream& in, std::ostream& err, const RunDeps& deps);

/// The intake preview (--intake-only): prints the INTAKE_ANALYSIS_JSON: line.
int run_intake_preview(const CommandLine& options, Context& ctx, std::ostream& err);

}  // namespace torvane
