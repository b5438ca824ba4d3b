#include "ai/intake_preview.h"

#include <algorithm>
#include <exception>

#include "ai/class_expansion.h"
#include "ai/intake_parse.h"
#include "ai/search_terms.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

Json build_intake_preview(Context& ctx, const PreviewRequest& request) {
  Json envelope = Json{{"parsed", parse_freetext_intake(ctx, request.freetext, request.use_ollama)},
                       {"keywords_preview", nullptr},
                       {"keywords_note", nullptr}};
  if (!request.entity_type) return envelope;
  const Json& parsed = envelope["parsed"];
  try {
    std::string molecule =
        request.molecule && !request.molecule->empty() ? *request.molecule : string_member(parsed, "molecule");
    std::string context = string_member(parsed, "context_summary");
    if (request.moa && !request.moa->empty()) context += "\n\nMechanism of action (as entered): " + *request.moa;
    context = trim(context);

    Json expansion = expand_class_to_products(ctx, molecule, context, *request.entity_type, request.use_ollama);
    std::vector<std::string> terms = build_search_terms(ctx, molecule, context, request.use_ollama);
    for (const auto& product : list_member(expansion, "candidate_products"))
      if (product.is_string()) terms.push_back(product.get<std::string>());

    Json preview = Json::array();
    std::vector<std::string> seen;
    for (const auto& term : terms) {
      if (preview.size() == MAX_PREVIEW_KEYWORDS) break;
      if (std::find(seen.begin(), seen.end(), term) != seen.end()) continue;
      seen.push_back(term);
      preview.push_back(term);
    }
    Json note = member(expansion, "note") ? expansion["note"] : Json(nullptr);
    envelope["keywords_preview"] = preview;
    envelope["keywords_note"] = note;
  } catch (const std::exception& error) {
    envelope["keywords_preview"] = nullptr;
    envelope["keywords_note"] = "Keyword preview failed: " + exception_text(error);
  }
  return envelope;
}

}  // namespace torvane
