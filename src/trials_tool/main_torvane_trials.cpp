// torvane-trials: the registry module on its own, writing a topic report of registry trials.
// Only the real outside world is wired here; the run lives in run_trials_tool.
#include <iostream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/runtime_paths.h"
#include "documents/toolkit.h"
#include "platform/http.h"
#include "platform/system.h"
#include "trials_tool/run.h"

int main(int argc, char** argv) {
  using namespace torvane;
  CurlHttpClient http;
  SystemClock clock;
  SystemSleeper sleeper;
  Output out(std::cout);
  // The registry module keeps its own model settings; the run's model name and timeout are unused.
  Context ctx{http, clock, sleeper, out, ServiceBases::from_environment(real_getenv), std::nullopt};

  // Both folders are resolved at start-up (the installed layout creates them then).
  const std::string program_folder = executable_folder();
  report_template_check(out, detect_program_layout(program_folder));
  const trials_tool::ToolFolders folders = trials_tool::tool_folders(program_folder);

  std::vector<std::string> args(argv + 1, argv + argc);
  return trials_tool::run_trials_tool(args, ctx, std::cin, std::cerr, folders);
}
