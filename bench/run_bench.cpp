// A full human report run against the replay server with no latency: the program's own overhead
// next to the pauses it must make.
//
//   cmake --build build -j2 --target run_bench && ./build/bench/run_bench [RUNS]
//
// Runs the real torvane RUNS times (default 3) on the demo scenario's human asset (a full search,
// the pre-screen report) from a throw-away installed copy, and reads the replay server's request
// log to add up the pauses required between calls: 0.25 s after every successful openFDA call and
// 0.34 s after every successful ClinicalTrials.gov request. Total time minus those pauses is what
// the program itself spends (start-up, parsing, the scripted model's answers, rendering). A Release
// build (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "platform/json.h"

namespace fs = std::filesystem;

namespace {

constexpr double OPENFDA_PAUSE = 0.25;
constexpr double REGISTRY_PAUSE = 0.34;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  torvane::bench::DemoServices demo("torvane-run-bench");
  const std::vector<std::string> args = demo.full_run();

  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) seconds.push_back(demo.timed_run(args));
  demo.stop_server();

  int openfda = 0, registry = 0, other = 0;
  std::ifstream in(demo.request_log());
  for (std::string line; std::getline(in, line);) {
    auto request = torvane::parse_json(line);
    if (!request) continue;
    const std::string path = (*request)["path"];
    const bool ok = (*request)["status"] == 200;
    if (ok && (path.rfind("/drug/", 0) == 0 || path.rfind("/animalandveterinary/", 0) == 0))
      ++openfda;
    else if (ok && path == "/api/v2/studies")
      ++registry;
    else
      ++other;
  }

  double total = 0;
  for (double s : seconds) total += s;
  const double per_run = total / runs;
  const double pauses = (openfda * OPENFDA_PAUSE + registry * REGISTRY_PAUSE) / runs;
  std::printf("full human run against the replay server (no latency), %d run(s)\n", runs);
  std::printf("  time per run:        %.2f s (fastest %.2f s)\n", per_run,
              *std::min_element(seconds.begin(), seconds.end()));
  std::printf(
      "  required pauses:     %.2f s per run (%d successful openFDA calls x %.2f s + %d registry requests x "
      "%.2f s; %d other requests)\n",
      pauses, openfda / runs, OPENFDA_PAUSE, registry / runs, REGISTRY_PAUSE, other / runs);
  std::printf("  program overhead:    %.2f s per run\n", per_run - pauses);
  return 0;
}
