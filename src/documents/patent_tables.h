#pragma once
// The opening of the Asset Valuation & FTO report: the listed patents and exclusivities of the
// comparable products (FDA's Orange Book and Purple Book), a timeline of their last listed
// protection, the exclusivities FDA's rules could give the asset, and what is not covered.
#include "core/listed_protection.h"
#include "documents/toolkit.h"

namespace torvane {

inline constexpr const char* PATENTS_TITLE = "Patents and exclusivity of comparable products";
inline constexpr const char* PATENTS_ANCHOR = "sec_patents";
/// After the fixed bookmark ids of the report's own sections.
inline constexpr long long PATENTS_ANCHOR_ID = 91006;

/// Every date is read against `today`: a listed date already past is never shown as protection.
void render_patents_and_exclusivity(Document& doc, const Profile& profile, const CivilDate& today);

/// The sentence naming the reference files a run read, for a sources list ("" without a record).
std::string reference_releases_text(const Profile& profile);

}  // namespace torvane
