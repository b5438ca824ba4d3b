// The replay server program as end-to-end tests and the demo start it.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/json.h"

extern char** environ;

namespace torvane {
namespace {

namespace fs = std::filesystem;

class ReplayServer {
 public:
  ReplayServer(const std::string& scenario, const std::string& log) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {REPLAY_SERVER, scenario, "--log", log};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, REPLAY_SERVER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("spawn");
    FILE* out = ::fdopen(fds[0], "r");
    if (std::fscanf(out, "%d", &port_) != 1) port_ = 0;
    std::fclose(out);
  }
  ~ReplayServer() {
    if (pid_ > 0) stop();
  }
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

TEST(ReplayServer, ServesRoutesByMethodPathQueryAndBody) {
  fs::path dir = fs::temp_directory_path() / ("torvane-replay-" + std::to_string(::getpid()));
  fs::create_directories(dir / "openfda");
  std::ofstream(dir / "openfda/hit.json") << "{\"results\": []}";
  std::ofstream(dir / "routes.json") << R"({
    "routes": [
      {"method": "GET", "path": "/drug/drugsfda.json", "query": {"limit": "8"}, "query_contains": "semaglutide",
       "body_file": "openfda/hit.json"},
      {"method": "GET", "path": "/drug/drugsfda.json", "status": 404, "body": "{\"error\": {\"code\": \"NOT_FOUND\"}}"},
      {"method": "POST", "path": "/api/generate", "body_contains": "\"format\"", "body": "{\"response\": \"json\"}"},
      {"method": "POST", "path": "/api/generate", "body": "{\"response\": \"text\"}"}
    ]
  })";
  const std::string log = (dir / "requests.log").string();
  ReplayServer server(dir.string(), log);
  ASSERT_GT(server.port(), 0);

  CurlHttpClient http;
  auto get = [&](QueryParams params) {
    HttpRequest request;
    request.url = server.base() + "/drug/drugsfda.json";
    request.params = std::move(params);
    return http.send(request);
  };
  auto post = [&](const std::string& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = server.base() + "/api/generate";
    request.body = body;
    return http.send(request);
  };
  HttpResponse hit = get({{"search", "openfda.generic_name:\"semaglutide\""}, {"limit", "8"}});
  EXPECT_EQ(hit.status, 200);
  EXPECT_EQ(hit.body, "{\"results\": []}");
  EXPECT_EQ(get({{"search", "openfda.generic_name:\"semaglutide\""}, {"limit", "9"}}).status, 404);
  EXPECT_EQ(get({{"search", "aspirin"}, {"limit", "8"}}).status, 404);
  EXPECT_EQ(post("{\"format\": \"json\"}").body, "{\"response\": \"json\"}");
  EXPECT_EQ(post("{}").body, "{\"response\": \"text\"}");
  HttpRequest unknown;
  unknown.url = server.base() + "/nowhere";
  HttpResponse missing = http.send(unknown);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\": \"no route\"}");
  EXPECT_EQ(server.stop(), 0);

  auto text = read_file(log);
  ASSERT_TRUE(text);
  std::vector<Json> lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) lines.push_back(*parse_json(line));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0]["query"], "search=openfda.generic_name%3A%22semaglutide%22&limit=8");
  EXPECT_EQ(lines[0]["status"], 200);
  EXPECT_EQ(lines[3]["method"], "POST");
  EXPECT_EQ(lines[3]["body"], "{\"format\": \"json\"}");
  EXPECT_EQ(lines[5]["path"], "/nowhere");
  fs::remove_all(dir);
}

TEST(ReplayServer, RefusesAMissingOrBrokenScenario) {
  fs::path dir = fs::temp_directory_path() / ("torvane-replay-bad-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string command = std::string(REPLAY_SERVER) + " " + dir.string() + " >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);  // no routes.json
  std::ofstream(dir / "routes.json") << R"({"routes": [{"path": "/x", "status": "two hundred"}]})";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  std::ofstream(dir / "routes.json") << R"({"routes": [{"path": "/x", "body_file": "missing.json"}]})";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace torvane
