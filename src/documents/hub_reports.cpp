/*
 * Turns one regulatory profile into three saved reports: asset valuation, competitive intelligence
 * and de-risking. The compute and build functions derive plain records from the profile and a
 * given date, and the render functions only write such records into a document, so a figure is
 * worked out before any page exists. Each generate function gathers its records, wraps its
 * sections as callbacks and hands them to write_hub_report, which numbers them, adds the closing
 * sections and saves. Those callbacks hold references to the generate function's locals, so they
 * must run before it returns, as they do here.
 */
#include "documents/hub_reports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "documents/hub_competitive.h"
#include "documents/hub_derisking.h"
#include "documents/hub_valuation.h"
#include "documents/lookup_scope.h"
#include "documents/patent_tables.h"
#include "documents/renderers.h"
#include "documents/sources.h"
#include "documents/verdicts_view.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// Each section passes its id in the same frame slot that the closing sections fill with their
// bookmark ids. Ids must therefore differ within one document, from each other and from those
// shared bookmarks.
constexpr long long RUNWAY_ANCHOR_ID = 91001;
constexpr long long VELOCITY_ANCHOR_ID = 91002;
constexpr long long MOAT_ANCHOR_ID = 91003;
constexpr long long THREAT_MATRIX_ANCHOR_ID = 91004;
constexpr long long OVERHEAD_ANCHOR_ID = 91005;
constexpr long long STAGE_ANCHOR_ID = 91020;
constexpr long long SAFETY_ANCHOR_ID = 91021;
constexpr long long PATHWAY_ANCHOR_ID = 91022;
constexpr long long ORPHAN_HOLDERS_ANCHOR_ID = 91023;

// The year check comes first, so "0000" gives no date. An impossible day such as 30 February is
// refused rather than rolled over into March.
std::optional<CivilDate> valid_date(int year, int month, int day) {
  if (year < 1 || !is_real_date(year, month, day)) return std::nullopt;
  return CivilDate{year, month, day};
}

// A value as a service sent it, for display: text as it is, numbers as text, "N/A" when absent or empty.
std::string shown_or_na(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return text.empty() ? "N/A" : text;
  }
  if (value.is_boolean()) return bool_text(value.get<bool>(), BoolSpelling::Lowercase);
  if (value.is_number()) return value.dump();
  // Null, arrays and objects all end here, so a nested value is not dumped as raw JSON into a
  // table cell.
  return "N/A";
}

std::string text_or(const std::string& text, const std::string& fallback) { return text.empty() ? fallback : text; }

double years_between(const CivilDate& from, const CivilDate& to) {
  return static_cast<double>(days_since_epoch(to) - days_since_epoch(from)) / DAYS_PER_YEAR;
}

// A section waiting to be drawn. Its number is not stored here because it depends on the position
// in the list, so `render` receives the finished frame when its turn comes.
struct OwnSection {
  std::string title;
  std::string anchor;
  long long anchor_id;
  std::function<void(Document&, const SectionFrame&)> render;
};

// Logo header, footer, title, intake block, the report's own sections, then disclaimers and news
// numbered on after them. No contents list, so no heading links back.
void write_hub_report(Context& ctx, const Profile& profile, const std::string& output_path, const std::string& title,
                      const std::vector<OwnSection>& sections, const std::vector<Dimension>& verdicts,
                      const std::function<void(Document&)>& opening = {}) {
  Document doc = start_report_document(ctx, title, profile.intake.molecule);
  render_intake_and_disclaimer(doc, profile, ctx.clock.local_now());
  // A report's own opening (the FTO report's listed patents) comes first; its verdicts follow.
  if (opening) opening(doc);
  render_verdicts_table(doc, build_scorecard(profile), 2, verdicts);

  // The number is raised inside the braces, where C++ evaluates left to right, so the `number ==
  // 1` test at the end already sees the new value. That last flag is true only for the first own
  // section of a report without an opening. With three own sections they take 1 to 3, then
  // disclaimers 4, news 5 and sources 6.
  int number = 0;
  for (const auto& section : sections)
    section.render(
        doc, SectionFrame{++number, section.title, section.anchor, section.anchor_id, false, number == 1 && !opening});
  render_disclaimers_section(doc,
                             SectionFrame{++number, "Important Disclaimers & Limitations", DISCLAIMERS_BOOKMARK.anchor,
                                          DISCLAIMERS_BOOKMARK.id, false},
                             data_sharing_text(profile));
  render_news_section(
      doc, profile.news,
      SectionFrame{++number, "Recent News (Google News)", NEWS_BOOKMARK.anchor, NEWS_BOOKMARK.id, false});
  render_sources_section(doc, profile,
                         SectionFrame{++number, SOURCES_TITLE, SOURCES_BOOKMARK.anchor, SOURCES_BOOKMARK.id, false});

  // Must be set before saving, or the written file would lack the title property.
  doc.core_properties().title = title + ": " + profile.intake.molecule;
  doc.save(output_path);
}

CivilDate today_of(Context& ctx) { return civil_date_of(ctx.clock.local_now()); }

// Why the approval cadence cannot be read from this run, when the approvals or the comparable
// products behind it were never looked up (or their lookup failed); nothing when it can.
std::optional<std::string> velocity_not_assessed_note(const Profile& profile) {
  // The tests run from the broadest reason to the narrowest, and the first that fits gives the
  // note. An animal asset is answered first because the later tests concern lookups made for human
  // drugs.
  if (profile.is_animal())
    return "Not searched: comparable-product approvals come from Drugs@FDA, which is looked up for human drugs "
           "only.";
  const ClassExpansion& expansion = profile.class_expansion;
  // A specific product with no candidates passes this test on purpose: its empty set is normal,
  // and compute_approval_velocity_benchmark has its own note for it.
  if (!expansion.is_specific_product && expansion.candidate_products.empty())
    return "Not searched: comparable products are suggested by local AI, which wasn't available for this run, so "
           "there is no comparable-product set to benchmark against.";
  // An absent record is read as an empty one, with no approvals and no failed queries, so it
  // produces no failure note here.
  const OpenFdaRecord openfda = profile.openfda.value_or(OpenFdaRecord{});
  const auto failed = openfda.failed_queries.value_or(std::vector<std::string>{});
  // Both conditions are needed. If some approvals did arrive, a failed query in the list does not
  // stop the benchmark from using them.
  if (openfda.approvals.empty() && std::find(failed.begin(), failed.end(), "drug/drugsfda") != failed.end())
    return "The Drugs@FDA lookup failed in this run, so how often comparable products reached approval is "
           "unknown.";
  return std::nullopt;
}

}  // namespace

// A year sent as the JSON number 2021 gives no date, while the text "2021" does.
std::optional<CivilDate> _parse_any_date(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return _parse_any_date(value.get_ref<const std::string&>());
}

std::optional<CivilDate> _parse_any_date(const std::string& given) {
  const std::string text = trim(given);
  if (text.empty()) return std::nullopt;
  const std::string upper = to_upper(text);
  if (upper == "N/A" || upper == "UNKNOWN" || upper == "NOT SPECIFIED") return std::nullopt;

  const std::string_view t = text;
  // The accepted forms have different lengths (8, 10, 7 and 4), so at most one can match, and a
  // match with an impossible date ends the search. The length is tested before any indexing, which
  // keeps t[4] and t[7] in range below. "2021-3-5" also has 8 characters but fails the digit test
  // and gives no date, as does a date followed by a time.
  if (t.size() == 8 && all_digits(t))
    return valid_date(digits_to_int(t.substr(0, 4)), digits_to_int(t.substr(4, 2)), digits_to_int(t.substr(6, 2)));
  if (t.size() == 10 && t[4] == '-' && t[7] == '-' && all_digits(t.substr(0, 4)) && all_digits(t.substr(5, 2)) &&
      all_digits(t.substr(8, 2)))
    return valid_date(digits_to_int(t.substr(0, 4)), digits_to_int(t.substr(5, 2)), digits_to_int(t.substr(8, 2)));
  if (t.size() == 7 && t[4] == '-' && all_digits(t.substr(0, 4)) && all_digits(t.substr(5, 2)))
    return valid_date(digits_to_int(t.substr(0, 4)), digits_to_int(t.substr(5, 2)), 1);
  if (t.size() == 4 && all_digits(t)) return valid_date(digits_to_int(t), 1, 1);
  return std::nullopt;
}

// The buffer holds even the largest double, which needs 309 digits before the point. A small
// negative such as -0.04 prints as "-0.0", which the last line turns into "0.0".
std::string one_decimal(double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  return text == "-0.0" ? "0.0" : text;
}

// Goes through the printed text so that a stored figure equals the one shown: 6.96 is written
// "7.0" and stored as 7.0.
double round_one_decimal(double value) { return std::strtod(one_decimal(value).c_str(), nullptr); }

// Each designation yields one row, even when its dates cannot be read, so rows match designations
// by index. For an approval on 2020-03-15 and today at 2025-01-01, the expiry is 2027-03-15, 803
// days away, which is 2.198 years and shows as "~2.2 years remaining".
OrphanRunway compute_orphan_exclusivity_runway(const OrphanRecord& orphan, const CivilDate& today) {
  OrphanRunway runway;
  for (const Designation& designation : orphan.designations) {
    RunwayRow row;
    row.generic_name = shown_or_na(designation.generic_name);
    row.trade_name = shown_or_na(designation.trade_name);
    row.sponsor = shown_or_na(designation.sponsor);
    row.designation_status = shown_or_na(designation.designation_status);
    row.designated_date = shown_or_na(designation.designated_date);
    row.marketing_approval_date = shown_or_na(designation.marketing_approval_date);

    // Dates are parsed from the record's own value; the copies placed in the row above are for
    // display. An approval date takes priority over the designation date, since only approval
    // starts the clock.
    if (const auto approved = _parse_any_date(designation.marketing_approval_date)) {
      CivilDate expiry{approved->year + ORPHAN_EXCLUSIVITY_YEARS, approved->month, approved->day};
      // An approval on 2020-02-29 would otherwise expire on 2027-02-29, a day that does not exist,
      // so it is moved back to 28 February.
      if (expiry.month == 2 && expiry.day == 29 && !is_leap_year(expiry.year)) expiry.day = 28;
      const double years_remaining = years_between(today, expiry);
      row.expiry = expiry;
      // The stored figure can read 0.0 while the status still counts down: 10 days left is 0.027
      // years. On the expiry day itself the difference is exactly 0 and the status is expired.
      row.years_remaining = round_one_decimal(years_remaining);
      // Decided on the unrounded figure: a few days left is still a running clock.
      row.status = years_remaining <= 0 ? std::string("Expired (estimate)")
                                        : "~" + one_decimal(years_remaining) + " years remaining (estimate, expires " +
                                              iso_text(expiry) + ")";
    } else if (_parse_any_date(designation.designated_date)) {
      row.status = "Not yet approved -- designated but no marketing approval date found, so the " +
                   std::to_string(ORPHAN_EXCLUSIVITY_YEARS) +
                   "-year exclusivity clock (which starts at approval, not designation) hasn't started yet";
    } else {
      row.status = "Insufficient date data in this record to estimate";
    }
    runway.rows.push_back(std::move(row));
  }

  // Filled even when there are no designations, because the section prints this note under its
  // "none found" text too.
  runway.methodology_note =
      "Orphan drug marketing exclusivity runs " + std::to_string(ORPHAN_EXCLUSIVITY_YEARS) +
      " years from the date of FDA marketing approval of the orphan-designated indication -- not from the designation "
      "date. This is an ESTIMATE from MyChem.info's mirror of FDA's Orphan Drug Product database; confirm directly "
      "against FDA's own database before relying on it for a valuation or licensing decision, and note this estimate "
      "doesn't model factors like a later, narrower orphan designation, exclusivity forfeiture, or pediatric "
      "extensions.";
  return runway;
}

ApprovalVelocity compute_approval_velocity_benchmark(const std::vector<std::string>& candidate_products,
                                                     const std::vector<Approval>& approvals,
                                                     const std::vector<Json>& related_trials, const CivilDate& today) {
  // Counts list entries as given, duplicates included. It serves as the "considered" figure and is
  // not matched against the approvals, which may come from fewer or more products.
  const auto candidates = static_cast<long long>(candidate_products.size());
  ApprovalVelocity velocity;
  if (candidates == 0) {
    velocity.note =
        "Input was treated as a specific product, not a class/mechanism -- no comparable-product set was generated, "
        "so there's nothing to benchmark velocity against.";
    return velocity;
  }

  // Approvals with a missing or unreadable date drop out here and are not counted as usable.
  // Sorting is required: the first and last entries become the earliest and latest approval, and
  // the gaps below are taken between neighbours.
  std::vector<CivilDate> dates;
  for (const Approval& approval : approvals)
    if (approval.original_approval_date)
      if (auto date = _parse_any_date(*approval.original_approval_date)) dates.push_back(*date);
  std::sort(dates.begin(), dates.end());
  velocity.comparable_products_considered = candidates;
  velocity.approvals_with_usable_dates = static_cast<long long>(dates.size());

  // One date has no gap, and the average below would divide by zero. The two counts are already
  // stored at this point, so a thin sample still reports them although `assessed` stays false.
  if (dates.size() < 2) {
    velocity.note =
        "Only " +
        counted(static_cast<long long>(dates.size()), "comparable-class approval", "comparable-class approvals") +
        " with a usable date " + (dates.size() == 1 ? "was" : "were") +
        " found in this run -- at least 2 are "
        "needed to estimate a cadence. This isn't necessarily a slow-moving class, just a thin sample "
        "from this specific search.";
    return velocity;
  }

  // Approvals on 2010-01-01, 2014-01-01 and 2020-01-01 span 3652 days, shown as 10.0 years, and
  // their two gaps average 5.0. Two approvals on the same day add a gap of zero, which lowers the
  // average.
  const double span = years_between(dates.front(), dates.back());
  double gap_total = 0;
  for (size_t i = 1; i < dates.size(); ++i) gap_total += years_between(dates[i - 1], dates[i]);
  const double average_gap = gap_total / static_cast<double>(dates.size() - 1);

  // The registry module's trial records: their start is the one member read here.
  std::optional<CivilDate> earliest_start;
  // Trials without the member, or with text that is no date, are skipped. A bare "2019" counts as
  // 1 January 2019, so years in development can come out up to a year too long for such a trial.
  for (const auto& trial : related_trials)
    if (const Json* value = member(trial, "fiscal_year"))
      if (auto start = _parse_any_date(*value); start && (!earliest_start || *start < *earliest_start))
        earliest_start = start;

  velocity.assessed = true;
  velocity.note =
      "Across " +
      counted(static_cast<long long>(dates.size()), "comparable-class approval", "comparable-class approvals") +
      " found in this run (of " + counted(candidates, "candidate product", "candidate products") +
      " considered), approvals span " + one_decimal(span) + " years with an average gap of " +
      one_decimal(average_gap) +
      " years between them. This is a rough cadence signal from this specific search, not a "
      "comprehensive industry benchmark or a prediction for this asset -- treat it as a directional "
      "read, not a timeline commitment.";
  velocity.earliest_approval = dates.front();
  velocity.latest_approval = dates.back();
  // The note above was written from the unrounded values through one_decimal, the same rounding
  // used here, so the text and the stored figures agree.
  velocity.span_years = round_one_decimal(span);
  velocity.average_gap_years = round_one_decimal(average_gap);
  // Left unset when no trial had a readable start, which makes the section omit that line instead
  // of printing zero. A start later than today gives a negative figure.
  if (earliest_start) velocity.years_in_development = round_one_decimal(years_between(*earliest_start, today));
  return velocity;
}

ThreatMatrix build_competitive_threat_matrix(const std::vector<Json>& related_trials, const OrphanRecord& orphan,
                                             const ReimbursementRecord& cms, const std::string& not_assessed) {
  ThreatMatrix matrix;
  // One set serves both lists, so a sponsor with a trial and a designation under the same spelling
  // counts once.
  std::set<std::string> sponsors;
  for (const auto& trial : related_trials) {
    ThreatMatrix::TrialRow row{text_or(string_member(trial, "title"), "(untitled)"),
                               text_or(string_member(trial, "org"), "Unknown sponsor"),
                               text_or(string_member(trial, "phase"), "Not specified"), string_member(trial, "url")};
    // The placeholder for a missing sponsor is kept out of the set, or all unnamed trials together
    // would count as one named sponsor. The name must be copied before the row is moved into the
    // matrix on the next line.
    if (row.sponsor != "Unknown sponsor") sponsors.insert(row.sponsor);
    matrix.trial_rows.push_back(std::move(row));
  }
  for (const Designation& designation : orphan.designations) {
    ThreatMatrix::OrphanRow row{text_or(service_text(designation.generic_name), "N/A"),
                                text_or(service_text(designation.sponsor), "N/A"),
                                text_or(service_text(designation.designation_status), "N/A")};
    if (row.sponsor != "N/A") sponsors.insert(row.sponsor);
    matrix.orphan_rows.push_back(std::move(row));
  }

  // The level depends on the number of rows, not of sponsors: two trials and one designation make
  // 3, "Some activity", and a fourth row makes it "Elevated". A non-empty `not_assessed` wins over
  // any count, so an incomplete search is not presented as a quiet field.
  const size_t activity = matrix.trial_rows.size() + matrix.orphan_rows.size();
  matrix.threat_level =
      !not_assessed.empty() ? not_assessed
      : activity == 0       ? "Low apparent activity -- no related trials or orphan designations found in this run"
      : activity <= 3 ? "Some activity -- a handful of related trials/designations found; worth periodic monitoring"
                      : "Elevated activity -- multiple related trials/designations found across several sponsors; "
                        "this space is being actively worked";
  matrix.distinct_sponsors = sponsors.size();
  // Without a landscape in the reimbursement record an empty one stands in, and the signal becomes
  // "Not assessed".
  const CompetitiveLandscape landscape = cms.competitive_landscape.value_or(CompetitiveLandscape{});
  matrix.class_crowding_signal = text_or(landscape.signal.value_or(""), "Not assessed");
  matrix.class_crowding_note = landscape.note;
  return matrix;
}

void render_orphan_exclusivity_runway_section(Document& doc, const OrphanRunway& runway, const SectionFrame& frame,
                                              const LookupStatus& orphan) {
  render_section_start(doc, frame);
  const std::vector<RunwayRow>& rows = runway.rows;
  const std::string intro =
      "FDA orphan drug marketing exclusivity runs 7 years from the date of FDA approval of the orphan-designated "
      "indication -- not from the designation date, which only grants eligibility.";
  // The sentence about the table only stands where a table follows.
  italic_note(doc, rows.empty()
                       ? intro
                       : intro + " The table below estimates remaining runway for every matching record found.");
  // An empty table has two meanings that must stay apart: the lookup gave no answer, or it
  // answered and found nothing. Only the second may say that no record was found.
  if (rows.empty() && !orphan.answered()) {
    doc.add_paragraph(lookup_sentence(orphan));
  } else if (rows.empty()) {
    doc.add_paragraph(
        "No orphan drug designation record was found for this molecule in the MyChem.info mirror of FDA's Orphan "
        "Drug Product database -- this may mean none exists, or that the mirror hasn't caught up with a recent FDA "
        "update. Confirm directly at the official database (link in the intake section above) before concluding "
        "there's no exclusivity here.");
  } else {
    static const char* const headers[] = {"Generic / trade name", "Sponsor",  "Status",
                                          "Designated",           "Approved", "Runway"};
    ooxml::Table table = doc.add_table(rows.size() + 1, std::size(headers));
    // Headers, widths and the `cells` array below each hold six entries in the same order; a new
    // column has to be added to all three.
    table.set_column_widths({1.3, 1.1, 0.95, 0.8, 0.8, 1.55});
    for (size_t c = 0; c < std::size(headers); ++c) {
      ooxml::TableCell cell = table.cell(0, c);
      cell.set_shading(SUMMARY_TITLE_SHADING);
      cell.first_paragraph().add_run(headers[c]).set_bold().set_size(10);
    }
    size_t r = 0;
    // `r` is raised before use because row 0 holds the headers, which is also why the table has
    // one row more than the data.
    for (const auto& row : rows) {
      ++r;
      const std::string cells[] = {row.generic_name + " / " + row.trade_name,
                                   row.sponsor,
                                   row.designation_status,
                                   readable_date(row.designated_date),
                                   readable_date(row.marketing_approval_date),
                                   row.status};
      for (size_t c = 0; c < std::size(cells); ++c) {
        Run run = table.cell(r, c).first_paragraph().add_run(cells[c]);
        run.set_size(10);
        if (c + 1 == std::size(cells)) run.set_bold().set_color(LINK_COLOR);
      }
    }
    doc.add_paragraph();
  }
  italic_note(doc, runway.methodology_note);
}

void render_approval_velocity_section(Document& doc, const ApprovalVelocity& velocity, const SectionFrame& frame) {
  render_section_start(doc, frame);
  italic_note(doc,
              "A simplified velocity read, not a true trial-to-approval timer for this specific asset -- it "
              "benchmarks how often the comparable/class-expansion candidate products already identified elsewhere "
              "in this report have reached FDA approval, using each one's original approval date.");
  // Without an assessment the figures are still at their defaults, so printing them would show a
  // span of 0.0 years as if it had been measured. The note alone explains why.
  if (!velocity.assessed) {
    doc.add_paragraph(text_or(velocity.note, "Not enough data to assess."));
    return;
  }
  const auto date_or_na = [](const std::optional<CivilDate>& date) { return date ? iso_text(*date) : "N/A"; };
  labeled_paragraph(doc, "Comparable products considered",
                    std::to_string(velocity.comparable_products_considered.value_or(0)));
  labeled_paragraph(doc, "Approvals with a usable date", std::to_string(velocity.approvals_with_usable_dates));
  labeled_paragraph(doc, "Earliest approval in this set", date_or_na(velocity.earliest_approval));
  labeled_paragraph(doc, "Latest approval in this set", date_or_na(velocity.latest_approval));
  labeled_paragraph(doc, "Approval span", one_decimal(velocity.span_years) + " years");
  labeled_paragraph(doc, "Average gap between approvals", one_decimal(velocity.average_gap_years) + " years",
                    std::nullopt, std::string(LINK_COLOR), true);
  if (velocity.years_in_development)
    labeled_paragraph(doc, "Earliest related registry trial (any sponsor) -- years since its start",
                      one_decimal(*velocity.years_in_development));
  italic_note(doc, velocity.note);
}

void render_regulatory_moat_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame) {
  render_section_start(doc, frame);
  italic_note(doc,
              "Same underlying keyword-triggered flags used elsewhere in this suite's reports, read here as a "
              "competitive barrier rather than a compliance checklist: a modality that requires registration or "
              "licensing with a SECOND agency beyond FDA (DEA, NRC, or USDA/EPA) is also a modality a fast-follower "
              "has to clear before they can compete -- raising the bar to entry, not just the bar to your own "
              "launch.");
  // No flags means that no keyword matched the description, so the text limits itself to that and
  // makes no claim of a barrier.
  if (flags.empty()) {
    doc.add_paragraph(
        "No cross-agency flags were raised from this asset's description -- based on the keywords matched, FDA "
        "appears to be the only regulator in play here. That's not itself a moat; a purely FDA-regulated asset is "
        "easier for a fast-follower to replicate from a regulatory-pathway standpoint alone (commercial and IP moats "
        "are a separate question this section doesn't assess).");
    return;
  }
  render_flag_entries(doc, flags);
}

void render_overhead_risk_section(Document& doc, const std::vector<ModalityFlag>& flags, const SectionFrame& frame) {
  render_section_start(doc, frame);
  italic_note(doc,
              "Same underlying keyword-triggered flags used elsewhere in this suite's reports, read here through a "
              "diligence lens: each flag below typically means an EXTRA layer of registration, licensing, security, "
              "or recordkeeping overhead beyond standard FDA requirements -- real cost and timeline risk to model "
              "into a diligence assessment, not just a compliance footnote.");
  // The flags are the same list the moat section can receive; only the framing around them
  // differs.
  if (flags.empty()) {
    doc.add_paragraph(
        "No cross-agency overhead flags were raised from this asset's description -- based on the keywords matched, "
        "no DEA, NRC, or USDA/EPA co-regulation appears likely. This reduces one category of operational risk, though "
        "it doesn't rule out modality-specific risks this keyword-based check isn't designed to catch.");
    return;
  }
  render_flag_entries(doc, flags);
}

void generate_asset_valuation_fto_report(Context& ctx, const Profile& profile, const std::string& output_path) {
  // The date is read once and shared by the runway, the velocity, the patents and the valuation
  // inputs, so a run that crosses midnight cannot mix two days.
  const CivilDate today = today_of(ctx);
  const OrphanRunway runway = compute_orphan_exclusivity_runway(profile.orphan_drug, today);
  const LookupStatus orphan = orphan_lookup_status(profile);
  // With the user's own terms in place of a class's suggested products, the approvals are theirs.
  const std::vector<std::string>& suggested = profile.class_expansion.candidate_products;
  const std::vector<std::string>& chosen = profile.intake.search_terms;
  // The user's terms replace the suggestions only where suggestions exist. For a specific product
  // the suggested list is empty and stays in use, so the benchmark reports that there is no set to
  // compare, even if the user chose terms.
  const std::vector<std::string>& comparable_set = !chosen.empty() && !suggested.empty() ? chosen : suggested;
  ApprovalVelocity velocity = compute_approval_velocity_benchmark(
      comparable_set, profile.openfda ? profile.openfda->approvals : std::vector<Approval>{},
      profile.related_trials.trials, today);
  // The whole record is replaced, not just its note, so counts or figures drawn from a search that
  // did not run or failed are dropped. The fresh record has `assessed` false, which makes the
  // section print this note only.
  if (auto note = velocity_not_assessed_note(profile)) {
    velocity = ApprovalVelocity{};
    velocity.note = *note;
  }
  const std::vector<ModalityFlag>& flags = profile.special_modality_flags;
  write_hub_report(
      ctx, profile, output_path, "Asset Valuation & FTO Report",
      {{"Orphan Exclusivity Runway", "sec_runway", RUNWAY_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) {
          render_orphan_exclusivity_runway_section(doc, runway, frame, orphan);
        }},
       {"Clinical-to-Approval Velocity (Class Benchmark)", "sec_velocity", VELOCITY_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) { render_approval_velocity_section(doc, velocity, frame); }},
       {"Cross-Agency Regulatory Moat", "sec_moat", MOAT_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) { render_regulatory_moat_section(doc, flags, frame); }}},
      {Dimension::regulatory_pathway, Dimension::exclusivity_runway, Dimension::competition, Dimension::reimbursement},
      [&](Document& doc) {
        render_patents_and_exclusivity(doc, profile, today);
        render_valuation_inputs(doc, profile, today);
      });
}

void generate_competitive_intelligence_report(Context& ctx, const Profile& typed, const std::string& output_path) {
  const LookupStatus orphan = orphan_lookup_status(typed);
  const LookupStatus trials = trials_lookup_status(typed);
  const std::string title = "Competitive Intelligence & Pipeline Disruption Dashboard";
  // Built ahead of the check because the report with nothing to show needs it as well. On the
  // normal path only its title, anchor and id are reused, and write_hub_report assigns the number.
  const SectionFrame frame{
      1, "Pre-Approval Competitive Threat Matrix", "sec_threat_matrix", THREAT_MATRIX_ANCHOR_ID, false, true};
  const LookupStatus approvals = typed.is_animal() ? LookupStatus{LookupStatus::State::not_applicable, ""}
                                                   : openfda_lookup_status(typed, "drugsfda");
  if (nothing_to_show({orphan, trials, approvals})) {
    const std::string why =
        typed.is_animal()
            ? "ClinicalTrials.gov registers human-subject trials, and orphan designations and Drugs@FDA approvals "
              "are looked up for human drugs only, so none of the sources this report reads applies to an "
              "animal-health asset"
            : "none of the sources this report reads was searched in this run (" + orphan.reason + "; " +
                  trials.reason + ")";
    write_nothing_to_show_report(ctx, typed, output_path, title, frame, why);
    return;
  }
  // Passing the lookup signal lets an unsearched or failed source replace the activity level; an
  // empty signal leaves the level to the row count.
  ThreatMatrix matrix = build_competitive_threat_matrix(typed.related_trials.trials, typed.orphan_drug,
                                                        typed.cms_reimbursement, not_assessed_signal(orphan, trials));
  // The crowding signal counts Drugs@FDA approvals: without an answer from it, none found is no finding.
  if (!typed.is_animal() && typed.openfda && typed.openfda->approvals.empty() && !approvals.answered()) {
    // Has to follow the matrix build, which fills both fields from the reimbursement record and
    // would otherwise overwrite this text. If any approvals are present, the built signal stands.
    matrix.class_crowding_signal = not_known("openFDA");
    matrix.class_crowding_note =
        "The crowding signal counts the Drugs@FDA approvals found, and that lookup got "
        "no answer in this run.";
  }
  const CivilDate today = today_of(ctx);
  // The anchor can be dereferenced because the frame above always sets it. The callback uses the
  // `section` it is given rather than the outer `frame`, so the heading carries the number
  // assigned during writing.
  write_hub_report(ctx, typed, output_path, title,
                   {{frame.title, *frame.anchor, frame.anchor_id,
                     [&](Document& doc, const SectionFrame& section) {
                       render_competitive_intelligence_body(doc, typed, matrix, section, today);
                     }}},
                   {Dimension::competition, Dimension::development_activity, Dimension::exclusivity_runway});
}

void generate_derisking_report(Context& ctx, const Profile& typed, const std::string& output_path) {
  // Computed here for the pathway section; write_hub_report builds its own scorecard from the same
  // profile for the verdicts table, so the two draw on the same input.
  const Scorecard scorecard = build_scorecard(typed);
  const OrphanRunway runway = compute_orphan_exclusivity_runway(typed.orphan_drug, today_of(ctx));
  write_hub_report(
      ctx, typed, output_path, "De-Risking & IND-Enabling Due Diligence Report",
      {{"What Applies at Your Stage", "sec_stage", STAGE_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) { render_stage_framing(doc, typed, frame); }},
       {"Safety Profile", "sec_safety", SAFETY_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) { render_safety_profile_section(doc, typed, frame); }},
       {"Regulatory Pathway & Oversight by Stage", "sec_pathway", PATHWAY_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) {
          render_pathway_and_oversight_section(doc, typed, scorecard, frame);
        }},
       {"Orphan Designations Held by Others", "sec_orphan_holders", ORPHAN_HOLDERS_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) { render_orphan_holders_section(doc, typed, runway, frame); }},
       {"Specialized Overhead Risk Flag", "sec_overhead", OVERHEAD_ANCHOR_ID,
        [&](Document& doc, const SectionFrame& frame) {
          render_overhead_risk_section(doc, typed.special_modality_flags, frame);
        }}},
      {Dimension::regulatory_pathway, Dimension::safety_signal, Dimension::development_activity});
}

}  // namespace torvane
