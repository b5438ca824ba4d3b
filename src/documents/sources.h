#pragma once
// The Sources section every document ends with: per data service the questions the run asked, the
// records shown of the service's total, when each was asked, how fresh the service says its data
// is, and the public address to ask again; the local model behind the AI text; and which services
// the run's queries went to.
#include <string>
#include <vector>

#include "core/profile.h"
#include "documents/toolkit.h"

namespace torvane {

inline constexpr const char* SOURCES_TITLE = "Sources";

/// The services the run asked, in the order first asked. A profile saved before the requests were
/// recorded names the services its records come from.
std::vector<std::string> services_asked(const Profile& profile);

/// "The asset's name, ... are sent as search queries to public services: «the services asked» ..."
std::string data_sharing_text(const Profile& profile);

/// "AI text: written by the local model «model» ..." or why there is none.
std::string ai_authorship_line(const Profile& profile);

/// What one request listed: "3 of 41,237 records", "top 10 terms (a count answer has no total)",
/// "the 8 newest", "12 records (total not recorded)", or "no answer: «reason»".
std::string shown_of_total(const SourceQuery& query);

/// The section's body (the heading is the caller's): a part per service with one entry per request,
/// then the AI line and the data-sharing line. A profile without the record says that the totals
/// and dates were not recorded.
void render_sources_body(Document& doc, const Profile& profile);

/// One line per service for a slide: "openFDA: 23 queries, 41,237 records at most, asked
/// 2026-03-31 12:00:05 UTC+01:00, data updated 2026-03-20 (api.fda.gov)"; then the AI line.
std::vector<std::string> source_lines(const Profile& profile);

}  // namespace torvane
