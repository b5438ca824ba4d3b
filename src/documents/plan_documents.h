#pragma once
// The product development plan (DOCX) and the draft investor deck (PPTX) written from a profile,
// the --moa value and the plan record. Both carry the sourcing note with its marketplace links.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

/// The sourcing note of both documents: CRO/CMO sourcing is not integrated live, where to look
/// meanwhile, and that live recommendations are planned.
inline constexpr const char* CRO_CMO_NOTE =
    "Contract research (CRO) and contract manufacturing (CMO) sourcing is not yet integrated live in this tool, and "
    "no API partnership with any sourcing platform is confirmed. To look for providers directly, try an online "
    "marketplace for outsourced research and manufacturing services, such as www.scienceexchange.com (Science "
    "Exchange) or www.scientist.com (Scientist.com). Live CRO/CMO recommendations are planned once such an "
    "integration is in place.";

struct NoteLink {
  const char* text;  // as it appears in the note
  const char* url;
};
/// The web addresses of the note, each a link to the marketplace.
inline constexpr NoteLink CRO_CMO_NOTE_LINKS[] = {
    {"www.scienceexchange.com", "https://www.scienceexchange.com"},
    {"www.scientist.com", "https://www.scientist.com"},
};

/// The bullets of a slide body: the text (or "Not enough data available for this run." when it is
/// blank) split at every full stop followed by a space; pieces trimmed, empty ones skipped, each
/// ending with a full stop.
std::vector<std::string> split_slide_body(const std::string& text);

/// Writes the plan document. Throws std::runtime_error with the reason when it cannot be saved;
/// a failed save leaves nothing at the path.
void generate_product_development_plan_docx(Context& ctx, const Profile& profile, const std::optional<std::string>& moa,
                                            const Json& plan, const std::string& output_path);

/// Writes the deck and returns true (this build always has its PPTX writer). Throws
/// std::runtime_error with the reason when it cannot be saved; a failed save leaves nothing.
bool generate_investor_deck_pptx(Context& ctx, const Profile& profile, const std::optional<std::string>& moa,
                                 const Json& plan, const std::string& output_path);

}  // namespace torvane
