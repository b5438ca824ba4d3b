#include "platform/system.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

namespace torvane {

std::tm SystemClock::local_now() {
  std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}

void SystemSleeper::sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Output::line(const std::string& text) {
  stream_ << text << '\n';
  stream_.flush();
}

void Output::write(const std::string& text) {
  stream_ << text;
  stream_.flush();
}

std::string iso_date(const std::tm& t) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buffer;
}

}  // namespace torvane
