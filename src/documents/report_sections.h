#pragma once
// Section renderers of the reports. The pre-screen report uses all of them; the Report Hub
// reports share the intake block, the disclaimers and the news section.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/disclosure.h"
#include "core/profile.h"
#include "core/verdicts.h"
#include "documents/lookup_scope.h"
#include "documents/toolkit.h"
#include "platform/calendar.h"
#include "platform/json.h"

namespace torvane {

inline constexpr const char* TOC_ANCHOR = "toc_top";
/// FDA's page on MUMS (minor use / minor species) drug designation, which keeps the list of designations.
inline constexpr const char* MUMS_DESIGNATION_URL =
    "https://www.fda.gov/animal-veterinary/minor-useminor-species/drug-designation";
inline constexpr const char* BACK_TO_TOC_LABEL = "\u2191 Back to Table of Contents";
/// The label of a section's model-written reading, which must never pass for a finding.
inline constexpr const char* INSIGHT_LABEL = "What this means for your asset (AI-generated)";

/// "July 04, 2026 09:05 PM UTC+02:00": English month names whatever the machine's locale; "(time zone
/// not recorded)" in place of the offset for a moment that does not carry its zone.
std::string format_generated_timestamp(const std::tm& when);

/// "Class II" stays as it is; "II" becomes "Class II" (openFDA already writes the word).
std::string recall_class_label(const std::string& classification);

/// A new document with the logo header (the logo looked for beside the program), the page-number
/// footer and the title at heading level 0. With an asset, the title names it
/// ("«asset» -- «title»") and every page's header carries it, the report and "Confidential".
Document start_report_document(Context& ctx, const std::string& title, const std::string& asset = "");

/// An italic paragraph, 10 pt unless another size (or none) is given.
Paragraph italic_note(Document& doc, const std::string& text, std::optional<double> size = 10.0);
/// A bold inline label followed by a link whose text and target are the address; an empty
/// address leaves the label alone (a link without a target would break the package).
void labeled_link(Document& doc, const std::string& label, const std::string& url);
/// Each flag's heading, guidance and "More information: " link.
void render_flag_entries(Document& doc, const std::vector<ModalityFlag>& flags);

/// A heading's bookmark: the name links jump to, and its id.
struct HeadingBookmark {
  const char* anchor;
  long long id;
};

// Every report names a shared heading the same way. The ids sit far above the entries' own
// bookmark ids (counted from 1), and a changed id changes the document's bytes.
// clang-format off
inline constexpr HeadingBookmark ANIMAL_VET_BOOKMARK   {"sec_animal_vet",   90000};
inline constexpr HeadingBookmark OPENFDA_BOOKMARK      {"sec_openfda",      90001};
inline constexpr HeadingBookmark ORPHAN_BOOKMARK       {"sec_orphan",       90002};
inline constexpr HeadingBookmark CMS_BOOKMARK          {"sec_cms",          90003};
inline constexpr HeadingBookmark SPECIAL_BOOKMARK      {"sec_special",      90004};
inline constexpr HeadingBookmark OVERSIGHT_BOOKMARK    {"sec_oversight",    90005};
inline constexpr HeadingBookmark TRIALS_BOOKMARK       {"sec_trials",       90006};
inline constexpr HeadingBookmark DEFERRED_BOOKMARK     {"sec_deferred",     90007};
inline constexpr HeadingBookmark DISCLAIMERS_BOOKMARK  {"sec_disclaimers",  90008};
inline constexpr HeadingBookmark NEWS_BOOKMARK         {"sec_news",         90009};
inline constexpr HeadingBookmark EXEC_SUMMARY_BOOKMARK {"exec_summary_top", 90010};
inline constexpr HeadingBookmark KEY_METRICS_BOOKMARK  {"key_metrics_top",  90011};
inline constexpr HeadingBookmark SOURCES_BOOKMARK      {"sec_sources",      90012};
// clang-format on

/// Where a section heading goes and how it links back.
struct SectionFrame {
  int number = 0;
  std::string title;
  std::optional<std::string> anchor;  // bookmark name on the heading
  long long anchor_id = 0;
  bool back_link = true;  // only documents with a contents list link back
  /// The section opens the body after the title page; others follow on the page where the text
  /// before them ends.
  bool new_page = false;
  /// The verdicts an insight is checked against (a note under it when it contradicts one).
  const Scorecard* scorecard = nullptr;
};

/// "Section «n»: «title»" (bookmarked; on a new page for `frame.new_page`), the back link, and the
/// insight paragraph when `insight` is an available insight with text.
void render_section_start(Document& doc, const SectionFrame& frame, const Insight* insight = nullptr);

/// The run's searched terms whose openFDA/NADAC form differs from the user's ("TNF-α inhibitor
/// (searched as “TNF-alpha inhibitor”)"), joined; "" when every term was searched as given.
std::string differing_search_forms(const Profile& profile);

/// The intake block shared by every report type.
void render_intake_and_disclaimer(Document& doc, const Profile& profile, const std::tm& generated_at);

void render_animal_veterinary_section(Document& doc, const AnimalRecord& record, const SectionFrame& frame,
                                      const Insight* insight);
/// Raises `entry_number` before every approval, recall and label entry.
void render_openfda_section(Document& doc, const OpenFdaRecord& record, const SectionFrame& frame,
                            const Insight* insight, int& entry_number);
void render_orphan_drug_section(Document& doc, const OrphanRecord& record, const SectionFrame& frame,
                                const Insight* insight);
/// `approvals`: the Drugs@FDA records the IRA timing estimate counts from and whose products
/// without a listed price are named.
void render_cms_reimbursement_section(Document& doc, const ReimbursementRecord& record, const SectionFrame& frame,
                                      const Insight* insight, const std::vector<Approval>& approvals = {},
                                      bool drugsfda_unanswered = false);
/// Writes nothing at all without flags.
void render_special_modality_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame);
void render_oversight_section(Document& doc, const std::vector<OversightItem>& items, const SectionFrame& frame);
/// `lookup` says whether the registry was searched for this run and answered: an empty list reads
/// "none found" only then.
/// Each trial with its sponsor, phase and status, start, enrollment and condition; a sponsor that
/// also holds one of `orphan_sponsors` (names compared without letter case and company suffixes)
/// is named as such.
void render_related_trials_section(Document& doc, const std::vector<Json>& trials, const SectionFrame& frame,
                                   const Insight* insight, int& entry_number, const Species& species,
                                   const LookupStatus& lookup = {},
                                   const std::vector<std::string>& orphan_sponsors = {});
/// A company name for comparison: lower case, punctuation dropped, trailing legal-form words (Inc,
/// LLC, Ltd, Limited, A/S, GmbH, Corp, PLC, AG, SA ...) removed.
std::string company_key(const std::string& name);
void render_news_section(Document& doc, const NewsRecord& news, const SectionFrame& frame);
void render_deferred_sources_note(Document& doc, const SectionFrame& frame, const Species& species);
/// `data_sharing`: what left the machine (the run's own services when the caller knows them).
void render_disclaimers_section(Document& doc, const SectionFrame& frame,
                                const std::string& data_sharing = DATA_SHARING_TEXT);
/// The Sources section (documents/sources.h) as a numbered section.
void render_sources_section(Document& doc, const Profile& profile, const SectionFrame& frame);
/// `today`: the report's date, for the comparables' last listed protection.
void render_executive_summary_section(Document& doc, const Profile& profile,
                                      const std::optional<CivilDate>& today = std::nullopt);

/// A label's boxed warning, whole or cut at a sentence end with where the rest is (`product` names
/// the label for the pointer; empty: its generic names).
void render_boxed_warning(Document& doc, const Label& label, const std::string& product);
/// The IRA timing estimate, said of the earliest-approved comparable product among `approvals`, never
/// of the asset; the window's own note when it holds no estimate.
std::string ira_timing_note(const IraWindow& window, const std::vector<Approval>& approvals);

/// Summary-list rows: approvals then recalls of a human asset (none without an openFDA record).
std::vector<SummaryRow> build_summary_rows(const Profile& profile);

}  // namespace torvane
