#pragma once
// The replay server program started as a child process, as the end-to-end tests, the window's run
// against the real agent and the benchmarks use it: it serves a scenario folder on a free loopback
// port and logs every request it answers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json.h"

extern char** environ;

namespace torvane::testing {

class ReplayServer {
 public:
  /// Starts `program` (the built replay_server) on `scenario`, its request log at `log`; throws when
  /// it does not start or names no port.
  ReplayServer(const std::string& program, const std::string& scenario, const std::filesystem::path& log) : log_(log) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("cannot open a pipe for the replay server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {program, scenario, "--log", log.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = 0;
      throw std::runtime_error("cannot start " + program);
    }
    // The server prints its port once it listens; nothing (end of file) when it gave up.
    FILE* out = ::fdopen(fds[0], "r");
    if (std::fscanf(out, "%d", &port_) != 1) port_ = 0;
    std::fclose(out);
    if (port_ <= 0) {
      stop();
      throw std::runtime_error("the replay server did not start on " + scenario);
    }
  }
  ~ReplayServer() {
    if (pid_ > 0) stop();
  }
  ReplayServer(const ReplayServer&) = delete;
  ReplayServer& operator=(const ReplayServer&) = delete;

  /// Stops the server, so that its request log is complete; its exit status (-1 when killed).
  int stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const std::filesystem::path& log() const { return log_; }

  /// Every request answered so far, in order (method, path, query, body, status).
  std::vector<Json> requests() const {
    std::vector<Json> lines;
    std::ifstream in(log_, std::ios::binary);
    for (std::string line; std::getline(in, line);)
      if (auto parsed = parse_json(line)) lines.push_back(*parsed);
    return lines;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace torvane::testing
