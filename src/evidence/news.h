#pragma once
// News headlines from the Google News RSS search.
#include <string>

#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

/// {"query": ..., "articles": [...]}; class_expansion may be an empty object.
Json enrich_news(Context& ctx, const std::string& molecule, const Json& class_expansion, int limit = 8);
/// Article records; never fails (one skipped line on any failure).
Json fetch_google_news(Context& ctx, const std::string& query, int limit = 8);

}  // namespace torvane
