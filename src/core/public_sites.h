#pragma once
// Fixed public addresses that a source's record links to and the reports name on their own as
// well, so neither reads them from the other. No run asks them, so no setting moves them.

namespace torvane {

/// Host of the CMS coverage-determinations (NCD/LCD) API: named in the reimbursement record's
/// coverage note and in the report's list of sources not looked up.
inline constexpr const char* CMS_COVERAGE_API_HOST = "api.coverage.cms.gov";
/// Release notes of the CMS coverage-determinations API documentation.
inline constexpr const char* CMS_COVERAGE_API_NOTES_URL = "https://api.coverage.cms.gov/docs/release_notes";
/// DailyMed's label search (NLM), followed by the form-encoded product name: where a reader finds a
/// label's full text, the part of a boxed warning a report leaves out among it.
inline constexpr const char* DAILYMED_SEARCH_URL = "https://dailymed.nlm.nih.gov/dailymed/search.cfm?query=";

}  // namespace torvane
