#pragma once
// Where the programs and their files live.
//
// Two layouts. In the development layout the programs run from the build tree and everything
// (run state, reports) stays in the program folder, the folder that holds the built programs.
// In the installed layout reports and run state go to the user's own folders:
//   macOS: ~/Library/Application Support/Mirevo and ~/Documents/Mirevo Reports
//   Linux: $XDG_DATA_HOME/Mirevo (default ~/.local/share) and <XDG documents folder>/Mirevo Reports
// A program folder counts as development when it, or a folder above it, holds a CMakeCache.txt:
// that is the mark of a CMake build tree, and nothing installed carries one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvane {

inline constexpr const char* APP_SUPPORT_NAME = "Mirevo";
inline constexpr const char* REPORTS_FOLDER_NAME = "Mirevo Reports";
inline constexpr const char* AGENT_PROGRAM_NAME = "torvane";

enum class Layout { development, installed };

/// What the location operations read from the system; tests pass their own.
struct PathEnvironment {
  std::function<std::optional<std::string>(const std::string&)> getenv;
  /// The folder of the running executable.
  std::string executable_folder;
};

/// The real environment and the running executable's folder.
PathEnvironment real_path_environment();

/// The folder of the running executable ("." when it cannot be found).
std::string executable_folder();

/// development when program_folder lies in a CMake build tree, installed otherwise.
Layout detect_layout(const std::string& program_folder);

/// `name` inside `folder` ("" is the working folder).
std::string join_path(const std::string& folder, const std::string& name);

/// Base of the run state: the program folder (development) or the per-user application-data
/// folder, created with its parents (installed).
std::string user_state_dir(const std::string& program_folder, Layout layout, const PathEnvironment& env);
std::string user_state_dir(const std::string& program_folder);

/// Reports folder: the program folder (development) or the per-user documents folder +
/// "Mirevo Reports", created with its parents (installed).
std::string user_reports_dir(const std::string& program_folder, Layout layout, const PathEnvironment& env);
std::string user_reports_dir(const std::string& program_folder);

/// The run-state folder: user_state_dir + "/.agent_state" (created only when state is first saved).
std::string state_dir_for(const std::string& program_folder, Layout layout, const PathEnvironment& env);
std::string state_dir_for(const std::string& program_folder);
/// The run-state folder of this program, resolved once from its own folder.
const std::string& STATE_DIR();

/// The command that starts the agent: torvane beside the running executable (installed) or in
/// the given program folder (development).
std::vector<std::string> agent_invocation(const std::string& program_folder, Layout layout, const PathEnvironment& env);
std::vector<std::string> agent_invocation(const std::string& program_folder);

/// Whether the agent program that agent_invocation names exists.
bool agent_exists(const std::string& program_folder, Layout layout, const PathEnvironment& env);
bool agent_exists(const std::string& program_folder);

}  // namespace torvane
