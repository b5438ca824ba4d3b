/*
 * Builds the agent's argument lists for three kinds of run: a full report, an intake preview and a
 * further document from an earlier run. Each builder copies the caller's invocation and appends
 * options to the copy, so the same invocation can be used again. Each list element is one whole
 * argument, so values are not quoted or escaped here.
 */
#include "desktop/regulatory_command.h"

namespace mirevo {

namespace {

// An empty value still gives an argument: joined("--context", "") is "--context=".
std::string joined(const std::string& option, const std::string& value) { return option + "=" + value; }

}  // namespace

std::vector<std::string> build_command(const std::vector<std::string>& invocation, const RegulatoryRequest& request) {
  std::vector<std::string> args = invocation;
  const torvane::Intake& intake = request.intake;
  args.push_back(joined("--entity-type", intake.entity_type));
  args.push_back(joined("--molecule", intake.molecule));
  args.push_back(joined("--stage", intake.stage));
  args.push_back(joined("--species", intake.species.key()));
  args.push_back(joined("--context", intake.context.value_or("")));
  args.push_back(joined("--report-type", request.report_type));
  for (const auto& path : request.context_files)
    if (!path.empty()) args.push_back(joined("--context-file", path));
  for (const auto& term : intake.search_terms)
    if (!term.empty()) args.push_back(joined("--search-term", term));
  if (request.no_ollama) args.push_back("--no-ollama");
  if (request.no_related_trials) args.push_back("--no-related-trials");
  if (request.full) args.push_back("--full");
  if (request.out_path) args.push_back(joined("--out", *request.out_path));
  if (request.generate_plan) {
    args.push_back("--generate-plan");
    if (request.moa && !request.moa->empty()) args.push_back(joined("--moa", *request.moa));
  }
  return args;
}

std::vector<std::string> build_preview_command(const std::vector<std::string>& invocation, const std::string& freetext,
                                               bool no_ollama, const std::optional<std::string>& entity_type,
                                               const std::optional<std::string>& moa,
                                               const std::optional<std::string>& molecule) {
  std::vector<std::string> args = invocation;
  args.push_back("--intake-only");
  args.push_back(joined("--freetext", freetext));
  if (no_ollama) args.push_back("--no-ollama");
  // Tested only for presence, unlike the two options after it: an entity type that is present but
  // empty goes out as "--entity-type=".
  if (entity_type) args.push_back(joined("--entity-type", *entity_type));
  if (molecule && !molecule->empty()) args.push_back(joined("--molecule", *molecule));
  if (moa && !moa->empty()) args.push_back(joined("--moa", *moa));
  return args;
}

std::vector<std::string> build_from_run_command(const std::vector<std::string>& invocation,
                                                const std::string& report_path, const std::string& report_type,
                                                const std::optional<std::string>& moa) {
  std::vector<std::string> args = invocation;
  args.push_back(joined("--from-run", report_path));
  // This test must come before the one for a non-empty type: "workbook" is itself non-empty and
  // would otherwise go out as "--report-type=workbook".
  if (report_type == WORKBOOK_CHOICE) {
    args.push_back("--workbook");
    return args;
  }
  if (!report_type.empty()) {
    args.push_back(joined("--report-type", report_type));
    return args;
  }
  // Only an empty report type gets here, so the mechanism is dropped for a report or a workbook.
  args.push_back("--generate-plan");
  if (moa && !moa->empty()) args.push_back(joined("--moa", *moa));
  return args;
}

}  // namespace mirevo
