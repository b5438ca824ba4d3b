#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace torvane {

std::string form_encode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string encode_query(const QueryParams& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += form_encode(key) + "=" + form_encode(value);
  }
  return out;
}

std::string full_url(const HttpRequest& request) {
  if (request.params.empty()) return request.url;
  return request.url + (request.url.find('?') == std::string::npos ? "?" : "&") + encode_query(request.params);
}

const char* error_kind(HttpError error) {
  switch (error) {
    case HttpError::none: return "";
    case HttpError::could_not_connect: return "could not connect";
    case HttpError::timed_out: return "timed out";
    case HttpError::bad_address: return "malformed address";
    case HttpError::too_large: return "answer too large";
    case HttpError::skipped: return "skipped";
    case HttpError::other: break;
  }
  return "request failed";
}

std::string describe_status(const HttpResponse& response, const std::string& fallback_url) {
  std::string text = std::to_string(response.status);
  if (!response.reason.empty()) text += " " + response.reason;
  return text + " for url: " + (response.url.empty() ? fallback_url : response.url);
}

namespace {

// scheme://host[:port] of an address, for requests that name no service.
std::string origin_of(const std::string& url) {
  size_t scheme = url.find("://");
  size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", from);
  return url.substr(0, end);
}

}  // namespace

HttpResponse DeadServiceGuard::send(const HttpRequest& request) {
  const std::string service = request.service.empty() ? origin_of(request.url) : request.service;
  {
    std::lock_guard lock(mutex_);
    if (dead_.count(service)) {
      HttpResponse response;
      response.url = full_url(request);
      response.error = HttpError::skipped;
      response.error_text =
          std::string(error_kind(HttpError::skipped)) + ": " + service + " did not answer earlier in this run";
      return response;
    }
  }
  HttpResponse response = inner_.send(request);
  if (response.error == HttpError::could_not_connect ||
      (response.error == HttpError::timed_out && request.dead_after_timeout)) {
    std::lock_guard lock(mutex_);
    dead_.insert(service);
  }
  return response;
}

namespace {

struct CurlHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

// What one transfer has received so far, and when data last arrived. The body is capped as it
// arrives, after libcurl has inflated it, so a small compressed answer cannot fill the memory.
struct Transfer {
  std::string* body = nullptr;
  std::string* reason = nullptr;
  std::string* last_modified = nullptr;
  size_t max_body = 0;
  const std::function<bool(std::string_view)>* on_data = nullptr;
  CURL* handle = nullptr;
  size_t received = 0;
  bool too_large = false;
  bool stopped = false;  // on_data asked to end the transfer
  bool any_data = false;
  std::chrono::steady_clock::time_point last_data{};
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t n = size * count;
  transfer->last_data = std::chrono::steady_clock::now();
  transfer->any_data = true;
  if (transfer->received + n > transfer->max_body) {
    transfer->too_large = true;
    return 0;  // aborts the transfer
  }
  transfer->received += n;
  // Only an answer with a 2xx status goes to the piece reader; any other keeps its body whole, so
  // the failure can show it.
  long status = 0;
  if (*transfer->on_data && transfer->handle) curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (*transfer->on_data && status >= 200 && status < 300) {
    if (!(*transfer->on_data)(std::string_view(data, n))) {
      transfer->stopped = true;
      return 0;
    }
    return n;
  }
  transfer->body->append(data, n);
  return n;
}

// Keeps the reason phrase of the final status line (redirects produce several).
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->last_data = std::chrono::steady_clock::now();
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    auto first = line.find(' ');
    auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    std::string reason = second == std::string::npos ? "" : line.substr(second + 1);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
    *transfer->reason = reason;
    if (transfer->last_modified) transfer->last_modified->clear();
  } else if (transfer->last_modified && line.size() < 256) {
    constexpr std::string_view name = "last-modified:";
    std::string lower = line.substr(0, std::min(line.size(), name.size()));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == name) {
      std::string value = line.substr(name.size());
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      *transfer->last_modified = value;
    }
  }
  return size * count;
}

// Raw bytes count as data too: a compressed answer can arrive for a while before the inflater
// hands anything to on_body.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* watch = static_cast<std::pair<Transfer*, curl_off_t>*>(user);
  if (received != watch->second) {
    watch->second = received;
    watch->first->last_data = std::chrono::steady_clock::now();
    if (received > 0) watch->first->any_data = true;
  }
  return 0;
}

struct MultiHandle {
  CURLM* handle = curl_multi_init();
  CURL* easy = nullptr;
  ~MultiHandle() {
    if (handle && easy) curl_multi_remove_handle(handle, easy);
    if (handle) curl_multi_cleanup(handle);
  }
};

double total_limit_of(const HttpRequest& request) {
  return request.total_timeout_s > 0 ? request.total_timeout_s : request.data_timeout_s * REQUEST_DEADLINE_FACTOR;
}

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return buffer;
}

// Sets up one request: the address, the protocol and TLS rules, the connect limit, the callbacks
// that collect the answer into `transfer`, and a POST's body and headers.
void configure(CurlHandle& curl, const HttpRequest& request, const std::string& url, Transfer& transfer,
               std::pair<Transfer*, curl_off_t>& progress, char* error_buffer) {
  CURL* h = curl.handle;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "torvane/" TORVANE_VERSION);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_s * 1000));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    std::string type = "Content-Type: " + request.content_type;
    curl.headers = curl_slist_append(curl.headers, type.c_str());
    curl.headers = curl_slist_append(curl.headers, "Expect:");
  }
  for (const auto& header : request.headers) curl.headers = curl_slist_append(curl.headers, header.c_str());
  if (curl.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
}

enum class Expired { no, first, wait, total };

// How a transfer ended: libcurl's code, or which of our limits ran out first.
struct Outcome {
  bool not_started = false;
  Expired expired = Expired::no;
  CURLcode code = CURLE_OK;
};

// Runs the transfer to its end. Driven by hand so both limits are measured on the clock, to the
// millisecond, whatever libcurl's callbacks do: each wait for data once the connection stands,
// and the whole request.
Outcome perform_within_limits(CURL* h, const HttpRequest& request, Transfer& transfer) {
  using clock = std::chrono::steady_clock;
  const auto started = clock::now();
  auto limit = [](double seconds) {
    return std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
  };
  const auto wait_limit = limit(request.data_timeout_s);
  const auto first_wait_limit =
      limit(request.first_data_timeout_s > 0 ? request.first_data_timeout_s : request.data_timeout_s);
  const auto total_limit = limit(total_limit_of(request));
  Outcome outcome;
  MultiHandle multi;
  if (!multi.handle || curl_multi_add_handle(multi.handle, h) != CURLM_OK) {
    outcome.not_started = true;
    return outcome;
  }
  multi.easy = h;
  transfer.last_data = started;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.handle, &running) != CURLM_OK) {
      outcome.code = CURLE_FAILED_INIT;
      return outcome;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* message = curl_multi_info_read(multi.handle, &left);
      outcome.code = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_GOT_NOTHING;
      return outcome;
    }
    const auto now = clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected <= 0) transfer.last_data = now;  // still connecting: the connect limit applies
    const auto wait_deadline = transfer.last_data + (transfer.any_data ? wait_limit : first_wait_limit);
    const auto total_deadline = started + total_limit;
    if (now >= total_deadline) {
      outcome.expired = Expired::total;
      return outcome;
    }
    if (now >= wait_deadline) {
      outcome.expired = transfer.any_data || request.first_data_timeout_s <= 0 ? Expired::wait : Expired::first;
      return outcome;
    }
    auto next = std::min(wait_deadline, total_deadline) - now;
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(next).count()) + 1;
    curl_multi_poll(multi.handle, nullptr, 0, static_cast<int>(std::min(ms, 1000L)), nullptr);
    if (request.on_wait && !transfer.any_data)
      request.on_wait(std::chrono::duration<double>(clock::now() - started).count());
  }
}

HttpError error_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::could_not_connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::timed_out;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::bad_address;
    default: return HttpError::other;
  }
}

// The kind of a failed transfer and the words that follow it: our own limits first, then libcurl's
// own message for its code.
std::pair<HttpError, std::string> failure_of(const Outcome& outcome, const HttpRequest& request,
                                             const Transfer& transfer, const char* error_buffer) {
  if (outcome.expired == Expired::first) {
    return {HttpError::timed_out,
            "no answer within " +
                seconds_text(request.first_data_timeout_s > 0 ? request.first_data_timeout_s : request.data_timeout_s) +
                " s"};
  }
  if (outcome.expired == Expired::wait) {
    return {HttpError::timed_out, "no data for " + seconds_text(request.data_timeout_s) + " s"};
  }
  if (outcome.expired == Expired::total) {
    return {HttpError::timed_out, "no complete answer within " + seconds_text(total_limit_of(request)) + " s"};
  }
  if (transfer.stopped) return {HttpError::other, "the answer's reader stopped it"};
  if (transfer.too_large) {
    return {HttpError::too_large, "more than " + std::to_string(request.max_body_bytes / (1024 * 1024)) + " MB"};
  }
  return {error_of(outcome.code),
          error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(outcome.code))};
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHttpClient::~CurlHttpClient() = default;

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  HttpResponse response;
  response.url = full_url(request);
  CurlHandle curl;
  Transfer transfer;
  transfer.body = &response.body;
  transfer.reason = &response.reason;
  transfer.last_modified = &response.last_modified;
  transfer.max_body = request.max_body_bytes;
  transfer.on_data = &request.on_data;
  transfer.handle = curl.handle;
  std::pair<Transfer*, curl_off_t> progress{&transfer, -1};
  char error_buffer[CURL_ERROR_SIZE] = {0};
  Outcome outcome;
  if (curl.handle) {
    configure(curl, request, response.url, transfer, progress, error_buffer);
    outcome = perform_within_limits(curl.handle, request, transfer);
  }
  if (!curl.handle || outcome.not_started) {
    response.error = HttpError::other;
    response.error_text = "could not initialise the HTTP client";
    return response;
  }
  if (outcome.expired != Expired::no || outcome.code != CURLE_OK) {
    auto [error, detail] = failure_of(outcome, request, transfer, error_buffer);
    response.error = error;
    response.error_text = std::string(error_kind(error)) + ": " + detail;
    response.body.clear();
    response.reason.clear();
    return response;
  }
  long status = 0;
  curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace torvane
