/*
 * Runs a scripted HTTP server on a background thread and gives tests two helpers, a fixture reader
 * and a refused port. Tests register answers with on or on_sequence; handle records each request,
 * looks up its path and then sends, delays, stalls or trickles the answer. The route table, the
 * recorded requests and the stop flag are shared between the test and the server's threads under
 * mutex_. The destructor raises the stop flag before it joins the thread, so that held requests
 * let go.
 */
#include "loopback_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torvane::testing {

// An absent parameter and one sent with an empty value both give ""; a test that must tell them
// apart looks in params.
std::string RecordedRequest::param(const std::string& key) const {
  for (const auto& [k, v] : params)
    if (k == key) return v;
  return "";
}

namespace {

std::string url_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      // Also takes a '%' with fewer than two characters after it: in "50%" i is 2 and i + 2 is not
      // below 3, so the sign is kept.
      out += text[i];
    }
  }
  return out;
}

// Splits before decoding, so an encoded & stays inside its value: "a=1%262&b&c=x=y" gives a with
// "1&2", b with "" and c with "x=y".
std::vector<std::pair<std::string, std::string>> split_query(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos < query.size()) {
    size_t amp = query.find('&', pos);
    std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    if (eq == std::string::npos)
      out.emplace_back(url_decode(pair), "");
    else
      out.emplace_back(url_decode(pair.substr(0, eq)), url_decode(pair.substr(eq + 1)));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

}  // namespace

LoopbackServer::LoopbackServer() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.set_keep_alive_max_count(1);
  port_ = server_.bind_to_any_port("127.0.0.1");
  // Throws before thread_ starts, since destroying a joinable thread would terminate the program.
  if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    // Set under the mutex, so a waiter cannot test the flag, miss the notification and then sleep
    // on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::on(const std::string& path, CannedResponse response) {
  std::lock_guard lock(mutex_);
  handlers_[path] = [response](const RecordedRequest&) { return response; };
}

void LoopbackServer::on(const std::string& path, std::function<CannedResponse(const RecordedRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void LoopbackServer::on_sequence(const std::string& path, std::vector<CannedResponse> responses) {
  // Shared, because handle copies the function before calling it and the copies must advance one
  // counter. With two responses, three calls in turn use indices 0, 1 and 1.
  auto index = std::make_shared<size_t>(0);
  on(path, [responses, index](const RecordedRequest&) {
    size_t i = std::min(*index, responses.size() - 1);
    ++*index;
    return responses[i];
  });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requests_to(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

void LoopbackServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void LoopbackServer::handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest recorded;
  recorded.method = req.method;
  recorded.path = req.path;
  auto q = req.target.find('?');
  recorded.raw_query = q == std::string::npos ? "" : req.target.substr(q + 1);
  recorded.params = split_query(recorded.raw_query);
  recorded.body = req.body;
  recorded.if_modified_since = req.get_header_value("If-Modified-Since");
  std::function<CannedResponse(const RecordedRequest&)> handler;
  {
    // The handler is copied out and called after the lock is released, so it may itself call
    // requests() or on() without deadlock. The request is recorded first, so a stalled one shows
    // up too.
    std::lock_guard lock(mutex_);
    requests_.push_back(recorded);
    auto it = handlers_.find(req.path);
    if (it != handlers_.end()) handler = it->second;
  }
  CannedResponse response = handler ? handler(recorded) : CannedResponse{404, "{\"error\": \"no route\"}"};
  if (response.stall) {
    wait_unless_stopping(std::chrono::hours(1));
    return;
  }
  if (response.delay.count() > 0 && !wait_unless_stopping(response.delay)) return;
  res.status = response.status;
  for (const auto& [name, value] : response.headers) res.set_header(name, value);
  if (response.trickle.count() <= 0) {
    res.set_content(response.body, response.content_type);
    return;
  }
  // The provider runs after handle has returned, so it must own the body. A 3-byte body at 100 ms
  // takes about 300 ms, as each byte is preceded by a wait.
  auto body = std::make_shared<std::string>(response.body);
  auto interval = response.trickle;
  res.set_content_provider(body->size(), response.content_type,
                           [this, body, interval](size_t offset, size_t, httplib::DataSink& sink) {
                             if (!wait_unless_stopping(interval)) return false;
                             return sink.write(body->data() + offset, 1);
                           });
}

bool LoopbackServer::wait_unless_stopping(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns the flag itself, hence the negation; the mutex is free during the wait, so
  // other requests go on.
  return !stop_signal_.wait_for(lock, duration, [this] { return stopping_; });
}

std::string fixture(const std::string& relative_path) {
  std::string path = std::string(TORVANE_FIXTURES_DIR) + "/" + relative_path;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);  // bound but never listening, then released: connections are refused
  return port;
}

}  // namespace torvane::testing
