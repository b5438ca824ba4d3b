#pragma once
// The regulatory profile as records: what the evidence layer gathers for one run and every
// document, AI step and the summary line read. JSON is read and written only here (saved runs,
// the summary line's input, the tests' fixtures), in the keys and key order the saved runs of
// format version 1 hold, so a profile read and written again gives the same bytes.
//
// Absent values are empty optionals; the writer puts back the text or null that stands for them
// ("N/A", "Unknown sponsor", "Not assessed"), so no consumer reads a placeholder as a finding.
// A value copied from a service answer as it came (a designation's date, a price, openFDA's
// seriousness term) stays a Json scalar: its form is the service's, and the reports decide how
// to show it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/source_log.h"
#include "platform/json.h"

namespace torvane {

/// The intended species. A key outside the vocabulary keeps its own text (documents and the
/// summary show it as given).
struct Species {
  enum class Kind { human, animal, other };
  Kind kind = Kind::human;
  /// The key as given, for Kind::other.
  std::string other;

  static Species from_key(const std::string& key);
  std::string key() const;
  bool is_animal() const { return kind == Kind::animal; }
  bool operator==(const Species& o) const { return kind == o.kind && (kind != Kind::other || other == o.other); }
  bool operator!=(const Species& o) const { return !(*this == o); }
};

struct Intake {
  std::string entity_type;
  std::string molecule;
  std::string stage;
  /// After attachments were merged into it; absent only when a caller passed no context at all.
  std::optional<std::string> context;
  Species species;
  /// The user's own search terms (trimmed, deduplicated, at most 10); empty when the run built its own.
  std::vector<std::string> search_terms;
};

/// Whether a source was searched in this run and answered: a zero or an empty list is a finding
/// only for `searched`.
struct LookupStatus {
  enum class State { searched, failed, not_searched, not_applicable };
  State state = State::searched;
  /// Why it failed or was not searched, in our words ("" when searched).
  std::string reason;
  bool answered() const { return state == State::searched; }
};

// ---- openFDA (human) -------------------------------------------------------------------------

struct Approval {
  std::optional<std::string> application_number;  // "N/A"
  std::optional<std::string> application_type_prefix;
  std::optional<std::string> sponsor_name;  // "Unknown sponsor"
  std::vector<std::string> brand_names, generic_names, substance_names, dosage_forms, routes, marketing_statuses;
  std::optional<std::string> latest_submission_type;    // "N/A"
  std::optional<std::string> latest_submission_status;  // "N/A"
  std::optional<std::string> latest_submission_date;    // "N/A"
  std::optional<std::string> original_approval_date;    // "N/A"
  std::string url;
  /// The application's product NDCs (openfda.product_ndc), for attributing recalls; absent in
  /// profiles written before they were recorded.
  std::optional<std::vector<std::string>> product_ndcs;
};

struct TermCount {
  std::string term;  // "Unknown" when the service named none
  long long count = 0;
};

struct SeriousCount {
  /// openFDA's term as sent: 1/2, true/false, "1", "true", ... or null.
  Json serious_flag;
  long long count = 0;
};

struct TermTotal {
  std::string term;
  long long total_reports = 0;
};

/// How many distinct terms a count answer held: a list of the top few says "top N of M" with it.
/// `at_least` when the answer was as long as openFDA's count limit, so more terms may exist.
struct TermListSize {
  long long count = 0;
  bool at_least = false;
};

struct AdverseEvents {
  long long total_reports = 0;
  std::vector<TermCount> top_reactions;
  std::vector<SeriousCount> serious_breakdown;
  /// Animal only: the reports per species (written as `species`).
  std::optional<std::vector<TermCount>> species_breakdown;
  std::vector<TermTotal> per_term_totals;
  /// The distinct reaction (and, animal only, species) terms behind the top lists; absent in
  /// profiles written before they were recorded.
  std::optional<TermListSize> reaction_terms, species_terms;
};

struct Recall {
  // As the enforcement report gave them (its own placeholder texts where it gave none).
  Json recall_number, classification, status, product_description, reason_for_recall, recall_initiation_date,
      voluntary_mandated, distribution_pattern;
  /// The recall record's own product fields (its `openfda` block), by which it is attributed to an
  /// application; present and possibly empty for every recall a run records, absent in profiles
  /// written before (which attribute recalls by their product description).
  struct Product {
    std::vector<std::string> brand_names, application_numbers, product_ndcs;
  };
  std::optional<Product> product;
  /// The firm that recalled, as the enforcement report named it; absent as above.
  std::optional<std::string> recalling_firm;
};

struct Label {
  std::vector<std::string> brand_names, generic_names;
  std::string route;
  std::string product_type;
  bool has_boxed_warning = false;
  std::string boxed_warning_snippet;
  std::string indications_and_usage;
  std::string effective_time;
};

struct OpenFdaRecord {
  std::vector<std::string> search_terms;
  std::vector<Approval> approvals;
  AdverseEvents adverse_events;
  std::vector<Recall> recalls;
  std::vector<Label> labels;
  /// The endpoints whose calls failed ("drug/event" ...), once per failed call; absent in profiles
  /// written before failures were recorded.
  std::optional<std::vector<std::string>> failed_queries;

  /// What openFDA holds beside what the lists show (each search's meta.results.total); absent in
  /// profiles written before totals were recorded.
  struct Totals {
    /// Drugs@FDA applications matching the search, innovator and generic.
    long long applications = 0;
    /// The applications read by paging through the search (at most a fixed ceiling).
    long long applications_read = 0;
    /// Generic (ANDA) applications among those read: counted here, kept out of `approvals`.
    long long generic_applications = 0;
    long long recalls = 0;
    long long labels = 0;
  };
  std::optional<Totals> totals;
};

// ---- animal and veterinary -------------------------------------------------------------------

struct AnimalApprovalStatus {
  bool live_lookup_available = false;
  std::string note;
  std::string search_url;
};

struct AnimalRecord {
  std::vector<std::string> search_terms;
  AdverseEvents adverse_events;
  AnimalApprovalStatus approval_status;
  /// As OpenFdaRecord's.
  std::optional<std::vector<std::string>> failed_queries;
};

// ---- orphan designation ----------------------------------------------------------------------

struct Designation {
  // As MyChem.info sent them; "N/A" text where it sent none.
  Json generic_name, trade_name, sponsor, designated_date, designation_status, marketing_approval_date,
      exclusivity_end_date;
  std::string orphan_designation;
};

struct OrphanRecord {
  /// False for the fixed record of an animal asset (no lookup made).
  bool live_lookup_available = true;
  std::string source_note;
  std::vector<Designation> designations;
  std::string search_url;
  std::optional<std::string> note;
  /// Written only when present (profiles before it was recorded lack it).
  std::optional<std::vector<std::string>> failed_queries;
};

// ---- reimbursement ---------------------------------------------------------------------------

struct PricingRow {
  // As the NADAC rows gave them; "N/A" text where a column was empty.
  Json ndc_description, nadac_per_unit, pricing_unit, effective_date, pharmacy_type;
};

/// One innovator product priced by its own name.
struct ProductPrice {
  std::string product;
  /// "priced", "no_row", "failed" or "not_looked_up".
  std::string status;
  /// The datastore's count of the rows naming it, when it sent one.
  std::optional<long long> rows;
  /// Its cheapest row of the newest weekly file, when priced.
  std::optional<PricingRow> row;
};

struct BenefitCategory {
  std::string category;
  std::string basis;
};

struct IraWindow {
  std::string track;
  std::optional<long long> years_after_approval;
  std::optional<std::string> earliest_approval_date;
  std::optional<long long> eligible_year_estimate;
  std::string note;
};

struct CompetitiveLandscape {
  long long comparable_products_considered = 0;
  long long comparable_products_with_approvals_found = 0;
  long long distinct_sponsors_found = 0;
  /// Absent when the crowding was not assessed (written "Not assessed").
  std::optional<std::string> signal;
  std::string note;
};

struct ReimbursementRecord {
  /// False for the fixed record of an animal asset (no lookup made).
  bool live_lookup_available = true;
  std::string reimbursability_scope_note;
  std::string source_note;
  std::vector<PricingRow> pricing;
  std::string landing_page;
  std::optional<std::string> note;
  std::string coverage_determinations_note;
  std::string coverage_determinations_link;
  // Always present in a run's record; absent only in a profile that lacks them.
  std::optional<BenefitCategory> benefit_category;
  std::optional<IraWindow> ira_negotiation_window;
  std::optional<CompetitiveLandscape> competitive_landscape;
  /// (item, explanation) pairs.
  std::vector<std::pair<std::string, std::string>> reasonable_and_necessary_checklist;
  /// The NADAC calls that failed; absent in profiles written before it was recorded.
  std::optional<std::vector<std::string>> failed_queries;
  /// Each innovator product found, priced by name; absent when the run priced its search terms
  /// (no products found, or a profile written before products were priced).
  std::optional<std::vector<ProductPrice>> product_prices;
};

// ---- modality, oversight, alignment ----------------------------------------------------------

struct ModalityFlag {
  std::string key, label, guidance, link;
};

struct OversightItem {
  std::string body, applies_from, guidance, status;
};

struct IndicationAlignment {
  bool checked = false;
  std::optional<bool> any_match;
  std::vector<std::string> matched_indications;
  std::string note;
};

// ---- class expansion -------------------------------------------------------------------------

struct EntityTypeCheck {
  std::optional<bool> likely_correct;
  std::optional<std::string> suggested_entity_type;
  std::optional<std::string> explanation;
};

struct RemovedCandidate {
  std::string name, reason;
};

struct ClassExpansion {
  std::optional<bool> is_specific_product;
  std::vector<std::string> candidate_products;
  /// Only for an input read as a class.
  std::optional<std::string> class_description;
  EntityTypeCheck entity_type_check;
  std::vector<std::string> context_named_indications;
  std::optional<std::string> context_named_mechanism;
  std::optional<bool> candidates_prioritized_for_indication;
  std::vector<RemovedCandidate> removed_candidates;
  std::string note;
};

// ---- registry cross-reference ----------------------------------------------------------------

/// The trial records are the registry module's (their members are its own); the profile carries
/// every entry of the list as that module wrote it.
struct RelatedTrials {
  std::vector<Json> trials;
  /// Whether the registry was searched and which of its searches failed; absent in profiles
  /// written before it was recorded (read as searched).
  std::optional<bool> searched;
  std::vector<std::string> failed_queries;
  /// The registry's own total for each phrase searched (absent where it sent none); the member is
  /// absent in profiles written before it was recorded.
  struct PhraseTotal {
    std::string phrase;
    std::optional<long long> total;
  };
  std::optional<std::vector<PhraseTotal>> registry_totals;
};

// ---- model steps and news --------------------------------------------------------------------

struct Synthesis {
  bool available = false;
  std::optional<std::string> text;
  std::optional<std::string> overview, competitive_positioning, manufacturing_and_regulatory_considerations,
      clinical_trial_considerations, bottom_line;
  std::optional<std::string> note;
};

struct Insight {
  bool available = false;
  std::optional<std::string> text;
};

/// One insight per report section; a section the run did not cover has none.
struct SectionInsights {
  std::optional<Insight> animal_vet, openfda, orphan, cms, trials;
};

struct NewsArticle {
  std::string title, link, source, published;
};

struct NewsRecord {
  std::string query;
  std::vector<NewsArticle> articles;
};

struct ReportingWindow {
  std::optional<std::string> start, end;
  std::string label;
};

// ---- listed patents and exclusivity (FDA's Orange Book and Purple Book) -----------------------

struct ListedPatent {
  std::string number;
  std::string expiry;  // ISO date
  bool drug_substance = false, drug_product = false;
  std::vector<std::string> use_codes;
  bool delist_requested = false;
  /// The six months of pediatric exclusivity listed after the patent ("*PED").
  bool pediatric_extension = false;
};

struct ListedExclusivity {
  std::string code;     // FDA's code as listed ("ODE-412", "NCE*") or the Purple Book's kind
  std::string meaning;  // FDA's short meaning of the code
  std::string expiry;   // ISO date, or FDA's own text where it gave no date ("Date TBD")
};

/// One comparator application, its products' rows merged.
struct ListedApplication {
  std::string product;      // brand names as Drugs@FDA or the reference file gave them
  std::string application;  // "NDA209637"
  std::string source;       // "Orange Book" or "Purple Book"
  /// False when the reference file has no entry for the application.
  bool listed = false;
  std::optional<std::string> first_licensure;  // Purple Book only, ISO date
  std::vector<ListedPatent> patents;
  std::vector<ListedExclusivity> exclusivities;
};

/// The reference file a run read: what it was, where from and how current.
struct ReferenceRelease {
  std::string name;                      // "Orange Book" or "Purple Book"
  std::string address;                   // the file's URL
  std::optional<std::string> file_date;  // FDA's own date of the release (ISO)
  std::optional<std::string> fetched;    // when this copy was downloaded (ISO)
  /// Why the copy used is not a fresh one (FDA unreachable ...), or why none was read.
  std::optional<std::string> note;
  bool read = false;
};

struct PatentExclusivityRecord {
  LookupStatus lookup;
  std::vector<ReferenceRelease> releases;
  std::vector<ListedApplication> applications;
};

// ---- sources -------------------------------------------------------------------------------

/// Who wrote the AI passages of a run.
struct AiAuthorship {
  enum class State { used, unavailable, skipped };
  State state = State::unavailable;
  /// The local model's name, for State::used.
  std::string model;
};

/// What the run asked each data service and the model that wrote its AI text; absent in profiles
/// written before it was recorded (their documents say the totals and dates were not recorded).
struct SourcesRecord {
  std::vector<SourceQuery> queries;
  AiAuthorship ai;
};

// ---- the profile -----------------------------------------------------------------------------

struct Profile {
  Intake intake;
  ClassExpansion class_expansion;
  /// Human assets only.
  std::optional<OpenFdaRecord> openfda;
  /// Animal assets only.
  std::optional<AnimalRecord> animal_veterinary;
  OrphanRecord orphan_drug;
  ReimbursementRecord cms_reimbursement;
  std::vector<ModalityFlag> special_modality_flags;
  std::vector<OversightItem> oversight_guidance;
  RelatedTrials related_trials;
  IndicationAlignment indication_alignment;
  Synthesis synthesis;
  SectionInsights section_insights;
  NewsRecord news;
  /// Absent in profiles written before the window was recorded.
  std::optional<ReportingWindow> reporting_window;
  /// Human assets with comparators; absent in profiles written before it was recorded.
  std::optional<PatentExclusivityRecord> patents_exclusivity;
  /// Written only when present.
  std::optional<SourcesRecord> sources;

  bool is_animal() const { return intake.species.is_animal(); }
};

/// The text of a value copied from a service answer; "" when it is not text.
inline std::string service_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

/// Reads a profile leniently: a missing member, or one of the wrong kind, reads as absent (or
/// empty, or zero). Never throws.
Profile read_profile(const Json& json);
Intake read_intake(const Json& json);
ClassExpansion read_class_expansion(const Json& json);
OpenFdaRecord read_openfda(const Json& json);
Synthesis read_synthesis(const Json& json);

/// The profile in the saved runs' keys and order.
Json to_json(const Profile& profile);
Json to_json(const Intake& intake);
Json to_json(const ClassExpansion& expansion);
Json to_json(const OpenFdaRecord& record);
Json to_json(const AnimalRecord& record);
Json to_json(const Synthesis& synthesis);
Json to_json(const Insight& insight);
Json to_json(const NewsRecord& news);
PatentExclusivityRecord read_patents_exclusivity(const Json& json);
Json to_json(const PatentExclusivityRecord& record);
SourcesRecord read_sources(const Json& json);
Json to_json(const SourcesRecord& sources);

// One member on its own, for the source unit that produces it and its tests: the same keys and
// order as in the whole profile.
AnimalRecord read_animal(const Json& json);
OrphanRecord read_orphan(const Json& json);
ReimbursementRecord read_reimbursement(const Json& json);
IndicationAlignment read_alignment(const Json& json);
SectionInsights read_insights(const Json& json);
NewsRecord read_news(const Json& json);
ModalityFlag read_modality_flag(const Json& json);
OversightItem read_oversight_item(const Json& json);
Json to_json(const Approval& approval);
Json to_json(const AdverseEvents& events);
Json to_json(const Recall& recall);
Json to_json(const Label& label);
Json to_json(const OrphanRecord& record);
Json to_json(const ReimbursementRecord& record);
Json to_json(const IndicationAlignment& alignment);
Json to_json(const SectionInsights& insights);
Json to_json(const ModalityFlag& flag);
Json to_json(const OversightItem& item);

/// The orphan-designation lookup (MyChem.info): human assets only; failed when its record lists a
/// failed query.
LookupStatus orphan_lookup_status(const Profile& profile);
/// The registry cross-reference: human assets only, unless switched off; failed when a search failed.
LookupStatus trials_lookup_status(const Profile& profile);

}  // namespace torvane
