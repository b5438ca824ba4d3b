#pragma once
// What the benchmarks that run the real torvane share: a throw-away installed copy, the replay
// server serving the demo scenario (started as the tests start it), the environment pointing every
// service at it, and the demo's human asset.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replay_launcher.h"
#include "temp_folder.h"

extern char** environ;

namespace torvane::bench {

/// Starts `args[0]` with standard input from /dev/null and standard output into `out_path`; an empty
/// `env` keeps this process's environment. Exits on failure.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> arg_text = args;
  std::vector<char*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = env;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  return pid;
}

/// torvane installed into a temporary folder's bin/, the replay server serving the demo scenario with
/// its request log in that folder, and the environment that points every service at it with the
/// per-user folders inside the folder. Stops the server and removes the folder when it goes.
class DemoServices {
 public:
  /// `program`: the torvane to install (another build's, to compare two).
  explicit DemoServices(const std::string& folder_name, const std::string& program = TORVANE_PROGRAM)
      : folder_(folder_name), root_(folder_.path()) {
    namespace fs = std::filesystem;
    fs::create_directories(root_ / "bin");
    std::error_code ec;
    fs::create_hard_link(program, program_path(), ec);
    if (ec) fs::copy_file(program, program_path());
    server_.emplace(REPLAY_SERVER, DEMO_SCENARIO_DIR, request_log());
    const std::string base = server_->base();
    env_ = {"PATH=/usr/bin:/bin", "HOME=" + (root_ / "home").string(), "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_DOCUMENTS_DIR=" + (root_ / "documents").string(), "SOLVANE_OLLAMA_MODEL=llama3.2:3b"};
    for (const char* name : {"SOLVANE_OPENFDA_BASE", "SOLVANE_MYCHEM_BASE", "SOLVANE_MEDICAID_BASE",
                             "SOLVANE_CTGOV_BASE", "SOLVANE_MESH_BASE", "SOLVANE_NEWS_BASE", "SOLVANE_OLLAMA_BASE"})
      env_.push_back(std::string(name) + "=" + base);
    env_.push_back("SOLVANE_ORANGEBOOK_URL=" + base + "/fda/orange-book.zip");
    env_.push_back("SOLVANE_PURPLEBOOK_URL=" + base + "/fda/purplebook.csv");
    env_.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
  }
  DemoServices(const DemoServices&) = delete;
  DemoServices& operator=(const DemoServices&) = delete;

  /// Sets (or replaces) one variable of the runs' environment.
  void set_env(const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    for (auto& entry : env_)
      if (entry.rfind(prefix, 0) == 0) {
        entry = prefix + value;
        return;
      }
    env_.push_back(prefix + value);
  }
  std::filesystem::path root() const { return root_; }

  /// Stops the replay server, so that its request log is complete.
  void stop_server() { server_.reset(); }

  std::filesystem::path program_path() const { return root_ / "bin" / "torvane"; }
  std::filesystem::path request_log() const { return root_ / "requests.log"; }
  std::filesystem::path stdout_file() const { return root_ / "stdout.txt"; }

  /// The demo's human asset, a full search, the pre-screen report.
  std::vector<std::string> full_run() const {
    return {program_path().string(),
            "--entity-type",
            "peptide",
            "--molecule",
            "GLP-1 receptor agonist",
            "--stage",
            "clinical",
            "--context",
            "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 "
            "diabetes; our lead analog is in a Phase 1 study.",
            "--full"};
  }

  /// Runs torvane with `args` to the end, its output in stdout_file(); the wall time in seconds.
  /// Exits when it fails.
  double timed_run(const std::vector<std::string>& args) const {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(args, env_, stdout_file().string());
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "torvane failed (see %s)\n", stdout_file().c_str());
      std::exit(1);
    }
    return seconds;
  }

 private:
  testing::TempFolder folder_;
  std::filesystem::path root_;
  std::optional<testing::ReplayServer> server_;
  std::vector<std::string> env_;
};

}  // namespace torvane::bench
