/*
 * Turns one HTTP exchange into either a value or a Failure that says what went wrong. fetch_text
 * sends the request and sorts the outcome into no answer, a bad status or a body; fetch_json
 * builds on it and adds the parsing step, passing earlier failures through unchanged.
 */
#include "core/fetch.h"

#include "platform/unicode.h"

namespace torvane {

FailureKind failure_kind(HttpError error) {
  switch (error) {
    case HttpError::could_not_connect: return FailureKind::could_not_connect;
    case HttpError::timed_out: return FailureKind::timed_out;
    case HttpError::bad_address: return FailureKind::bad_address;
    case HttpError::too_large: return FailureKind::too_large;
    case HttpError::skipped: return FailureKind::skipped;
    // An unanswered request without a specific cause still needs a kind, so both end as
    // request_failed.
    case HttpError::none:
    case HttpError::other: break;
  }
  return FailureKind::request_failed;
}

Failure not_json_failure(const std::string& detail, const std::string& url) {
  Failure failure;
  failure.kind = FailureKind::not_json;
  failure.text = "not valid JSON (" + detail + ")";
  failure.detail = detail;
  failure.url = url;
  return failure;
}

Result<std::string> fetch_text(Context& ctx, const HttpRequest& request) {
  HttpResponse response = ctx.http.send(request);
  Failure failure;
  // Prefers the address the response reports and falls back to the one requested, so a failure
  // names an address even without an answer.
  failure.url = response.url.empty() ? full_url(request) : response.url;
  if (!response.answered()) {
    failure.kind = failure_kind(response.error);
    failure.text = response.error_text.empty() ? "no answer" : response.error_text;
    return failure;
  }
  if (!response.success()) {
    failure.kind = FailureKind::http_status;
    // Has to run before the moves below, which empty the response's reason and body.
    failure.text = describe_status(response, failure.url);
    failure.status = response.status;
    failure.reason = std::move(response.reason);
    failure.body = std::move(response.body);
    return failure;
  }
  return std::move(response.body);
}

Result<Json> fetch_json(Context& ctx, const HttpRequest& request) {
  Result<std::string> body = fetch_text(ctx, request);
  if (!body) return std::move(body.failure());
  std::string detail;
  if (auto parsed = parse_json(sanitize_utf8(*body), &detail)) return std::move(*parsed);
  return not_json_failure(detail, full_url(request));
}

}  // namespace torvane
