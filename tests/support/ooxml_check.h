#pragma once
// Runs the project's document check (tests/support/doccheck) on a written package. A checker that
// cannot run (missing, or xmllint / LibreOffice absent) fails the test: a document that was
// written but not checked must never pass.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace torvane::testing {

struct CheckResult {
  bool ran = false;  // false when the checker (or the shell) could not be started
  int status = -1;   // 0 valid, 1 a problem, 2 a setup error (xmllint, schemas, LibreOffice)
  std::string output;
};

/// Runs a shell command, output and errors captured together.
inline CheckResult run_command(const std::string& command) {
  CheckResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  result.ran = true;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

/// Runs the checker with `args`, a shell word list ("--render 'a b.docx'").
inline CheckResult run_ooxml_check(const std::string& args) {
  if (::access(TORVANE_DOCCHECK, X_OK) != 0) return {};
  return run_command(std::string("'") + TORVANE_DOCCHECK + "' " + args);
}

}  // namespace torvane::testing

/// Fails unless the document check passes `args` (paths and options such as --strict, --render).
#define EXPECT_OOXML_VALID(args)                                                                       \
  do {                                                                                                 \
    auto check_ = ::torvane::testing::run_ooxml_check(args);                                           \
    ASSERT_TRUE(check_.ran) << "the document check " TORVANE_DOCCHECK " is missing or not executable"; \
    EXPECT_EQ(check_.status, 0) << check_.output;                                                      \
    EXPECT_NE(check_.output.find("OK "), std::string::npos) << check_.output;                          \
  } while (0)
