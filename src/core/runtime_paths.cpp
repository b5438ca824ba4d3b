#include "core/runtime_paths.h"

#include <pwd.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "core/context.h"
#include "platform/unicode.h"

namespace fs = std::filesystem;

namespace torvane {

namespace {

std::string home_folder(const PathEnvironment& env) {
  if (auto home = env.getenv("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return ".";
}

std::optional<std::string> absolute_setting(const PathEnvironment& env, const std::string& name) {
  auto value = env.getenv(name);
  if (value && !value->empty() && (*value)[0] == '/') return *value;
  return std::nullopt;
}

#if !defined(__APPLE__)
// XDG_DOCUMENTS_DIR from the environment, else from user-dirs.dirs (a line such as
// XDG_DOCUMENTS_DIR="$HOME/Documents"), else ~/Documents.
std::string documents_folder(const PathEnvironment& env) {
  const std::string home = home_folder(env);
  if (auto dir = absolute_setting(env, "XDG_DOCUMENTS_DIR")) return *dir;
  std::string config = absolute_setting(env, "XDG_CONFIG_HOME").value_or(home + "/.config");
  std::ifstream dirs(config + "/user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    std::string t = trim(line);
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (t.rfind(key, 0) != 0) continue;
    std::string value = t.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // A documents folder equal to home means "not set" for the XDG user folders.
    if (!value.empty() && value[0] == '/' && fs::path(value) != fs::path(home)) return value;
  }
  return home + "/Documents";
}
#endif

std::string application_data_folder(const PathEnvironment& env) {
#if defined(__APPLE__)
  return home_folder(env) + "/Library/Application Support/" + APP_SUPPORT_NAME;
#else
  std::string data = absolute_setting(env, "XDG_DATA_HOME").value_or(home_folder(env) + "/.local/share");
  return data + "/" + APP_SUPPORT_NAME;
#endif
}

std::string reports_folder(const PathEnvironment& env) {
#if defined(__APPLE__)
  return home_folder(env) + "/Documents/" + REPORTS_FOLDER_NAME;
#else
  return documents_folder(env) + "/" + REPORTS_FOLDER_NAME;
#endif
}

std::string created(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows later, when something is written there
  return folder;
}

}  // namespace

PathEnvironment real_path_environment() { return PathEnvironment{real_getenv, executable_folder()}; }

std::string executable_folder() {
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return ".";
  std::error_code ec;
  fs::path exe = fs::canonical(buffer.c_str(), ec);
  if (ec) return ".";
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
#endif
  return exe.parent_path().string();
}

Layout detect_layout(const std::string& program_folder) {
  std::error_code ec;
  fs::path folder = fs::absolute(program_folder, ec);
  if (ec) return Layout::installed;
  for (fs::path p = folder;; p = p.parent_path()) {
    if (fs::exists(p / "CMakeCache.txt", ec)) return Layout::development;
    if (p == p.parent_path()) break;
  }
  return Layout::installed;
}

std::string user_state_dir(const std::string& program_folder, Layout layout, const PathEnvironment& env) {
  if (layout == Layout::development) return program_folder;
  return created(application_data_folder(env));
}

std::string user_state_dir(const std::string& program_folder) {
  return user_state_dir(program_folder, detect_layout(program_folder), real_path_environment());
}

std::string user_reports_dir(const std::string& program_folder, Layout layout, const PathEnvironment& env) {
  if (layout == Layout::development) return program_folder;
  return created(reports_folder(env));
}

std::string user_reports_dir(const std::string& program_folder) {
  return user_reports_dir(program_folder, detect_layout(program_folder), real_path_environment());
}

std::string state_dir_for(const std::string& program_folder, Layout layout, const PathEnvironment& env) {
  return user_state_dir(program_folder, layout, env) + "/.agent_state";
}

std::string state_dir_for(const std::string& program_folder) {
  return state_dir_for(program_folder, detect_layout(program_folder), real_path_environment());
}

const std::string& STATE_DIR() {
  static const std::string dir = state_dir_for(executable_folder());
  return dir;
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> agent_invocation(const std::string& program_folder, Layout layout,
                                          const PathEnvironment& env) {
  const std::string& folder = layout == Layout::installed ? env.executable_folder : program_folder;
  return {(fs::path(folder) / AGENT_PROGRAM_NAME).string()};
}

std::vector<std::string> agent_invocation(const std::string& program_folder) {
  return agent_invocation(program_folder, detect_layout(program_folder), real_path_environment());
}

bool agent_exists(const std::string& program_folder, Layout layout, const PathEnvironment& env) {
  std::error_code ec;
  return fs::is_regular_file(agent_invocation(program_folder, layout, env).front(), ec);
}

bool agent_exists(const std::string& program_folder) {
  return agent_exists(program_folder, detect_layout(program_folder), real_path_environment());
}

}  // namespace torvane
