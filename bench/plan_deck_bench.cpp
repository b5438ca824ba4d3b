// Writing the development plan and the draft investor deck from a large profile: median time per
// document and peak memory. Ends with one JSON line.
//
//   cmake --build build -j2 --target plan_deck_bench && ./build/bench/plan_deck_bench [DOCUMENTS] [SCALE]
//
// The profile is tests/fixtures/profiles/human_glp1_class_handwritten.json with every list grown
// SCALE times (default 40: 120 approvals, 40 recalls, 80 labels, 80 trials) and 5 x SCALE news
// items; DOCUMENTS plans and decks (default 20) are written into a temporary folder and removed. A Release
// build (-DCMAKE_BUILD_TYPE=Release) gives the figures that matter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "bench_profile.h"
#include "core/context.h"
#include "documents/plan_documents.h"
#include "documents/renderers.h"
#include "platform/json.h"

namespace fs = std::filesystem;
using namespace torvane;
using bench::grown_profile;
using bench::peak_rss_kib;

namespace {

// A plan as a model writes it: every field at the full length the prompt asks for.
Json full_plan() {
  const std::string sentences =
      "A reasonable next step might typically be an IND-enabling toxicology package in two species. Precedent in the "
      "class commonly shapes the endpoints regulators expect. Sparse findings for this asset mean each point needs "
      "confirming with counsel. Manufacturing scale-up is often the longest lead item. Funding milestones usually "
      "follow these steps.";
  return Json{{"available", true},
              {"regulatory_pathway_summary", sentences},
              {"development_stages", "IND-enabling tox -> Phase 1 -> Phase 2 -> Phase 3 -> NDA/BLA filing"},
              {"manufacturing_considerations", sentences},
              {"timeline_estimate", sentences},
              {"key_risks", sentences},
              {"note", nullptr}};
}

// Median milliseconds of writing `documents` files with `write`, and the size of the last one.
double time_documents(const fs::path& folder, const std::string& suffix, int documents, uintmax_t& bytes,
                      const std::function<void(const std::string&)>& write) {
  std::vector<double> millis;
  for (int i = 0; i < documents; ++i) {
    const fs::path path = folder / ("document_" + std::to_string(i) + suffix);
    const auto start = std::chrono::steady_clock::now();
    write(path.string());
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    bytes = fs::file_size(path);
  }
  return bench::median(millis);
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const Json profile = grown_profile(scale);

  bench::QuietContext quiet;
  Context& ctx = quiet.ctx;

  const testing::TempFolder scratch("torvane-plan-deck-bench");
  const fs::path folder = scratch.path();
  // The development plan and the deck of the same profile, from a plan with every field written.
  const Json plan = full_plan();
  const std::optional<std::string> moa = "Long-acting GLP-1 receptor agonist peptide. Once-weekly dosing";
  uintmax_t plan_bytes = 0, deck_bytes = 0;
  const double plan_ms = time_documents(folder, ".docx", documents, plan_bytes, [&](const std::string& path) {
    generate_product_development_plan_docx(ctx, read_profile(profile), moa, plan, path);
    quiet.sink.str("");
  });
  const double deck_ms = time_documents(folder, ".pptx", documents, deck_bytes, [&](const std::string& path) {
    generate_investor_deck_pptx(ctx, read_profile(profile), moa, plan, path);
  });
  std::printf("development plan: median %.2f ms per document (%.1f KiB)\n", plan_ms, plan_bytes / 1024.0);
  std::printf("draft investor deck: median %.2f ms per deck (%.1f KiB)\n", deck_ms, deck_bytes / 1024.0);
  std::printf(
      "{\"bench\": \"plan_deck\", \"scale\": %d, \"documents\": %d, \"plan_ms_median\": %.2f, "
      "\"deck_ms_median\": %.2f, \"peak_rss_mb\": %.1f}\n",
      scale, documents, plan_ms, deck_ms, peak_rss_kib() / 1024.0);
  return 0;
}
