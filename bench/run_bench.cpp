// A full human report run against the replay server with no latency: the program's own overhead
// next to the pauses it must make.
//
//   cmake --build build -j2 --target run_bench && ./build/bench/run_bench [RUNS]
//
// Runs the real torvane RUNS times (default 3) on the demo scenario's human asset (a full search,
// the pre-screen report) from a throw-away installed copy, and reads the replay server's request
// log to add up the pauses required between calls: 0.25 s after every successful openFDA call and
// 0.34 s after every successful ClinicalTrials.gov request. Total time minus those pauses is what
// the program itself spends (start-up, parsing, the scripted model's answers, rendering). A Release
// build (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json.h"

extern char** environ;
namespace fs = std::filesystem;
using torvane::Json;

namespace {

constexpr double OPENFDA_PAUSE = 0.25;
constexpr double REGISTRY_PAUSE = 0.34;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const char* out_path,
            int stdout_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path root = fs::temp_directory_path() / ("torvane-run-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "bin");
  std::error_code ec;
  fs::create_hard_link(TORVANE_PROGRAM, root / "bin" / "torvane", ec);
  if (ec) fs::copy_file(TORVANE_PROGRAM, root / "bin" / "torvane");
  const fs::path log = root / "requests.log";

  int fds[2];
  if (::pipe(fds) != 0) return 1;
  pid_t server = spawn({REPLAY_SERVER, DEMO_SCENARIO_DIR, "--log", log.string()}, {}, nullptr, fds[1]);
  ::close(fds[1]);
  FILE* port_in = ::fdopen(fds[0], "r");
  int port = 0;
  if (std::fscanf(port_in, "%d", &port) != 1) {
    std::fprintf(stderr, "the replay server did not start\n");
    return 1;
  }
  std::fclose(port_in);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + (root / "home").string(),
                                  "XDG_DATA_HOME=" + (root / "data").string(),
                                  "XDG_DOCUMENTS_DIR=" + (root / "documents").string(),
                                  "SOLVANE_OLLAMA_MODEL=llama3.2:3b"};
  for (const char* name : {"SOLVANE_OPENFDA_BASE", "SOLVANE_MYCHEM_BASE", "SOLVANE_MEDICAID_BASE", "SOLVANE_CTGOV_BASE",
                           "SOLVANE_MESH_BASE", "SOLVANE_NEWS_BASE", "SOLVANE_OLLAMA_BASE"})
    env.push_back(std::string(name) + "=" + base);
  const std::vector<std::string> args = {
      (root / "bin" / "torvane").string(), "--entity-type", "peptide", "--molecule", "GLP-1 receptor agonist",
      "--stage", "clinical", "--context",
      "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes; our "
      "lead analog is in a Phase 1 study.",
      "--full"};

  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(args, env, (root / "stdout.txt").c_str());
    int status = 0;
    ::waitpid(pid, &status, 0);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "torvane failed (see %s)\n", (root / "stdout.txt").c_str());
      return 1;
    }
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);

  int openfda = 0, registry = 0, other = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    auto request = torvane::parse_json(line);
    if (!request) continue;
    const std::string path = (*request)["path"];
    const bool ok = (*request)["status"] == 200;
    if (ok && (path.rfind("/drug/", 0) == 0 || path.rfind("/animalandveterinary/", 0) == 0))
      ++openfda;
    else if (ok && path == "/api/v2/studies")
      ++registry;
    else
      ++other;
  }
  fs::remove_all(root);

  double total = 0;
  for (double s : seconds) total += s;
  const double per_run = total / runs;
  const double pauses = (openfda * OPENFDA_PAUSE + registry * REGISTRY_PAUSE) / runs;
  std::printf("full human run against the replay server (no latency), %d run(s)\n", runs);
  std::printf("  time per run:        %.2f s (fastest %.2f s)\n", per_run, *std::min_element(seconds.begin(), seconds.end()));
  std::printf("  required pauses:     %.2f s per run (%d successful openFDA calls x %.2f s + %d registry requests x "
              "%.2f s; %d other requests)\n",
              pauses, openfda / runs, OPENFDA_PAUSE, registry / runs, REGISTRY_PAUSE, other / runs);
  std::printf("  program overhead:    %.2f s per run\n", per_run - pauses);
  return 0;
}
