#pragma once
// The openFDA query client: one paced GET per call, failures as the empty result.
#include <optional>
#include <string>
#include <vector>

#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

/// The answer object, or the empty result {"results": [], "meta": {}}; never fails.
Json openfda_get(Context& ctx, const std::string& path, const std::string& search = "", const std::string& count = "",
                 int limit = 10, int skip = 0);

}  // namespace torvane
