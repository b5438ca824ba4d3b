#include "ai/intake_preview.h"

#include "ai/intake_parse.h"

namespace torvane {

// Placeholder until the keyword preview lands.
Json build_intake_preview(Context& ctx, const PreviewRequest& request) {
  return Json{{"parsed", parse_freetext_intake(ctx, request.freetext, request.use_ollama)},
              {"keywords_preview", nullptr},
              {"keywords_note", nullptr}};
}

}  // namespace torvane
