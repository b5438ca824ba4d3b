// A second document from a saved run next to the full run that gathered it.
//
//   cmake --build build -j2 --target saved_run_bench && ./build/bench/saved_run_bench [RUNS]
//
// Runs the real torvane from a throw-away installed copy against the replay server serving the demo
// scenario (no latency): RUNS full human runs (default 3), then RUNS renders of another report type
// from the first run's saved run (--from-run REPORT --report-type derisking). Prints the time of
// each kind, their ratio and the requests the renders made (there must be none), and ends with one
// JSON line. A Release build (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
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

extern char** environ;
namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out_path,
            int stdout_fd = -1) {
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

size_t lines_of(const fs::path& file) {
  std::ifstream in(file);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string after(const fs::path& file, const std::string& prefix) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path root = fs::temp_directory_path() / ("torvane-saved-run-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "bin");
  std::error_code ec;
  fs::create_hard_link(TORVANE_PROGRAM, root / "bin" / "torvane", ec);
  if (ec) fs::copy_file(TORVANE_PROGRAM, root / "bin" / "torvane");
  const fs::path log = root / "requests.log";
  const fs::path out = root / "stdout.txt";

  int fds[2];
  if (::pipe(fds) != 0) return 1;
  pid_t server = spawn({REPLAY_SERVER, DEMO_SCENARIO_DIR, "--log", log.string()}, {}, "", fds[1]);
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
  const std::string program = (root / "bin" / "torvane").string();
  const std::vector<std::string> full_run = {
      program, "--entity-type", "peptide", "--molecule", "GLP-1 receptor agonist", "--stage", "clinical", "--context",
      "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes; our "
      "lead analog is in a Phase 1 study.",
      "--full"};

  auto timed = [&](const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(args, env, out.string());
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "torvane failed (see %s)\n", out.c_str());
      std::exit(1);
    }
    return seconds;
  };

  std::vector<double> full, from_run;
  std::string report;
  for (int i = 0; i < runs; ++i) {
    full.push_back(timed(full_run));
    if (report.empty()) report = after(out, "Report saved to: ");
  }
  const size_t requests_before = lines_of(log);
  for (int i = 0; i < runs; ++i) from_run.push_back(timed({program, "--from-run", report, "--report-type", "derisking"}));
  const size_t from_run_requests = lines_of(log) - requests_before;
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(root);

  const double full_median = median(full), from_run_median = median(from_run);
  const double ratio = from_run_median > 0 ? full_median / from_run_median : 0;
  std::printf("full human run against the replay server (no latency), %d run(s)\n", runs);
  std::printf("  full run (gathering + pre-screen report):   median %.3f s\n", full_median);
  std::printf("  from the saved run (De-Risking report):     median %.3f s, %zu request(s)\n", from_run_median,
              from_run_requests);
  std::printf("  the saved run is %.1f times faster\n", ratio);
  std::printf("{\"bench\": \"saved_run\", \"runs\": %d, \"full_run_s\": %.4f, \"from_run_s\": %.4f, \"ratio\": %.2f, "
              "\"from_run_requests\": %zu}\n",
              runs, full_median, from_run_median, ratio, from_run_requests);
  return from_run_requests == 0 ? 0 : 1;
}
