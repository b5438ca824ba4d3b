// The cost of the charts: the pre-screen report of a large profile with its adverse-event charts
// and the same report without them, alternately. Ends with one JSON line.
//
//   cmake --build build -j2 --target chart_cost_bench && ./build/bench/chart_cost_bench [DOCUMENTS] [SCALE]
//
// The profile is tests/fixtures/profiles/human_glp1_class_handwritten.json with every list grown
// SCALE times (default 40: 120 approvals, 40 recalls, 80 labels, 80 trials) and 5 x SCALE news
// items; DOCUMENTS reports (default 20) are written into a temporary folder and removed, each
// followed by the same report without its two charts, for the cost of the charts. A Release build
// (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "bench_profile.h"
#include "core/context.h"
#include "documents/renderers.h"
#include "platform/json.h"

namespace fs = std::filesystem;
using namespace torvane;
using bench::grown_profile;
using bench::peak_rss_kib;

namespace {

// The same profile drawn without charts: one reaction, and every product but the first without
// reports, so each chart has fewer than two bars while the document keeps its bullets.
Json without_charts(Json profile) {
  Json& events = profile["openfda"]["adverse_events"];
  if (events["top_reactions"].size() > 1) events["top_reactions"] = Json::array({events["top_reactions"][0]});
  bool first = true;
  for (auto& row : events["per_term_totals"]) {
    if (!first) row["total_reports"] = 0;
    first = false;
  }
  return profile;
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const Json profile = grown_profile(scale);
  const Json plain_profile = without_charts(profile);

  bench::QuietContext quiet;
  Context& ctx = quiet.ctx;

  const testing::TempFolder scratch("torvane-chart-cost-bench");
  const fs::path folder = scratch.path();
  const long rss_before = peak_rss_kib();
  std::vector<double> millis, plain_millis;
  uintmax_t bytes = 0;
  // Alternating the two profiles spreads the machine's other load over both figures alike.
  for (int i = 0; i < documents; ++i) {
    const fs::path path = folder / ("report_" + std::to_string(i) + ".docx");
    auto start = std::chrono::steady_clock::now();
    generate_report(ctx, read_profile(profile), path.string());
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    bytes = fs::file_size(path);
    start = std::chrono::steady_clock::now();
    generate_report(ctx, read_profile(plain_profile), (folder / "plain.docx").string());
    plain_millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    quiet.sink.str("");
  }
  const long rss_after = peak_rss_kib();

  const auto [fastest, slowest] = std::minmax_element(millis.begin(), millis.end());
  double total = 0;
  for (double m : millis) total += m;
  std::printf(
      "pre-screen report from a large profile (scale %d: %zu approvals, %zu recalls, %zu labels, %zu trials, "
      "%zu news items)\n",
      scale, profile["openfda"]["approvals"].size(), profile["openfda"]["recalls"].size(),
      profile["openfda"]["labels"].size(), profile["related_trials"].size(), profile["news"]["articles"].size());
  std::printf("  documents written:   %d (%.1f KiB each)\n", documents, bytes / 1024.0);
  std::printf("  time per document:   mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n", total / documents,
              bench::median(millis), *fastest, *slowest);
  std::printf("  peak memory (RSS):   %.1f MiB before rendering, %.1f MiB after %d documents\n", rss_before / 1024.0,
              rss_after / 1024.0, documents);
  const double with_charts = bench::median(millis), without = bench::median(plain_millis);
  std::printf("  charts:              median %.1f ms with the two FAERS charts, %.1f ms without (%.2fx)\n", with_charts,
              without, with_charts / without);
  std::printf(
      "{\"bench\": \"chart_cost\", \"scale\": %d, \"documents\": %d, \"median_ms\": %.1f, "
      "\"median_ms_without_charts\": %.1f, \"charts_ratio\": %.3f}\n",
      scale, documents, with_charts, without, with_charts / without);
  return 0;
}
