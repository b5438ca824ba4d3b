#pragma once
// One shape for "a value, or why there is none" above the HTTP edge: the sources, the registry
// and the model client return a Result, and each turns its Failure into its own printed words.
#include <string>
#include <utility>
#include <variant>

#include "platform/http.h"

namespace torvane {

enum class FailureKind {
  // The request got no answer; these mirror HttpError.
  could_not_connect,
  timed_out,
  bad_address,
  too_large,
  skipped,
  request_failed,
  // An answer arrived but is not what was asked for.
  http_status,        // a status outside 2xx
  not_json,           // a 2xx body that does not parse
  unexpected_answer,  // JSON of the wrong shape
  // No request was made: a setting rules it out.
  not_sent,
};

/// The kind of a transport failure (HttpError::none is not one; it reads as request_failed).
FailureKind failure_kind(HttpError error);

struct Failure {
  FailureKind kind = FailureKind::request_failed;
  /// Our own words, reading on their own: the client's error text, "«status» «reason» for url:
  /// «address»", "not valid JSON («detail»)" or the caller's phrase. Never a library's exception text.
  std::string text;
  /// The address asked, query included (empty when nothing was sent).
  std::string url;
  /// http_status only: the answer's status, reason phrase and raw body (outside text: a caller
  /// that prints it cuts and cleans it).
  int status = 0;
  std::string reason;
  std::string body;
  /// not_json only: what the parser found, without the "not valid JSON" around it.
  std::string detail;

  /// Whether an answer with a 2xx status arrived (its body then failed to read).
  bool answered_ok() const { return kind == FailureKind::not_json || kind == FailureKind::unexpected_answer; }
};

/// A value or a Failure, never both. Reading the side that is not there throws
/// std::bad_variant_access: check ok() first.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Failure& failure() const { return std::get<1>(state_); }
  Failure& failure() { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace torvane
