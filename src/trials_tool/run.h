#pragma once
// One invocation of torvane-trials: search the registry for a topic, enrich every trial found and
// write the topic report, remembering the run per topic.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/context.h"
#include "trials_tool/cli.h"

namespace torvane::trials_tool {

/// Where the tool keeps its files.
struct ToolFolders {
  /// The tool's run-state folder, apart from the agent's: both programs share one state base, and
  /// a topic of one must not move the other's window.
  std::string state_dir;
  /// Where reports go when --out does not say.
  std::string reports_dir;
};

/// The folders of a tool whose executable lies in program_folder: that folder in the development
/// layout (state below .agent_state/trials); the per-user state and reports folders when installed.
ToolFolders tool_folders(const std::string& program_folder);

/// The whole program: parses args (without the program name), then runs. Progress goes to
/// ctx.out, prompts read `in`, diagnostics go to `err`. Returns the exit status.
int run_trials_tool(const std::vector<std::string>& args, Context& ctx, std::istream& in, std::ostream& err,
                    const ToolFolders& folders);

/// A run from parsed options (prompts for what is missing).
int run_topic_report(const CommandLine& options, Context& ctx, std::istream& in, std::ostream& err,
                     const ToolFolders& folders);

}  // namespace torvane::trials_tool
