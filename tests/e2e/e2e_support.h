#pragma once
// End-to-end runs of the real programs: the replay server serving the demo scenario, and torvane
// started as a child process from its own throw-away installed copy, so that every run has its own
// reports and run-state folders and nothing is left in the build tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/json.h"
#include "replay_launcher.h"
#include "temp_folder.h"

extern char** environ;

namespace torvane::e2e {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

/// A JSON body of the demo scenario.
inline Json scenario_json(const std::string& relative) {
  auto parsed = parse_json(read_text(fs::path(DEMO_SCENARIO_DIR) / relative));
  if (!parsed) throw std::runtime_error("unreadable scenario file " + relative);
  return *parsed;
}

/// The object a scripted model answer of the scenario carries in its "response".
inline Json scripted_answer(const std::string& relative) {
  auto parsed = parse_json(scenario_json(relative)["response"].get<std::string>());
  if (!parsed) throw std::runtime_error("scripted answer is not JSON: " + relative);
  return *parsed;
}

/// The local date as YYYY-MM-DD.
inline std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

using testing::TempFolder;

/// The replay server serving a scenario folder, with its request log at `log`.
class ReplayServer : public testing::ReplayServer {
 public:
  ReplayServer(const std::string& scenario, const fs::path& log)
      : testing::ReplayServer(REPLAY_SERVER, scenario, log) {}
};

/// The document check's options that hold a demo document to a reader's pages: rendered, and no
/// more than one page besides the last under a quarter full.
inline const std::string READER_PAGES = "--render --fill --sparse-pages 1 ";

struct RunResult {
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;                 // standard error

  /// Index of the first line starting with prefix, or -1.
  int find(const std::string& prefix) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  }
  bool has(const std::string& prefix) const { return find(prefix) >= 0; }
  /// What follows prefix on the first line that starts with it ("" when none does).
  std::string after(const std::string& prefix) const {
    int i = find(prefix);
    return i < 0 ? "" : lines[i].substr(prefix.size());
  }
  std::string output() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text + "--- stderr ---\n" + err;
  }
};

/// torvane copied into a folder outside any build tree (the installed layout), with its own
/// home, data and documents folders.
class Install {
 public:
  /// A copy of the built program `built` (torvane unless another is named).
  explicit Install(const fs::path& built = TORVANE_PROGRAM) : name_(built.filename().string()) {
    fs::create_directories(bin());
    fs::create_directories(root() / "home");
    std::error_code ec;
    fs::create_hard_link(built, program(), ec);
    if (ec) fs::copy_file(built, program());
  }
  fs::path root() const { return folder_.path(); }
  fs::path bin() const { return root() / "bin"; }
  fs::path program() const { return bin() / name_; }
  fs::path reports_dir() const { return root() / "documents" / "Mirevo Reports"; }
  fs::path state_dir() const { return root() / "data" / "Mirevo" / ".agent_state"; }

  /// Runs torvane with every service base set to `base`, the `extra` variables set and standard
  /// input empty.
  RunResult run(const std::vector<std::string>& args, const std::string& base,
                const std::map<std::string, std::string>& extra = {}) const {
    std::map<std::string, std::string> env;
    for (char** item = environ; *item; ++item) {
      std::string entry = *item;
      auto eq = entry.find('=');
      if (eq == std::string::npos) continue;
      std::string name = entry.substr(0, eq);
      if (name.rfind("SOLVANE_", 0) == 0 || name.rfind("XDG_", 0) == 0 || name == "OLLAMA_HOST") continue;
      env[name] = entry.substr(eq + 1);
    }
    env["HOME"] = (root() / "home").string();
    env["XDG_DATA_HOME"] = (root() / "data").string();
    env["XDG_CONFIG_HOME"] = (root() / "home" / ".config").string();
    env["XDG_DOCUMENTS_DIR"] = (root() / "documents").string();
    for (const char* name : {"SOLVANE_OPENFDA_BASE", "SOLVANE_MYCHEM_BASE", "SOLVANE_MEDICAID_BASE",
                             "SOLVANE_CTGOV_BASE", "SOLVANE_MESH_BASE", "SOLVANE_NEWS_BASE", "SOLVANE_OLLAMA_BASE"})
      env[name] = base;
    env["SOLVANE_OLLAMA_MODEL"] = "llama3.2:3b";
    env["SOLVANE_ORANGEBOOK_URL"] = base + "/fda/orange-book.zip";
    env["SOLVANE_PURPLEBOOK_URL"] = base + "/fda/purplebook.csv";
    env["XDG_CACHE_HOME"] = (root() / "cache").string();
    for (const auto& [name, value] : extra) env[name] = value;
    return spawn(args, env);
  }

 private:
  RunResult spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
    const fs::path out_path = root() / "stdout.txt";
    const fs::path err_path = root() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The working directory is the install root, so nothing lands in the build tree.
    posix_spawn_file_actions_addchdir_np(&actions, root().c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv_text = {program().string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    RunResult result;
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return result;
    }
    // A hung run must not hang the suite.
    int wait_status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
        ADD_FAILURE() << name_ << " did not finish within 5 minutes";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    std::istringstream out(read_text(out_path));
    for (std::string line; std::getline(out, line);) result.lines.push_back(line);
    result.err = read_text(err_path);
    return result;
  }

  TempFolder folder_{"torvane-e2e"};
  std::string name_;
};

}  // namespace torvane::e2e
