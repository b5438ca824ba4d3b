/*
 * Formats seconds as minutes and seconds, dropping fractions: 125.9 gives "2:05", and NaN or
 * infinity gives "0:00".
 */
#include "desktop/run_format.h"

#include <cmath>

namespace mirevo {

std::string format_duration(double seconds) {
  long long whole = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
  long long rest = whole % 60;
  return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace mirevo
