#include "platform/http.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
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

std::string describe_status(const HttpResponse& response, const std::string& fallback_url) {
  std::string text = std::to_string(response.status);
  if (!response.reason.empty()) text += " " + response.reason;
  return text + " for url: " + (response.url.empty() ? fallback_url : response.url);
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

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Keeps the reason phrase of the final status line (redirects produce several).
size_t on_header(char* data, size_t size, size_t count, void* user) {
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    auto first = line.find(' ');
    auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    std::string reason = second == std::string::npos ? "" : line.substr(second + 1);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
    *static_cast<std::string*>(user) = reason;
  }
  return size * count;
}

// "Each wait for data": the transfer fails once nothing has arrived for the data limit after the
// connection stood. libcurl's low-speed check would count an uploaded body as progress and fire
// seconds late on a POST, so the wait is measured here.
struct WaitWatch {
  CURL* handle = nullptr;
  double limit_s = 0;
  curl_off_t last_received = -1;
  std::chrono::steady_clock::time_point last_activity{};
  bool expired = false;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* watch = static_cast<WaitWatch*>(user);
  curl_off_t connected_at = 0;
  curl_easy_getinfo(watch->handle, CURLINFO_CONNECT_TIME_T, &connected_at);
  if (connected_at <= 0) return 0;  // still connecting: the connect limit applies
  auto now = std::chrono::steady_clock::now();
  if (received != watch->last_received) {
    watch->last_received = received;
    watch->last_activity = now;
    return 0;
  }
  if (std::chrono::duration<double>(now - watch->last_activity).count() > watch->limit_s) {
    watch->expired = true;
    return 1;
  }
  return 0;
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
  if (!curl.handle) {
    response.error = HttpError::other;
    response.error_text = "could not initialise the HTTP client";
    return response;
  }
  CURL* h = curl.handle;
  curl_easy_setopt(h, CURLOPT_URL, response.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "torvane/" TORVANE_VERSION);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_s * 1000));
  WaitWatch watch{h, request.data_timeout_s};
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.reason);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    std::string type = "Content-Type: " + request.content_type;
    curl.headers = curl_slist_append(curl.headers, type.c_str());
    curl.headers = curl_slist_append(curl.headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
  }
  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    switch (code) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        response.error = HttpError::could_not_connect;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        response.error = HttpError::timed_out;
        break;
      case CURLE_ABORTED_BY_CALLBACK:
        response.error = watch.expired ? HttpError::timed_out : HttpError::other;
        break;
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
        response.error = HttpError::bad_address;
        break;
      default:
        response.error = HttpError::other;
    }
    std::string detail = watch.expired ? "no data received for " + std::to_string(static_cast<long>(request.data_timeout_s)) + " seconds"
                         : error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    const char* kind = response.error == HttpError::could_not_connect ? "could not connect"
                       : response.error == HttpError::timed_out       ? "timed out"
                       : response.error == HttpError::bad_address     ? "malformed address"
                                                                      : "request failed";
    response.error_text = std::string(kind) + ": " + detail;
    response.body.clear();
    response.reason.clear();
    return response;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace torvane
