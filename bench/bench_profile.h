#pragma once
// What the document benchmarks share: a context that renders without talking to anybody, a
// scratch folder (the tests' temporary folder), the median and peak memory, and a large profile grown from the
// hand-written class fixture.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace torvane::bench {

/// A context for rendering: its HTTP client is never called, what it prints goes to `sink`.
struct QuietContext {
  CurlHttpClient http;
  SystemClock clock;
  SystemSleeper sleeper;
  std::ostringstream sink;
  Output out{sink};
  Context ctx{http, clock, sleeper, out, ServiceBases{}, std::nullopt, "llama3", 90};
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// Each list of the profile repeated `scale` times, with numbered copies so entries stay distinct.
inline Json grown_profile(int scale) {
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

}  // namespace torvane::bench
