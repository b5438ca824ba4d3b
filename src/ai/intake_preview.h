#pragma once
// The intake preview: the free-text parse and, with an entity type, the keyword preview.
#include <optional>
#include <string>

#include "core/context.h"
#include "platform/json.h"

namespace torvane {

struct PreviewRequest {
  std::string freetext;
  std::optional<std::string> entity_type;
  std::optional<std::string> molecule;
  std::optional<std::string> moa;
  bool use_ollama = true;
};

/// The envelope {parsed, keywords_preview, keywords_note} printed after "INTAKE_ANALYSIS_JSON:".
Json build_intake_preview(Context& ctx, const PreviewRequest& request);

}  // namespace torvane
