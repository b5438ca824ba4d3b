#pragma once
// HTTP over libcurl. Transport failures are values, never exceptions.
#include <string>
#include <utility>
#include <vector>

namespace torvane {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// Form-encodes one value: letters, digits and "-._~" kept, space as "+", every other byte %XX.
std::string form_encode(const std::string& value);
/// "k1=v1&k2=v2" in the given order, keys and values form-encoded.
std::string encode_query(const QueryParams& params);

enum class HttpError { none, could_not_connect, timed_out, bad_address, other };

struct HttpRequest {
  std::string method = "GET";   // GET or POST
  std::string url;              // without the query
  QueryParams params;           // appended as ?query, in order
  std::string body;             // POST only
  std::string content_type = "application/json";
  double connect_timeout_s = 25;  // limit for the connection
  double data_timeout_s = 25;     // limit for each wait for data (no cap on the whole transfer)
};

struct HttpResponse {
  HttpError error = HttpError::none;  // none: an answer arrived (any status)
  std::string error_text;             // set when error != none
  int status = 0;
  std::string reason;                 // reason phrase of the status line
  std::string body;
  std::string url;                    // the full address asked, query included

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

/// The full address of a request (url + "?" + encoded params when there are any).
std::string full_url(const HttpRequest& request);

/// How failure lines name an error status: "«status» «reason» for url: «address»" (no reason
/// when the status line had none; `fallback_url` when the answer carries no address).
std::string describe_status(const HttpResponse& response, const std::string& fallback_url = "");

}  // namespace torvane
