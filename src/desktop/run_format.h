#pragma once
// Placeholder until the runner's own helper lands; replaced at merge.
#include <string>

namespace mirevo {

/// Minutes, a colon and two-digit seconds; negative seconds count as 0.
std::string format_duration(double seconds);

}  // namespace mirevo
