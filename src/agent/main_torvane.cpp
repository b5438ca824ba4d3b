// torvane: the command-line agent. Only the real outside world is wired here; the run itself
// lives in the core library (run_torvane).
#include <iostream>
#include <string>
#include <vector>

#include "agent/run.h"
#include "core/context.h"
#include "core/runtime_paths.h"
#include "core/settings.h"
#include "documents/toolkit.h"
#include "platform/http.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  using namespace torvane;
  CurlHttpClient http;
  SystemClock clock;
  SystemSleeper sleeper;
  Output out(std::cout);
  Context ctx{http,
              clock,
              sleeper,
              out,
              ServiceBases::from_environment(real_getenv),
              get_openfda_api_key(real_getenv("SOLVANE_OPENFDA_API_KEY")),
              get_ollama_model(real_getenv("SOLVANE_OLLAMA_MODEL")),
              get_ollama_timeout(real_getenv("SOLVANE_OLLAMA_TIMEOUT"))};
  ctx.reference_files = ReferenceFiles::from_environment(real_getenv);

  // Both folders are resolved at start-up (the installed layout creates them then).
  const std::string program_folder = executable_folder();
  report_template_check(out, detect_program_layout(program_folder));
  RunDeps deps;
  deps.state_dir = STATE_DIR();
  deps.reports_dir = user_reports_dir(program_folder);

  std::vector<std::string> args(argv + 1, argv + argc);
  return run_torvane(args, ctx, std::cin, std::cerr, deps);
}
