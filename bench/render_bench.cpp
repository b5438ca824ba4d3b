// Rendering the pre-screen report from a large profile: time per document and peak memory.
//
//   cmake --build build -j2 --target render_bench && ./build/bench/render_bench [DOCUMENTS] [SCALE]
//
// The profile is tests/fixtures/profiles/human_glp1_class_handwritten.json with every list grown
// SCALE times (default 40: 120 approvals, 40 recalls, 80 labels, 80 trials) and 5 x SCALE news
// items; DOCUMENTS reports (default 20) are written into a temporary folder and removed. A Release
// build (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "core/context.h"
#include "documents/renderers.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/system.h"

namespace fs = std::filesystem;
using namespace torvane;

namespace {

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// Each list of the profile repeated `scale` times, with numbered copies so entries stay distinct.
Json grown_profile(int scale) {
  std::ifstream in(std::string(TORVANE_FIXTURES_DIR) + "/profiles/human_glp1_class_handwritten.json");
  std::stringstream text;
  text << in.rdbuf();
  Json profile = *parse_json(text.str());
  auto grow = [scale](Json& list, const char* text_key) {
    Json copies = Json::array();
    for (int i = 0; i < scale; ++i) {
      for (Json item : list) {
        if (text_key && item.contains(text_key) && item[text_key].is_string())
          item[text_key] = item[text_key].get<std::string>() + " #" + std::to_string(i + 1);
        copies.push_back(std::move(item));
      }
    }
    list = std::move(copies);
  };
  grow(profile["openfda"]["approvals"], "application_number");
  grow(profile["openfda"]["recalls"], "recall_number");
  grow(profile["openfda"]["labels"], nullptr);
  grow(profile["openfda"]["adverse_events"]["per_term_totals"], "term");
  grow(profile["orphan_drug"]["designations"], "generic_name");
  grow(profile["related_trials"], "title");
  Json articles = Json::array();
  for (int i = 0; i < 5 * scale; ++i)
    articles.push_back(Json{{"title", "Benchmark headline number " + std::to_string(i + 1) + " about the class"},
                            {"link", "https://news.example.org/bench/" + std::to_string(i + 1)},
                            {"source", "Bench Wire"},
                            {"published", "Mon, 23 Mar 2026 14:05:00 GMT"}});
  profile["news"]["articles"] = articles;
  return profile;
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const Json profile = grown_profile(scale);

  CurlHttpClient http;  // never called: rendering talks to nobody
  SystemClock clock;
  SystemSleeper sleeper;
  std::ostringstream sink;
  Output out(sink);
  Context ctx{http, clock, sleeper, out, ServiceBases{}, std::nullopt, "llama3", 90};

  const fs::path folder = fs::temp_directory_path() / ("torvane-render-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const long rss_before = peak_rss_kib();
  std::vector<double> millis;
  uintmax_t bytes = 0;
  for (int i = 0; i < documents; ++i) {
    const fs::path path = folder / ("report_" + std::to_string(i) + ".docx");
    const auto start = std::chrono::steady_clock::now();
    generate_report(ctx, profile, path.string());
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    bytes = fs::file_size(path);
    sink.str("");
  }
  const long rss_after = peak_rss_kib();
  fs::remove_all(folder);

  std::vector<double> sorted = millis;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double m : millis) total += m;
  std::printf("pre-screen report from a large profile (scale %d: %zu approvals, %zu recalls, %zu labels, %zu trials, "
              "%zu news items)\n",
              scale, profile["openfda"]["approvals"].size(), profile["openfda"]["recalls"].size(),
              profile["openfda"]["labels"].size(), profile["related_trials"].size(),
              profile["news"]["articles"].size());
  std::printf("  documents written:   %d (%.1f KiB each)\n", documents, bytes / 1024.0);
  std::printf("  time per document:   mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n", total / documents,
              sorted[sorted.size() / 2], sorted.front(), sorted.back());
  std::printf("  peak memory (RSS):   %.1f MiB before rendering, %.1f MiB after %d documents\n", rss_before / 1024.0,
              rss_after / 1024.0, documents);
  return 0;
}
