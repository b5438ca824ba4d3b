// A second document from a saved run next to the full run that gathered it.
//
//   cmake --build build -j2 --target saved_run_bench && ./build/bench/saved_run_bench [RUNS]
//
// Runs the real torvane from a throw-away installed copy against the replay server serving the demo
// scenario (no latency): RUNS full human runs (default 3), then RUNS renders of another report type
// from the first run's saved run (--from-run REPORT --report-type derisking). Prints the time of
// each kind, their ratio and the requests the renders made (there must be none), and ends with one
// JSON line. A Release build (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_profile.h"
#include "demo_run.h"

namespace fs = std::filesystem;

namespace {

size_t lines_of(const fs::path& file) {
  std::ifstream in(file);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string after(const fs::path& file, const std::string& prefix) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  torvane::bench::DemoServices demo("torvane-saved-run-bench");
  const std::string program = demo.program_path().string();

  std::vector<double> full, from_run;
  std::string report;
  for (int i = 0; i < runs; ++i) {
    full.push_back(demo.timed_run(demo.full_run()));
    if (report.empty()) report = after(demo.stdout_file(), "Report saved to: ");
  }
  const size_t requests_before = lines_of(demo.request_log());
  for (int i = 0; i < runs; ++i)
    from_run.push_back(demo.timed_run({program, "--from-run", report, "--report-type", "derisking"}));
  const size_t from_run_requests = lines_of(demo.request_log()) - requests_before;

  const double full_median = torvane::bench::median(full), from_run_median = torvane::bench::median(from_run);
  const double ratio = from_run_median > 0 ? full_median / from_run_median : 0;
  std::printf("full human run against the replay server (no latency), %d run(s)\n", runs);
  std::printf("  full run (gathering + pre-screen report):   median %.3f s\n", full_median);
  std::printf("  from the saved run (De-Risking report):     median %.3f s, %zu request(s)\n", from_run_median,
              from_run_requests);
  std::printf("  the saved run is %.1f times faster\n", ratio);
  std::printf(
      "{\"bench\": \"saved_run\", \"runs\": %d, \"full_run_s\": %.4f, \"from_run_s\": %.4f, \"ratio\": %.2f, "
      "\"from_run_requests\": %zu}\n",
      runs, full_median, from_run_median, ratio, from_run_requests);
  return from_run_requests == 0 ? 0 : 1;
}
