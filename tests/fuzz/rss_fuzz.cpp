// The news feed reader, from the answer body to the printed line.
#include <cstddef>
#include <cstdint>

#include "evidence/news.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  fuzz::FuzzContext f;
  f.http.body.assign(reinterpret_cast<const char*>(data), size);
  if (fetch_google_news(f.ctx, "examplinib", 8).size() > 8) __builtin_trap();
  fuzz::check_printed(f.printed.str());
  return 0;
}
