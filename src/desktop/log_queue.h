#pragma once
#include <QString>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/json.h"

namespace mirevo {

/// One message from a run (or its news thread) to the window.
struct LogMessage {
  enum class Kind { line, summary, done, error, news };
  Kind kind = Kind::line;
  QString text;              ///< line: the output line with its "\n"; error: why the child failed
  torvane::Json payload;     ///< summary: the record; news: the list of article records
  int status = 0;            ///< done: the exit status (negative signal number when signalled)
  long long generation = 0;  ///< news: the run it was fetched for
};

/// The only channel from worker threads to the window; first in, first out.
class LogQueue {
 public:
  void post(LogMessage message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  std::optional<LogMessage> take() {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    LogMessage message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return messages_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<LogMessage> messages_;
};

}  // namespace mirevo
