#pragma once
// The clock, the sleeper and the output printer: seams that tests replace.
#include <ctime>
#include <iosfwd>
#include <string>

namespace torvane {

class Clock {
 public:
  virtual ~Clock() = default;
  /// The local calendar date and time now.
  virtual std::tm local_now() = 0;
};

class SystemClock : public Clock {
 public:
  std::tm local_now() override;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(double seconds) = 0;
};

class SystemSleeper : public Sleeper {
 public:
  void sleep(double seconds) override;
};

/// Writes progress lines; every line is flushed at once (the desktop program reads them live).
class Output {
 public:
  explicit Output(std::ostream& stream) : stream_(stream) {}
  void line(const std::string& text);
  /// Text without a line break (prompts), flushed.
  void write(const std::string& text);
  std::ostream& stream() { return stream_; }

 private:
  std::ostream& stream_;
};

}  // namespace torvane
