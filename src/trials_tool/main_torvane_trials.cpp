// torvane-trials: the registry module on its own, writing a topic report of registry trials.
// Only the real outside world is wired here; the run lives in run_trials_tool.
#include <iostream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/runtime_paths.h"
#include "core/settings.h"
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
  // The model is chosen as torvane chooses it; the availability check may still replace it.
  Context ctx{http,
              clock,
              sleeper,
              out,
              ServiceBases::from_environment(real_getenv),
              std::nullopt,
              get_ollama_model(real_getenv("SOLVANE_OLLAMA_MODEL")),
              get_ollama_timeout(real_getenv("SOLVANE_OLLAMA_TIMEOUT"))};

  // Both folders are resolved at start-up (the installed layout creates them then).
  const std::string program_folder = executable_folder();
  report_template_check(out, detect_program_layout(program_folder));
  const trials_tool::ToolFolders folders = trials_tool::tool_folders(program_folder);

  std::vector<std::string> args(argv + 1, argv + argc);
  return trials_tool::run_trials_tool(args, ctx, std::cin, std::cerr, folders);
}
