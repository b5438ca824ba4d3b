#include "platform/system.h"

#include <chrono>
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

}  // namespace torvane
