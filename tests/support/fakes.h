#pragma once
// Substitutes for the clock, the sleeper and the output, and a ready-made test context.
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/http.h"
#include "platform/system.h"

namespace torvane::testing {

/// A clock standing still at a given local date and time.
class FixedClock : public Clock {
 public:
  explicit FixedClock(int year = 2026, int month = 3, int day = 31, int hour = 12, int minute = 0) {
    now_.tm_year = year - 1900;
    now_.tm_mon = month - 1;
    now_.tm_mday = day;
    now_.tm_hour = hour;
    now_.tm_min = minute;
    now_.tm_isdst = -1;
    std::tm copy = now_;
    std::mktime(&copy);
    now_.tm_wday = copy.tm_wday;
    now_.tm_yday = copy.tm_yday;
  }
  std::tm local_now() override { return now_; }

 private:
  std::tm now_{};
};

/// Records every requested pause instead of sleeping.
class RecordingSleeper : public Sleeper {
 public:
  void sleep(double seconds) override { pauses.push_back(seconds); }
  std::vector<double> pauses;
};

/// A context whose every service base points at one loopback server, with fakes for the rest.
struct TestContext {
  explicit TestContext(const std::string& base = "http://127.0.0.1:9") : out(stream) {
    ServiceBases bases;
    bases.openfda = bases.mychem = bases.medicaid = bases.ctgov = bases.mesh = bases.news = bases.ollama = base;
    ctx = std::make_unique<Context>(Context{http, clock, sleeper, out, bases, std::nullopt});
  }
  /// Everything printed so far.
  std::string printed() const { return stream.str(); }
  /// Printed lines, without their line breaks.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(stream.str());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  CurlHttpClient http;
  FixedClock clock;
  RecordingSleeper sleeper;
  std::ostringstream stream;
  Output out;
  std::unique_ptr<Context> ctx;
};

}  // namespace torvane::testing
