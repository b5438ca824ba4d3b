/*
 * Checks that a Context copied by with_http or with_clock carries the same settings and replaces
 * just the one dependency it was given. Settings are compared by value, dependencies by address,
 * since a copy must share them.
 */
#include "core/context.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace torvane {
namespace {

// Only this object's address matters; the test sends nothing through it. It must outlive the
// Context that refers to it.
class NoHttp : public HttpClient {
 public:
  HttpResponse send(const HttpRequest&) override { return {}; }
};

// Every setting differs from its default, so a copy that dropped one would show it.
TEST(Context, CopiesKeepEverySettingAndSwapOnlyTheirSeam) {
  testing::TestContext tc;
  Context& ctx = *tc.ctx;
  ctx.bases.openfda = "http://127.0.0.1:1";
  ctx.bases.ollama = "http://127.0.0.1:2";
  ctx.openfda_api_key = "key";
  ctx.ollama_model = "qwen3:8b";
  ctx.ollama_timeout = 7;
  ctx.model_skipped = true;
  ctx.reference_files = ReferenceFiles{};
  ctx.reference_files->cache_dir = "/cache";
  ctx.model_use->requests = 3;

  NoHttp other_http;
  const Context through = ctx.with_http(other_http);
  EXPECT_EQ(through.settings(), ctx.settings());
  EXPECT_EQ(&through.http, &other_http);
  EXPECT_EQ(&through.clock, &ctx.clock);
  EXPECT_EQ(&through.sleeper, &ctx.sleeper);
  EXPECT_EQ(&through.out, &ctx.out);

  testing::FixedClock other_clock(2020, 1, 2);
  const Context dated = ctx.with_clock(other_clock);
  EXPECT_EQ(dated.settings(), ctx.settings());
  EXPECT_EQ(&dated.clock, &other_clock);
  EXPECT_EQ(&dated.http, &ctx.http);
}

}  // namespace
}  // namespace torvane
