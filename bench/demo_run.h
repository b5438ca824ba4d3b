#pragma once
// What the benchmarks that run the real torvane share: a throw-away installed copy, the replay
// server serving the demo scenario, the environment pointing every service at it, and the demo's
// human asset.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace torvane::bench {

/// Starts `args[0]` with standard input from /dev/null and standard output into `out_path`, or into
/// `stdout_fd` when one is given; an empty `env` keeps this process's environment. Exits on failure.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& out_path, int stdout_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  else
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

/// torvane installed into `root`/bin, the replay server serving the demo scenario with its request
/// log at `root`/requests.log, and the environment that points every service at it with the
/// per-user folders inside `root`. Stops the server and removes `root` when it goes.
class DemoServices {
 public:
  explicit DemoServices(const std::filesystem::path& root) : root_(root) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "bin");
    std::error_code ec;
    fs::create_hard_link(TORVANE_PROGRAM, program_path(), ec);
    if (ec) fs::copy_file(TORVANE_PROGRAM, program_path());
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    server_ = spawn({REPLAY_SERVER, DEMO_SCENARIO_DIR, "--log", request_log().string()}, {}, "", fds[1]);
    ::close(fds[1]);
    FILE* port_in = ::fdopen(fds[0], "r");
    int port = 0;
    if (std::fscanf(port_in, "%d", &port) != 1) {
      std::fprintf(stderr, "the replay server did not start\n");
      std::exit(1);
    }
    std::fclose(port_in);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    env_ = {"PATH=/usr/bin:/bin", "HOME=" + (root / "home").string(), "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_DOCUMENTS_DIR=" + (root / "documents").string(), "SOLVANE_OLLAMA_MODEL=llama3.2:3b"};
    for (const char* name : {"SOLVANE_OPENFDA_BASE", "SOLVANE_MYCHEM_BASE", "SOLVANE_MEDICAID_BASE",
                             "SOLVANE_CTGOV_BASE", "SOLVANE_MESH_BASE", "SOLVANE_NEWS_BASE", "SOLVANE_OLLAMA_BASE"})
      env_.push_back(std::string(name) + "=" + base);
  }
  DemoServices(const DemoServices&) = delete;
  DemoServices& operator=(const DemoServices&) = delete;
  ~DemoServices() {
    stop_server();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  /// Stops the replay server, so that its request log is complete.
  void stop_server() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    server_ = 0;
  }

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
  std::filesystem::path root_;
  pid_t server_ = 0;
  std::vector<std::string> env_;
};

}  // namespace torvane::bench
