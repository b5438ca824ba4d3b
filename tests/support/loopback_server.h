#pragma once
// An in-process HTTP server on 127.0.0.1 (port chosen by the system) for unit tests. It answers
// per path with a scripted response, records every request (path, raw query, decoded params
// in order, body), and can answer any status, a malformed body, stall until it stops, or trickle
// its answer a byte at a time.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace torvane::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string raw_query;                                    // exactly as sent, without "?"
  std::vector<std::pair<std::string, std::string>> params;  // decoded, in the order sent
  std::string body{};
  /// The request's If-Modified-Since header ("" when not sent): what a conditional request asks.
  std::string if_modified_since{};

  /// The first value of a parameter, or "" when absent.
  std::string param(const std::string& key) const;
};

struct CannedResponse {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  /// Sleep before answering (to exercise time limits).
  std::chrono::milliseconds delay{0};
  /// Never answer: hold the request until the server stops, far past any limit under test.
  bool stall = false;
  /// When positive, send the body one byte per interval (the status line goes out at once).
  std::chrono::milliseconds trickle{0};
  /// Extra response headers (for example Content-Encoding for a compressed body).
  std::vector<std::pair<std::string, std::string>> headers{};
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// "http://127.0.0.1:PORT"
  std::string base() const;
  int port() const { return port_; }

  /// Fixed answer for every request to a path (GET or POST).
  void on(const std::string& path, CannedResponse response);
  /// Computed answer for a path.
  void on(const std::string& path, std::function<CannedResponse(const RecordedRequest&)> handler);
  /// A sequence of answers for a path; the last one repeats.
  void on_sequence(const std::string& path, std::vector<CannedResponse> responses);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear_requests();

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  /// Sleeps for `duration`, or until the server stops; false once it is stopping.
  bool wait_unless_stopping(std::chrono::milliseconds duration);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::function<CannedResponse(const RecordedRequest&)>> handlers_;
  std::vector<RecordedRequest> requests_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
};

/// Reads a fixture file below the tests' fixture folder (throws when missing).
std::string fixture(const std::string& relative_path);

/// A port on 127.0.0.1 where nothing listens (for refused connections).
int closed_port();

}  // namespace torvane::testing
