#pragma once
// Attachment ingestion: text of .txt, .docx and .pdf files folded into the context.
#include <optional>
#include <string>
#include <vector>

#include "agent/context.h"

namespace torvane {

inline constexpr int MAX_ATTACHMENTS = 3;

struct MergeResult {
  std::string context;             // the merged context
  std::vector<std::string> notes;  // printed by the run flow as "[Attachment] " + note
};

MergeResult merge_attachments_into_context(Context& ctx, const std::optional<std::string>& context,
                                           const std::vector<std::string>& attachment_paths,
                                           const std::string& molecule, bool use_ollama);

}  // namespace torvane
