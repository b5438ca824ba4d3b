// Rendering the pre-screen report: CPU and wall time per document and peak memory.
//
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build-release render_bench
//   ./build-release/bench/render_bench bench/profile-large.json [SCALE] [DOCUMENTS] [SCALED_PROFILE_OUT]
//
// SCALE (default 1) repeats every list of the profile that many times (nested lists inside a
// repeated item stay as they are, so the content grows linearly); DOCUMENTS (default 20) reports are
// written into a temporary folder and removed, after one warm-up document that is not counted.
// SCALED_PROFILE_OUT, when given, receives the grown profile so other renderers can be timed on the
// same input. The logo beside the program (bench/logo.png, copied at build time) goes in the header.
// Ends with one JSON line. Only a Release build gives figures that matter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_profile.h"
#include "core/context.h"
#include "documents/renderers.h"
#include "platform/json.h"

namespace fs = std::filesystem;
using namespace torvane;

namespace {

// The thread's own CPU clock: exact, where getrusage counts in scheduler ticks.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Every list reached through objects only is repeated `scale` times.
void grow(Json& value, int scale) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) grow(member, scale);
  } else if (value.is_array()) {
    Json copies = Json::array();
    for (int i = 0; i < scale; ++i)
      for (const Json& item : value) copies.push_back(item);
    value = std::move(copies);
  }
}

struct Spread {
  double median, min, p10, p90, max;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)]; };
  size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), at(0.1), at(0.9), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: render_bench PROFILE [SCALE] [DOCUMENTS] [SCALED_PROFILE_OUT]\n");
    return 2;
  }
  const std::string profile_path = argv[1];
  const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const int documents = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

  std::ifstream in(profile_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::optional<Json> parsed = in ? parse_json(text.str()) : std::nullopt;
  if (!parsed || !parsed->is_object()) {
    std::fprintf(stderr, "cannot read a profile from %s\n", profile_path.c_str());
    return 2;
  }
  Json profile = std::move(*parsed);
  grow(profile, scale);
  if (argc > 4) std::ofstream(argv[4], std::ios::binary) << profile.dump(2);

  bench::QuietContext quiet;
  Context& ctx = quiet.ctx;

  const testing::TempFolder scratch("torvane-render-bench");
  const fs::path folder = scratch.path();
  std::vector<double> cpu, wall;
  uintmax_t bytes = 0;
  for (int i = 0; i <= documents; ++i) {  // document 0 warms up
    const fs::path path = folder / ("report_" + std::to_string(i) + ".docx");
    const double cpu_start = thread_cpu_ms();
    const auto wall_start = std::chrono::steady_clock::now();
    generate_report(ctx, read_profile(profile), path.string());
    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu_ms = thread_cpu_ms() - cpu_start;
    bytes = fs::file_size(path);
    fs::remove(path);
    quiet.sink.str("");
    if (i == 0) continue;
    cpu.push_back(cpu_ms);
    wall.push_back(wall_ms);
  }
  const double rss = bench::peak_rss_kib() / 1024.0;

  const Spread c = spread_of(cpu), w = spread_of(wall);
  std::printf("pre-screen report from %s at scale %d, %d documents (%.1f KiB each)\n", profile_path.c_str(), scale,
              documents, bytes / 1024.0);
  std::printf("  CPU per document:   median %.2f ms (min %.2f, p10 %.2f, p90 %.2f, max %.2f)\n", c.median, c.min, c.p10,
              c.p90, c.max);
  std::printf("  wall per document:  median %.2f ms (min %.2f, p10 %.2f, p90 %.2f, max %.2f)\n", w.median, w.min, w.p10,
              w.p90, w.max);
  std::printf("  peak memory (RSS):  %.1f MiB for the whole process\n", rss);
  std::string name = fs::path(profile_path).filename().string();
  std::printf(
      "{\"profile\": %s, \"scale\": %d, \"documents\": %d, \"cpu_ms_median\": %.2f, \"wall_ms_median\": %.2f, "
      "\"peak_rss_mb\": %.1f}\n",
      Json(name).dump().c_str(), scale, documents, c.median, w.median, rss);
  return 0;
}
