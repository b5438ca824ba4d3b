#pragma once
// Runs the shared ooxml-check on a written package. Where ../shared is missing the document tests
// say loudly that they wrote but did not validate.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "loopback_server.h"

namespace torvane::testing {

struct CheckResult {
  bool ran = false;  // false when the tool is not beside the project
  int status = -1;
  std::string output;
};

inline CheckResult run_ooxml_check(const std::string& args) {
  CheckResult result;
  std::string shared = shared_folder();
  if (shared.empty()) return result;
  result.ran = true;
  std::string command = shared + "/tools/ooxml-check/ooxml-check " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace torvane::testing

/// Fails unless ooxml-check passes `args` (a path and options); skips loudly without the tool.
#define EXPECT_OOXML_VALID(args)                                                                         \
  do {                                                                                                   \
    auto check_ = ::torvane::testing::run_ooxml_check(args);                                             \
    if (!check_.ran)                                                                                     \
      GTEST_SKIP() << "NOT VALIDATED: ../shared/tools/ooxml-check is missing; the document was written " \
                      "but not checked";                                                                 \
    EXPECT_EQ(check_.status, 0) << check_.output;                                                        \
    EXPECT_NE(check_.output.find("OK "), std::string::npos) << check_.output;                            \
  } while (0)
