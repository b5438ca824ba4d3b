// Reading FDA's whole reference files: the Orange Book's patent and exclusivity files and the
// Purple Book's CSV, as a run reads them from its cache.
//
//   cmake --build build -j2 --target reference_parse_bench && ./build/bench/reference_parse_bench [RUNS]
//
// Reads the copies in bench/data (see its README) RUNS times (default 5) and prints the median time
// of each file and of the whole, the rows read and skipped, and one JSON line. A Release build
// (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter; the whole must stay well under a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "evidence/fda_reference.h"
#include "platform/files.h"

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

template <class Read>
double seconds(Read read) {
  const auto start = std::chrono::steady_clock::now();
  read();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string data(const char* name) {
  auto text = torvane::read_file(std::string(TORVANE_BENCH_DATA_DIR) + "/" + name);
  if (!text) {
    std::fprintf(stderr, "cannot read bench/data/%s\n", name);
    std::exit(2);
  }
  return *text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string patents = data("patent.txt"), exclusivity = data("exclusivity.txt"),
                    purple = data("purplebook-2025-01.csv");
  std::vector<double> patent_s, exclusivity_s, purple_s, whole_s;
  torvane::OrangeBook orange;
  torvane::PurpleBook biologics;
  for (int i = 0; i < runs; ++i) {
    orange = {};
    biologics = {};
    patent_s.push_back(seconds([&] { torvane::read_orange_book_patents(patents, orange); }));
    exclusivity_s.push_back(seconds([&] { torvane::read_orange_book_exclusivity(exclusivity, orange); }));
    purple_s.push_back(seconds([&] { torvane::read_purple_book(purple, 2025, biologics); }));
    whole_s.push_back(patent_s.back() + exclusivity_s.back() + purple_s.back());
  }
  std::printf("FDA reference files, %d run(s), median seconds\n", runs);
  std::printf("  patent.txt      %.4f s  %lld rows, %lld skipped\n", median(patent_s), orange.patents.rows,
              orange.patents.skipped);
  std::printf("  exclusivity.txt %.4f s  %lld rows, %lld skipped\n", median(exclusivity_s), orange.exclusivities.rows,
              orange.exclusivities.skipped);
  std::printf("  purplebook.csv  %.4f s  %lld rows, %lld skipped\n", median(purple_s), biologics.rows.rows,
              biologics.rows.skipped);
  std::printf("  applications indexed: %zu Orange Book, %zu Purple Book\n", orange.applications.size(),
              biologics.applications.size());
  std::printf(
      "{\"bench\": \"reference_parse\", \"runs\": %d, \"patent_s\": %.4f, \"exclusivity_s\": %.4f, \"purple_book_s\": "
      "%.4f, \"whole_s\": %.4f, \"patent_rows\": %lld, \"patent_skipped\": %lld, \"exclusivity_rows\": %lld, "
      "\"exclusivity_skipped\": %lld, \"purple_book_rows\": %lld, \"purple_book_skipped\": %lld}\n",
      runs, median(patent_s), median(exclusivity_s), median(purple_s), median(whole_s), orange.patents.rows,
      orange.patents.skipped, orange.exclusivities.rows, orange.exclusivities.skipped, biologics.rows.rows,
      biologics.rows.skipped);
  return 0;
}
