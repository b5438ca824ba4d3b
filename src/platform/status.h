#pragma once
// The outcome of an operation that gives back nothing but may fail: success, or the reason in
// our words. A value the caller must look at, never an empty text that means success.
#include <optional>
#include <string>
#include <utility>

namespace torvane {

class [[nodiscard]] Status {
 public:
  static Status success() { return Status(); }
  static Status failed(std::string reason) { return Status(std::move(reason)); }

  bool ok() const { return !reason_; }
  explicit operator bool() const { return ok(); }
  /// Why it failed; "" on success.
  const std::string& reason() const {
    static const std::string none;
    return reason_ ? *reason_ : none;
  }

 private:
  Status() = default;
  explicit Status(std::string reason) : reason_(std::move(reason)) {}
  std::optional<std::string> reason_;
};

}  // namespace torvane
