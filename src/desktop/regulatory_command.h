#pragma once
// The agent's command lines as the desktop program builds them. Free of Qt so that the exact
// argument lists are tested without a window.
//
// Every value travels joined to its option ("--molecule=VALUE"): the agent reads a separate
// value that begins with "-" as an option, so typed text such as "-- a bullet list" must never
// reach it as a separate argument.
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"
#include "core/protocol.h"

namespace mirevo {

/// One report run as the window resolved it.
struct RegulatoryRequest {
  /// An absent and an empty context both pass "--context=", so the agent never prompts for it; the
  /// search terms go in order ("--search-term" each), none lets the agent choose.
  torvane::Intake intake;
  bool no_ollama = false;
  bool no_related_trials = false;
  /// Ignores the last run's date and searches everything available.
  bool full = false;
  /// The window never sets it: the agent names the report itself.
  std::optional<std::string> out_path;
  /// Attachments in order; empty paths are skipped.
  std::vector<std::string> context_files;
  /// Passed only together with generate_plan, and only when non-empty.
  std::optional<std::string> moa;
  bool generate_plan = false;
  std::string report_type{torvane::PRE_SCREEN_REPORT};
};

/// The full argument list of a report run: a copy of `invocation` (the agent program and any
/// prefix) followed by the options in the agent's fixed order.
std::vector<std::string> build_command(const std::vector<std::string>& invocation, const RegulatoryRequest& request);

/// The argument list of an intake preview ("--intake-only"): the free text, the skip-AI flag,
/// the entity type when given, the molecule when given and non-empty (the keyword preview is
/// then made for it) and the mechanism when given and non-empty.
std::vector<std::string> build_preview_command(const std::vector<std::string>& invocation, const std::string& freetext,
                                               bool no_ollama, const std::optional<std::string>& entity_type,
                                               const std::optional<std::string>& moa,
                                               const std::optional<std::string>& molecule = std::nullopt);

/// The "document type" that asks for the evidence workbook instead of a report.
inline constexpr const char* WORKBOOK_CHOICE = "workbook";

/// Another document from the run that wrote `report_path`, with no new gathering: the report of
/// `report_type`, the evidence workbook for WORKBOOK_CHOICE, or, when `report_type` is empty, the
/// plan and the deck (the mechanism passed when non-empty).
std::vector<std::string> build_from_run_command(const std::vector<std::string>& invocation,
                                                const std::string& report_path, const std::string& report_type,
                                                const std::optional<std::string>& moa = std::nullopt);

}  // namespace mirevo
