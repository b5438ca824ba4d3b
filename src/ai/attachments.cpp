#include "ai/attachments.h"

namespace torvane {

// Placeholder until attachment ingestion lands.
MergeResult merge_attachments_into_context(Context&, const std::optional<std::string>& context,
                                           const std::vector<std::string>&, const std::string&, bool) {
  return {context.value_or(""), {}};
}

}  // namespace torvane
