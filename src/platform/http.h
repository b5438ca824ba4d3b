#pragma once
// HTTP over libcurl. Transport failures are values, never exceptions.
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvane {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// Form-encodes one value: letters, digits and "-._~" kept, space as "+", every other byte %XX.
std::string form_encode(const std::string& value);
/// "k1=v1&k2=v2" in the given order, keys and values form-encoded.
std::string encode_query(const QueryParams& params);

enum class HttpError { none, could_not_connect, timed_out, bad_address, too_large, skipped, other };

/// The first words of an error text: "could not connect", "timed out", "answer too large", ...
const char* error_kind(HttpError error);

/// Largest answer body taken, counted after decompression.
inline constexpr size_t MAX_ANSWER_BYTES = 32u * 1024 * 1024;
/// The whole request may take this many times the wait limit, however the data trickles in.
inline constexpr double REQUEST_DEADLINE_FACTOR = 4;

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;             // without the query
  QueryParams params;          // appended as ?query, in order
  std::string body;            // POST only
  std::string content_type = "application/json";
  double connect_timeout_s = 25;  // limit for the connection
  double data_timeout_s = 25;     // limit for each wait for data; the whole request gets
                                  // REQUEST_DEADLINE_FACTOR times this
  /// When positive: the wait for the answer's first byte, in place of data_timeout_s (a server that
  /// thinks before it answers).
  double first_data_timeout_s = 0;
  /// When positive: the whole request's limit, in place of REQUEST_DEADLINE_FACTOR * data_timeout_s.
  double total_timeout_s = 0;
  /// Whether a timeout marks the service dead for the run (DeadServiceGuard); a slow answer from a
  /// server that is working is not a dead server.
  bool dead_after_timeout = true;
  /// When set, a 2xx answer's body is handed over piece by piece as it arrives instead of being
  /// kept in HttpResponse::body; returning false ends the transfer (an answer with another status
  /// is kept whole as usual).
  std::function<bool(std::string_view)> on_data{};
  /// Called now and then (about once a second) while no byte of the answer has arrived, with the
  /// seconds since the request started.
  std::function<void(double)> on_wait{};
  size_t max_body_bytes = MAX_ANSWER_BYTES;  // a larger answer fails as "answer too large"
  /// Who answers, as failure lines name it ("openFDA"); see DeadServiceGuard.
  std::string service;
  /// Extra request headers as "Name: value" lines (a conditional request's If-Modified-Since).
  std::vector<std::string> headers;
};

struct HttpResponse {
  HttpError error = HttpError::none;  // none: an answer arrived (any status)
  std::string error_text;             // set when error != none
  int status = 0;
  std::string reason;  // reason phrase of the status line
  std::string body;
  std::string url;  // the full address asked, query included
  /// The answer's Last-Modified header as sent (the final answer's, after redirects), "" when none.
  std::string last_modified;

  bool answered() const { return error == HttpError::none; }
  bool success() const { return answered() && status >= 200 && status < 300; }
};

/// The seam every outside call goes through.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

/// Real client: HTTP/1.1, TLS verified, no redirects beyond a few, no retries.
class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;
  HttpResponse send(const HttpRequest& request) override;
};

/// Remembers, for one run, each service that refused the connection or timed out (unless the request
/// says a timeout does not count: `dead_after_timeout`), and fails its
/// later requests at once with "skipped: «service» did not answer earlier in this run": a dead
/// service then costs one time limit, not one per call. A request names its service in
/// `service`; one without a name is known by the scheme, host and port of its address.
class DeadServiceGuard : public HttpClient {
 public:
  explicit DeadServiceGuard(HttpClient& inner) : inner_(inner) {}
  HttpResponse send(const HttpRequest& request) override;

 private:
  HttpClient& inner_;
  std::mutex mutex_;
  std::set<std::string> dead_;
};

/// The full address of a request (url + "?" + encoded params when there are any).
std::string full_url(const HttpRequest& request);

/// How failure lines name an error status: "«status» «reason» for url: «address»" (no reason
/// when the status line had none; `fallback_url` when the answer carries no address).
std::string describe_status(const HttpResponse& response, const std::string& fallback_url = "");

}  // namespace torvane
