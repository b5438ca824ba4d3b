// replay_server: serves a scenario folder over HTTP on 127.0.0.1, for end-to-end tests and the
// offline demo (point the SOLVANE_*_BASE variables at it).
//
//   replay_server SCENARIO_DIR [--port N] [--log FILE]
//
// Prints the port it listens on as one line on standard output (with --port 0, the default, the
// system picks it), then serves until SIGINT or SIGTERM.
//
// SCENARIO_DIR/routes.json:
//   {
//     "routes": [
//       { "method": "GET",                      optional; GET or POST, default either
//         "path": "/drug/drugsfda.json",        exact path
//         "query": {"limit": "8"},              optional; each parameter must be present with this
//                                               decoded value (others may be present too)
//         "query_contains": "semaglutide",      optional; substring of the decoded query string
//         "body_contains": "\"format\"",        optional; substring of the request body
//         "status": 200,                        default 200
//         "body_file": "openfda/drugsfda.json", file below SCENARIO_DIR, or
//         "body": "{}",                         inline body (default empty)
//         "content_type": "application/json",   default from the body file's extension
//         "delay_ms": 0 }                       wait before answering
//     ],
//     "fallback": { "status": 404, "body": "..." }   optional; for requests no route matches
//   }
// The first matching route answers. Without a fallback an unmatched request gets 404 and
// {"error": "no route"}.
//
// With --log FILE every request is appended as one JSON line:
//   {"method": ..., "path": ..., "query": raw query, "body": ..., "status": answered status}
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

struct Route {
  std::string method;  // "" for any
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::string query_contains;
  std::string body_contains;
  int status = 200;
  std::string body;
  std::string content_type;
  int delay_ms = 0;
};

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string content_type_for(const std::string& file) {
  auto ends_with = [&](const std::string& suffix) {
    return file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends_with(".json")) return "application/json";
  if (ends_with(".xml") || ends_with(".rss")) return "application/xml";
  return "text/plain";
}

Route read_route(const Json& entry, const std::string& folder) {
  Route route;
  route.method = entry.value("method", "");
  route.path = entry.value("path", "");
  if (entry.contains("query") && entry["query"].is_object())
    for (const auto& [key, value] : entry["query"].items())
      route.query.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
  route.query_contains = entry.value("query_contains", "");
  route.body_contains = entry.value("body_contains", "");
  route.status = entry.value("status", 200);
  route.delay_ms = entry.value("delay_ms", 0);
  std::string body_file = entry.value("body_file", "");
  if (!body_file.empty()) {
    route.body = read_whole(folder + "/" + body_file);
    route.content_type = content_type_for(body_file);
  } else {
    route.body = entry.value("body", "");
    route.content_type = "application/json";
  }
  route.content_type = entry.value("content_type", route.content_type);
  return route;
}

std::string url_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> split_query(const std::string& raw) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(raw);
  for (std::string pair; std::getline(in, pair, '&');) {
    auto eq = pair.find('=');
    if (eq == std::string::npos)
      out.emplace_back(url_decode(pair), "");
    else
      out.emplace_back(url_decode(pair.substr(0, eq)), url_decode(pair.substr(eq + 1)));
  }
  return out;
}

bool matches(const Route& route, const std::string& method, const std::string& path, const std::string& raw_query,
             const std::string& body) {
  if (!route.method.empty() && route.method != method) return false;
  if (route.path != path) return false;
  auto params = split_query(raw_query);
  for (const auto& [key, value] : route.query) {
    bool found = false;
    for (const auto& [k, v] : params) found = found || (k == key && v == value);
    if (!found) return false;
  }
  if (!route.query_contains.empty() && url_decode(raw_query).find(route.query_contains) == std::string::npos)
    return false;
  if (!route.body_contains.empty() && body.find(route.body_contains) == std::string::npos) return false;
  return true;
}

int usage() {
  std::cerr << "usage: replay_server SCENARIO_DIR [--port N] [--log FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, log_path;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--log" && i + 1 < argc) {
      log_path = argv[++i];
    } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      return usage();
    }
  }
  if (folder.empty()) return usage();

  std::vector<Route> routes;
  Route fallback;
  fallback.status = 404;
  fallback.body = "{\"error\": \"no route\"}";
  fallback.content_type = "application/json";
  try {
    Json scenario = Json::parse(read_whole(folder + "/routes.json"));
    for (const auto& entry : scenario.value("routes", Json::array())) routes.push_back(read_route(entry, folder));
    if (scenario.contains("fallback")) fallback = read_route(scenario["fallback"], folder);
  } catch (const std::exception& e) {
    std::cerr << "replay_server: " << e.what() << "\n";
    return 1;
  }

  std::ofstream log;
  if (!log_path.empty()) {
    log.open(log_path, std::ios::app);
    if (!log) {
      std::cerr << "replay_server: cannot write " << log_path << "\n";
      return 1;
    }
  }
  std::mutex log_mutex;

  httplib::Server server;
  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    auto q = req.target.find('?');
    std::string raw_query = q == std::string::npos ? "" : req.target.substr(q + 1);
    const Route* chosen = &fallback;
    for (const auto& route : routes) {
      if (matches(route, req.method, req.path, raw_query, req.body)) {
        chosen = &route;
        break;
      }
    }
    if (chosen->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(chosen->delay_ms));
    res.status = chosen->status;
    res.set_content(chosen->body, chosen->content_type.c_str());
    if (log.is_open()) {
      Json line = {{"method", req.method},
                   {"path", req.path},
                   {"query", raw_query},
                   {"body", req.body},
                   {"status", chosen->status}};
      std::lock_guard lock(log_mutex);
      log << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
      log.flush();
    }
  };
  server.Get(".*", handler);
  server.Post(".*", handler);

  // Signals are taken by sigwait below, never by a handler inside the server's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1) : server.bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    std::cerr << "replay_server: cannot listen on 127.0.0.1" << (port > 0 ? ":" + std::to_string(port) : "") << "\n";
    return 1;
  }
  std::thread serving([&] { server.listen_after_bind(); });
  std::cout << bound << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  serving.join();
  return 0;
}
