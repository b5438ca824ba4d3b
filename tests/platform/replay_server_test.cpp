// The replay server program as end-to-end tests and the demo start it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/json.h"
#include "replay_launcher.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ReplayServer;
using testing::TempFolder;

TEST(ReplayServer, ServesRoutesByMethodPathQueryAndBody) {
  TempFolder folder;
  const fs::path dir = folder.path();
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
  ReplayServer server(REPLAY_SERVER, dir.string(), log);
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
}

TEST(ReplayServer, RefusesAMissingOrBrokenScenario) {
  TempFolder folder;
  const fs::path dir = folder.path();
  std::string command = std::string(REPLAY_SERVER) + " " + dir.string() + " >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);  // no routes.json
  std::ofstream(dir / "routes.json") << R"({"routes": [{"path": "/x", "status": "two hundred"}]})";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  std::ofstream(dir / "routes.json") << R"({"routes": [{"path": "/x", "body_file": "missing.json"}]})";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
}

}  // namespace
}  // namespace torvane
