/*
 * Checks the computations behind the hub reports and the three .docx reports that use them:
 * valuation, competitive and de-risking. The first half feeds small hand-made records to the date
 * reader, the exclusivity runway, the approval velocity and the threat matrix, with a fixed date
 * passed as today. The second half renders each report for a human and an animal fixture once per
 * suite, then reads the files back as paragraphs with style, text and bookmarks. report_cases() is
 * the shared table of headings, bookmarks and ids that the structure tests loop over, so it must
 * change together with the report layouts.
 */
#include "documents/hub_reports.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "documents/renderers.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// Each remaining-years figure below is counted from this day, in rendered documents too. An expiry
// of 2028-06-04 is 796 days later, which gives the 2.2 years expected in several tests.
const CivilDate kToday{2026, 3, 31};  // the FixedClock's default date

// Returns the raw JSON instead of a Profile, so a test can compare what a report shows with the
// text in the fixture; read_profile does the conversion where a typed profile is needed.
Json load_profile(const std::string& name) { return *parse_json(testing::fixture("hub/" + name)); }

// Both dates are Json so that a case can pass a number or another non-text value, as a malformed
// record might. The status stays "Designated/Approved" even when no approval date is given, so the
// runway cases show that the dates decide the outcome, not this label.
Designation designation(const Json& approval, const Json& designated) {
  Designation d;
  d.generic_name = "exenatide";
  d.trade_name = "Bydureon";
  d.sponsor = "Example Pharma Inc.";
  d.designated_date = designated;
  d.designation_status = "Designated/Approved";
  d.marketing_approval_date = approval;
  d.exclusivity_end_date = "N/A";
  d.orphan_designation = "Treatment of congenital hyperinsulinism";
  return d;
}

OrphanRecord orphan_of(std::vector<Designation> designations) {
  OrphanRecord orphan;
  orphan.designations = std::move(designations);
  return orphan;
}

// ---------------------------------------------------------------- date reading

TEST(ParseAnyDate, ReadsTheFourFormsAndNothingElse) {
  // Parts missing from a date are filled with the first: "2020-03" reads as 1 March and "2020" as
  // 1 January. Blanks around the text are ignored. The form must otherwise match exactly, so
  // "202001" and "2020-1-5" are refused, and so are days that do not exist, such as 2020-04-31.
  struct Case {
    Json value;
    std::optional<CivilDate> expected;
  } cases[] = {
      {"20200229", CivilDate{2020, 2, 29}},
      {"2020-02-29", CivilDate{2020, 2, 29}},
      {"2020-03", CivilDate{2020, 3, 1}},
      {"2020", CivilDate{2020, 1, 1}},
      {"  2021-06-04\t", CivilDate{2021, 6, 4}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"n/a", std::nullopt},
      {"Unknown", std::nullopt},
      {"NOT SPECIFIED", std::nullopt},
      {"20190229", std::nullopt},  // not a leap year
      {"2020-13", std::nullopt},
      {"2020-04-31", std::nullopt},
      {"0000", std::nullopt},
      {"202001", std::nullopt},
      {"2020/01/01", std::nullopt},
      {"2020-1-5", std::nullopt},
      {"March 2020", std::nullopt},
      {"2020-01-01T00:00:00", std::nullopt},
      {20200101, std::nullopt},  // only text is read
      {nullptr, std::nullopt},
      {Json::array({"2020"}), std::nullopt},
  };
  // The dump in the failure message keeps the quotes around text, which tells the string
  // "20200101" apart from the number 20200101.
  for (const auto& c : cases) EXPECT_EQ(_parse_any_date(c.value), c.expected) << c.value.dump();
}

TEST(OneDecimal, WritesExactlyOneDecimal) {
  EXPECT_EQ(one_decimal(3), "3.0");
  EXPECT_EQ(one_decimal(12.5), "12.5");
  EXPECT_EQ(one_decimal(0.9144), "0.9");
  // A small negative value must not come out as "-0.0". One day past expiry is -1 / 365.25, about
  // -0.0027, so this is a value the runway really produces.
  EXPECT_EQ(one_decimal(-0.0027), "0.0");
  EXPECT_EQ(one_decimal(-0.999), "-1.0");
  // Rounding must leave a floating-point number, which JSON writes as "10.0" and not "10". The
  // value 9.9986 is what ten calendar years from 2010-01-01 come to: 3652 days / 365.25.
  EXPECT_EQ(Json(round_one_decimal(9.9986)).dump(), "10.0");
}

// ---------------------------------------------------------------- exclusivity runway

TEST(OrphanExclusivityRunway, EstimatesFromTheMarketingApprovalDate) {
  // The clock starts at approval and runs seven calendar years. 2020-02-29 has no counterpart in
  // 2027, so it ends on 28 February, 334 days after today: 334 / 365.25 is 0.914, shown as 0.9.
  // When the approval date cannot be read there is neither an expiry nor a number of years, and a
  // readable designation date only changes the explanation given.
  struct Case {
    const char* name;
    Json approval;
    Json designated;
    std::optional<CivilDate> expiry;
    std::optional<double> years;
    std::string status;
  } cases[] = {
      {"leap day approval expires on 28 February", "2020-02-29", "2015-01-02", CivilDate{2027, 2, 28}, 0.9,
       "~0.9 years remaining (estimate, expires 2027-02-28)"},
      {"approved 7 years ago yesterday", "2019-03-30", "N/A", CivilDate{2026, 3, 30}, 0.0, "Expired (estimate)"},
      {"approved 7 years ago today", "20190331", "N/A", CivilDate{2026, 3, 31}, 0.0, "Expired (estimate)"},
      {"long expired", "2001", "N/A", CivilDate{2008, 1, 1}, -18.2, "Expired (estimate)"},
      {"approved 6 years and 6 months ago", "2019-09-30", "N/A", CivilDate{2026, 9, 30}, 0.5,
       "~0.5 years remaining (estimate, expires 2026-09-30)"},
      // Ten days left rounds to 0.0 but the clock is still running.
      {"days left round to zero", "2019-04-10", "N/A", CivilDate{2026, 4, 10}, 0.0,
       "~0.0 years remaining (estimate, expires 2026-04-10)"},
      {"month-only approval date", "2021-06", "N/A", CivilDate{2028, 6, 1}, 2.2,
       "~2.2 years remaining (estimate, expires 2028-06-01)"},
      {"designated, approval N/A", "N/A", "2016-08-22", std::nullopt, std::nullopt,
       "Not yet approved -- designated but no marketing approval date found, so the 7-year exclusivity clock (which "
       "starts at approval, not designation) hasn't started yet"},
      {"unreadable approval, readable designation", "June 2021", "20160822", std::nullopt, std::nullopt,
       "Not yet approved -- designated but no marketing approval date found, so the 7-year exclusivity clock (which "
       "starts at approval, not designation) hasn't started yet"},
      {"no usable date at all", "N/A", "Unknown", std::nullopt, std::nullopt,
       "Insufficient date data in this record to estimate"},
      {"dates that are not text", 20210604, 20160822, std::nullopt, std::nullopt,
       "Insufficient date data in this record to estimate"},
  };
  for (const auto& c : cases) {
    // The status has to be decided on the dates, not on the rounded figure. An expiry one day ago,
    // one today and one ten days ahead each round to 0.0 years, yet the first two are expired and
    // the third is still running.
    const OrphanRunway runway =
        compute_orphan_exclusivity_runway(orphan_of({designation(c.approval, c.designated)}), kToday);
    ASSERT_EQ(runway.rows.size(), 1u) << c.name;
    const RunwayRow& row = runway.rows[0];
    EXPECT_EQ(row.expiry, c.expiry) << c.name;
    // Presence is compared first, and fatally, so that the dereferences below are reached only
    // when both values exist.
    ASSERT_EQ(row.years_remaining.has_value(), c.years.has_value()) << c.name;
    if (c.years) {
      EXPECT_DOUBLE_EQ(*row.years_remaining, *c.years) << c.name;
    }
    EXPECT_EQ(row.status, c.status) << c.name;
  }
}

TEST(OrphanExclusivityRunway, RowShowsTheDesignationAndNotesTheMethod) {
  // The second record has just a generic name. It must still get a row of its own, with "N/A" for
  // the empty trade name and for the fields left unset, so that no designation disappears from the
  // table because its data is thin.
  Designation sparse;
  sparse.generic_name = "liraglutide";
  sparse.trade_name = "";
  const OrphanRunway runway =
      compute_orphan_exclusivity_runway(orphan_of({designation("2021-06-04", "2012-03-09"), sparse}), kToday);
  ASSERT_EQ(runway.rows.size(), 2u);
  const RunwayRow& full = runway.rows[0];
  EXPECT_EQ((std::vector<std::string>{full.generic_name, full.trade_name, full.sponsor, full.designation_status,
                                      full.designated_date, full.marketing_approval_date}),
            (std::vector<std::string>{"exenatide", "Bydureon", "Example Pharma Inc.", "Designated/Approved",
                                      "2012-03-09", "2021-06-04"}));
  EXPECT_EQ(Json(*full.years_remaining).dump(), "2.2");
  const RunwayRow& row = runway.rows[1];
  EXPECT_EQ(row.trade_name, "N/A");
  EXPECT_EQ(row.sponsor, "N/A");
  EXPECT_EQ(row.marketing_approval_date, "N/A");
  EXPECT_EQ(row.status, "Insufficient date data in this record to estimate");
  EXPECT_EQ(runway.methodology_note.rfind(
                "Orphan drug marketing exclusivity runs 7 years from the date of FDA marketing approval", 0),
            0u);

  // An animal asset's fixed record and an empty one have no rows, only the note.
  for (const OrphanRecord& record : {read_profile(load_profile("animal_profile.json")).orphan_drug, OrphanRecord{}}) {
    // With no designations there is nothing to estimate, but the method note must still be filled
    // in, because the report prints it under an empty section as well.
    const OrphanRunway empty = compute_orphan_exclusivity_runway(record, kToday);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.methodology_note.empty());
  }
}

TEST(OrphanExclusivityRunway, RowShowsOtherValuesAsJsonWritesThem) {
  // These fields are Json, so a record can hold a boolean or a number where text is expected. The
  // row must show such a value as written and not throw or replace it with "N/A".
  Designation odd;
  odd.generic_name = true;
  odd.trade_name = false;
  odd.sponsor = 42;
  const RunwayRow row = compute_orphan_exclusivity_runway(orphan_of({odd}), kToday).rows.at(0);
  EXPECT_EQ(row.generic_name, "true");
  EXPECT_EQ(row.trade_name, "false");
  EXPECT_EQ(row.sponsor, "42");
}

// ---------------------------------------------------------------- approval velocity

std::vector<std::string> candidates(int n) {
  // The benchmark uses this list for its size, which it reports as the number of products
  // considered. The names match none of the approvals, and those approvals are counted all the
  // same.
  std::vector<std::string> list;
  for (int i = 0; i < n; ++i) list.push_back("product " + std::to_string(i + 1));
  return list;
}

// Approvals as the profile reader reads them: a date that is not text reads as absent.
std::vector<Approval> approvals_dated(std::initializer_list<Json> dates) {
  // The records share one application number, so the tests also show that approvals are not merged
  // by that number. Going through read_openfda, instead of filling Approval by hand, applies the
  // same reading rules as a real profile.
  Json list = Json::array();
  for (const auto& date : dates)
    list.push_back(Json{{"application_number", "NDA000001"}, {"original_approval_date", date}});
  return read_openfda(Json{{"approvals", list}}).approvals;
}

// The start date sits under "fiscal_year", the key the benchmark reads from a trial. The values
// are Json so that numbers can be passed as unreadable dates.
std::vector<Json> trials_started(std::initializer_list<Json> starts) {
  std::vector<Json> list;
  for (const auto& start : starts) list.push_back(Json{{"title", "A trial"}, {"fiscal_year", start}});
  return list;
}

TEST(ApprovalVelocityBenchmark, NotAssessedWithoutACandidateSetOrWithAThinSample) {
  // An empty candidate list means the input was one specific product. The two readable approvals
  // passed here would be enough for a cadence, so the result shows that the missing candidate set
  // is checked before the dates.
  const ApprovalVelocity specific =
      compute_approval_velocity_benchmark({}, approvals_dated({"20100101", "20200101"}), {}, kToday);
  EXPECT_FALSE(specific.assessed);
  EXPECT_FALSE(specific.comparable_products_considered);
  EXPECT_EQ(specific.note,
            "Input was treated as a specific product, not a class/mechanism -- no comparable-product set was "
            "generated, so there's nothing to benchmark velocity against.");

  struct Case {
    const char* name;
    std::vector<Approval> approvals;
    // Expected number of readable dates. The first case has four approvals but counts one: "N/A"
    // and the empty text are not dates, and 20200101 is a number, not text. One is below the
    // minimum of two, so no cadence is given.
    int usable;
  } thin[] = {
      {"one readable date", approvals_dated({"20190920", "N/A", "", 20200101}), 1},
      {"no approvals (or an animal asset's none)", {}, 0},
  };
  for (const auto& c : thin) {
    const ApprovalVelocity velocity = compute_approval_velocity_benchmark(candidates(3), c.approvals, {}, kToday);
    EXPECT_FALSE(velocity.assessed) << c.name;
    EXPECT_EQ(velocity.comparable_products_considered, 3) << c.name;
    EXPECT_EQ(velocity.approvals_with_usable_dates, c.usable) << c.name;
    EXPECT_EQ(velocity.note, "Only " + std::to_string(c.usable) +
                                 (c.usable == 1 ? " comparable-class approval with a usable date was"
                                                : " comparable-class approvals with a usable date were") +
                                 " found in this run -- at "
                                 "least 2 are needed to estimate a cadence. This isn't necessarily a slow-moving "
                                 "class, just a thin sample from this specific search.")
        << c.name;
    EXPECT_FALSE(velocity.earliest_approval) << c.name;
  }
}

TEST(ApprovalVelocityBenchmark, SpanGapAndYearsInDevelopment) {
  // Span is the time from the earliest to the latest approval, and the gap is that span divided by
  // the number of approvals less one. Three dates over 10.0 years give 5.0. The expected figures
  // are text, so they also pin the single decimal.
  struct Case {
    const char* name;
    std::vector<Approval> approvals;
    std::vector<Json> trials;
    CivilDate earliest, latest;
    std::string span, gap;
    std::optional<double> development;
  } cases[] = {
      {"evenly spaced",
       approvals_dated({"20100101", "20150101", "20200101"}),
       {},
       {2010, 1, 1},
       {2020, 1, 1},
       "10.0",
       "5.0",
       std::nullopt},
      {"unsorted with a duplicate",
       approvals_dated({"20200101", "2010", "2020-01-01", "N/A"}),
       {},
       {2010, 1, 1},
       {2020, 1, 1},
       "10.0",
       "5.0",
       std::nullopt},
      {"earliest readable trial start",
       approvals_dated({"20100101", "20200101"}),
       trials_started({"2023-05", "Unknown", "2021", 2001}),
       {2010, 1, 1},
       {2020, 1, 1},
       "10.0",
       "10.0",
       5.2},
      {"start in the future",
       approvals_dated({"20100101", "20200101"}),
       trials_started({"2027-03-31"}),
       {2010, 1, 1},
       {2020, 1, 1},
       "10.0",
       "10.0",
       -1.0},
      {"no readable start",
       approvals_dated({"20100101", "20200101"}),
       trials_started({"Unknown", ""}),
       {2010, 1, 1},
       {2020, 1, 1},
       "10.0",
       "10.0",
       std::nullopt},
  };
  // In the duplicate case both records for 2020-01-01 count as approvals, in different notations,
  // so three readable dates leave two intervals and the gap is 5.0, not 10.0. Input order does not
  // matter; "2010" reads as 2010-01-01 and "N/A" is dropped.
  for (const auto& c : cases) {
    const ApprovalVelocity velocity = compute_approval_velocity_benchmark(candidates(5), c.approvals, c.trials, kToday);
    EXPECT_TRUE(velocity.assessed) << c.name;
    EXPECT_EQ(velocity.comparable_products_considered, 5) << c.name;
    EXPECT_EQ(velocity.earliest_approval, c.earliest) << c.name;
    EXPECT_EQ(velocity.latest_approval, c.latest) << c.name;
    // The figures are kept rounded to one decimal.
    EXPECT_EQ(Json(velocity.span_years).dump(), c.span) << c.name;
    EXPECT_EQ(Json(velocity.average_gap_years).dump(), c.gap) << c.name;
    // Years in development run from the earliest readable trial start to today. With "2023-05",
    // "Unknown", "2021" and the number 2001, the start is 2021-01-01: 1915 days, or 5.2 years. Had
    // the number been read, the result would be about 25. A start one year ahead gives -1.0; it is
    // not clamped to zero.
    ASSERT_EQ(velocity.years_in_development.has_value(), c.development.has_value()) << c.name;
    if (c.development) {
      EXPECT_DOUBLE_EQ(*velocity.years_in_development, *c.development) << c.name;
    }
  }

  const ApprovalVelocity velocity = compute_approval_velocity_benchmark(
      candidates(5), approvals_dated({"20100101", "20150101", "20200101"}), {}, kToday);
  EXPECT_EQ(velocity.approvals_with_usable_dates, 3);
  // The note repeats three counts that are easy to mix up: approvals with a usable date (3),
  // candidates considered (5), and the rounded span and gap.
  EXPECT_EQ(velocity.note,
            "Across 3 comparable-class approvals found in this run (of 5 candidate products considered), approvals "
            "span 10.0 years with an average gap of 5.0 years between them. This is a rough cadence signal from this "
            "specific search, not a comprehensive industry benchmark or a prediction for this asset -- treat it as a "
            "directional read, not a timeline commitment.");
}

// ---------------------------------------------------------------- threat matrix

Json trial_by(const Json& sponsor) {
  // A null sponsor leaves the "org" key out altogether, whereas an empty string stores it empty.
  // The matrix must treat both as an unknown sponsor, so both forms are needed.
  Json trial = {
      {"title", "A trial"}, {"phase", "Phase 2 \u00b7 Recruiting"}, {"url", "https://clinicaltrials.gov/study/NCT1"}};
  if (!sponsor.is_null()) trial["org"] = sponsor;
  return trial;
}

// Sponsors are taken exactly as given, including "N/A" and the empty string, so a case can check
// which of them count as a real name.
OrphanRecord orphan_by(std::initializer_list<const char*> sponsors) {
  OrphanRecord orphan;
  for (const char* sponsor : sponsors) {
    Designation d;
    d.generic_name = "exenatide";
    d.sponsor = sponsor;
    d.designation_status = "Designated";
    orphan.designations.push_back(d);
  }
  return orphan;
}

TEST(CompetitiveThreatMatrix, ActivityLevelAndDistinctSponsors) {
  const std::string low = "Low apparent activity -- no related trials or orphan designations found in this run";
  const std::string some = "Some activity -- a handful of related trials/designations found; worth periodic monitoring";
  const std::string elevated =
      "Elevated activity -- multiple related trials/designations found across several sponsors; this space is being "
      "actively worked";
  // The level follows the number of trials and designations together: none is low, two is some
  // activity, and four or five is elevated. Sponsors are counted apart from it. The case with five
  // records and no usable sponsor name is therefore still elevated with a sponsor count of 0, and
  // "ACME" and "Acme" count as two because names are compared as written.
  struct Case {
    const char* name;
    std::vector<Json> trials;
    OrphanRecord orphan;
    std::string level;
    size_t sponsors;
  } cases[] = {
      {"nothing", {}, {}, low, 0},
      {"two trials", {trial_by("Acme"), trial_by("Beta Bio")}, {}, some, 2},
      {"three trials and one designation",
       {trial_by("Acme"), trial_by("Beta Bio"), trial_by("Acme")},
       orphan_by({"Gamma"}),
       elevated,
       3},
      {"same sponsor in a trial and a designation", {trial_by("Acme")}, orphan_by({"Acme"}), some, 1},
      {"unknown and N/A sponsors are not counted",
       {trial_by("Unknown sponsor"), trial_by(nullptr), trial_by("")},
       orphan_by({"N/A", ""}),
       elevated,
       0},
      {"sponsor names differ by case", {trial_by("ACME")}, orphan_by({"Acme"}), some, 2},
  };
  for (const auto& c : cases) {
    const ThreatMatrix matrix = build_competitive_threat_matrix(c.trials, c.orphan, ReimbursementRecord{});
    EXPECT_EQ(matrix.threat_level, c.level) << c.name;
    EXPECT_EQ(matrix.distinct_sponsors, c.sponsors) << c.name;
    // Records with no usable sponsor must still be listed: they are left out of the sponsor count,
    // not out of the rows.
    EXPECT_EQ(matrix.trial_rows.size() + matrix.orphan_rows.size(), c.trials.size() + c.orphan.designations.size())
        << c.name;
  }
}

TEST(CompetitiveThreatMatrix, RowDefaultsAndTheCrowdingSignal) {
  // One trial with no keys and one designation with no fields set give the defaults of both row
  // types in one call. An empty reimbursement record reads "Not assessed", which is distinct from
  // the "N/A" an animal profile carries.
  const ThreatMatrix matrix =
      build_competitive_threat_matrix({Json::object()}, orphan_of({Designation{}}), ReimbursementRecord{});
  const ThreatMatrix::TrialRow& trial = matrix.trial_rows.at(0);
  EXPECT_EQ((std::vector<std::string>{trial.title, trial.sponsor, trial.phase, trial.url}),
            (std::vector<std::string>{"(untitled)", "Unknown sponsor", "Not specified", ""}));
  const ThreatMatrix::OrphanRow& orphan = matrix.orphan_rows.at(0);
  EXPECT_EQ((std::vector<std::string>{orphan.generic_name, orphan.sponsor, orphan.designation_status}),
            (std::vector<std::string>{"N/A", "N/A", "N/A"}));
  EXPECT_EQ(matrix.class_crowding_signal, "Not assessed");
  EXPECT_EQ(matrix.class_crowding_note, "");

  const Json human_json = load_profile("human_profile.json");
  const Profile human = read_profile(human_json);
  const ThreatMatrix from_human =
      build_competitive_threat_matrix(human.related_trials.trials, human.orphan_drug, human.cms_reimbursement);
  // The signal and its note are copied through unchanged from the reimbursement data, so the
  // expectation is read from the fixture's own JSON; editing the fixture does not break the
  // comparison.
  EXPECT_EQ(from_human.class_crowding_signal, human_json["cms_reimbursement"]["competitive_landscape"]["signal"]);
  EXPECT_EQ(from_human.class_crowding_note, human_json["cms_reimbursement"]["competitive_landscape"]["note"]);
  // Three trials and three designations; sponsors Radboud, Example Pharma and Eli Lilly (in both lists).
  EXPECT_EQ(from_human.distinct_sponsors, 3u);

  const Profile animal = read_profile(load_profile("animal_profile.json"));
  const ThreatMatrix from_animal =
      build_competitive_threat_matrix(animal.related_trials.trials, animal.orphan_drug, animal.cms_reimbursement);
  EXPECT_TRUE(from_animal.trial_rows.empty());
  EXPECT_TRUE(from_animal.orphan_rows.empty());
  EXPECT_EQ(from_animal.class_crowding_signal, "N/A");
  EXPECT_EQ(from_animal.class_crowding_note, "N/A for animal-health assets.");
}

// ---------------------------------------------------------------- rendered documents

struct BodyParagraph {
  // Taken from the paragraph's w:pStyle value, such as "Heading1" or "Title", and empty when the
  // paragraph names no style.
  std::string style;
  std::string text;
  std::vector<std::pair<std::string, std::string>> bookmarks;  // name, id
  // A handle into ReadBack::xml, not a copy. It can be used only while that document exists, which
  // is why both are kept in the same struct.
  pugi::xml_node node;
};

// A report read back from its file. The paragraphs are the direct children of the body in document
// order, so text inside tables is not among them and has to be queried from xml.
struct ReadBack {
  pugi::xml_document xml;
  std::vector<BodyParagraph> paragraphs;
  std::string header_text;  // every text of the page header

  std::vector<std::string> texts_of_style(const std::string& style) const {
    std::vector<std::string> out;
    for (const auto& p : paragraphs)
      if (p.style == style) out.push_back(p.text);
    return out;
  }
  // Returns the first paragraph whose whole text matches, or null. The pointer refers into the
  // paragraphs vector, so it must not outlive this object or a change to that vector.
  const BodyParagraph* find(const std::string& text) const {
    for (const auto& p : paragraphs)
      if (p.text == text) return &p;
    return nullptr;
  }
  bool contains(const std::string& text) const { return find(text) != nullptr; }
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const auto& p : paragraphs) n += p.text == text;
    return n;
  }
  // The paragraphs after the heading with this text, up to the next heading of level 1.
  std::vector<std::string> section_texts(const std::string& heading) const {
    // Level-2 headings are kept as ordinary entries and empty paragraphs are skipped, so the
    // positions used by the tests count visible paragraphs. Adding a sentence to a section shifts
    // the indexes that follow it.
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& p : paragraphs) {
      if (p.style == "Heading1")
        inside = p.text == heading;
      else if (inside && !p.text.empty())
        out.push_back(p.text);
    }
    return out;
  }
};

ReadBack read_back(const std::string& path) {
  ReadBack result;
  auto xml = ooxml::read_package_part(path, "word/document.xml");
  EXPECT_TRUE(xml.has_value()) << path;
  // The failure is already recorded above. Returning an empty result avoids reading from a missing
  // part, and the caller's own checks then fail on empty lists.
  if (!xml) return result;
  EXPECT_TRUE(result.xml.load_string(xml->c_str()));
  for (pugi::xml_node p : result.xml.child("w:document").child("w:body").children("w:p")) {
    BodyParagraph paragraph;
    paragraph.node = p;
    // pugixml returns empty objects for missing children and attributes, so a paragraph without
    // properties gives an empty style here and needs no check.
    paragraph.style = p.child("w:pPr").child("w:pStyle").attribute("w:val").value();
    for (pugi::xpath_node t : p.select_nodes(".//w:t")) paragraph.text += t.node().text().get();
    for (pugi::xml_node b : p.children("w:bookmarkStart"))
      paragraph.bookmarks.emplace_back(b.attribute("w:name").value(), b.attribute("w:id").value());
    result.paragraphs.push_back(std::move(paragraph));
  }
  pugi::xml_document header;
  // A missing header part becomes an empty string, which does not parse, so header_text stays
  // empty and the header check in the structure test reports it.
  if (header.load_string(ooxml::read_package_part(path, "word/header1.xml").value_or("").c_str()))
    for (pugi::xpath_node t : header.select_nodes("//w:t")) result.header_text += t.node().text().get();
  return result;
}

using Renderer = void (*)(Context&, const Profile&, const std::string&);

// What a report is expected to look like. Keeping the renderer as a plain function pointer lets
// one loop produce and check reports of different kinds.
struct ReportCase {
  const char* name;
  Renderer render;
  std::string title;
  std::vector<std::tuple<std::string, std::string, std::string>> sections;  // heading, bookmark, id
};

std::vector<ReportCase> report_cases() {
  // The disclaimers and news sections occur in each report with the same bookmark and id but a
  // different number, because the reports have a different count of sections before them. The
  // array index follows the order of the reports below: valuation, competitive, derisking.
  const std::tuple<std::string, std::string, std::string> disclaimers_at[] = {
      {"Section 4: Important Disclaimers & Limitations", "sec_disclaimers", "90008"},
      {"Section 2: Important Disclaimers & Limitations", "sec_disclaimers", "90008"},
      {"Section 6: Important Disclaimers & Limitations", "sec_disclaimers", "90008"}};
  const std::tuple<std::string, std::string, std::string> news_at[] = {
      {"Section 5: Recent News (Google News)", "sec_news", "90009"},
      {"Section 3: Recent News (Google News)", "sec_news", "90009"},
      {"Section 7: Recent News (Google News)", "sec_news", "90009"}};
  // Sections are listed in document order, and the structure test compares them as a sequence. The
  // valuation report opens with two headings that carry no number, so its "Section 1" is the third
  // entry. The Sources section is not listed; the test adds it, since its number is worked out
  // from the others.
  return {
      {"valuation",
       generate_asset_valuation_fto_report,
       "Asset Valuation & FTO Report",
       {{"Patents and exclusivity of comparable products", "sec_patents", "91006"},
        {"Valuation inputs", "sec_valuation_inputs", "91030"},
        {"Section 1: Orphan Exclusivity Runway", "sec_runway", "91001"},
        {"Section 2: Clinical-to-Approval Velocity (Class Benchmark)", "sec_velocity", "91002"},
        {"Section 3: Cross-Agency Regulatory Moat", "sec_moat", "91003"},
        disclaimers_at[0],
        news_at[0]}},
      {"competitive",
       generate_competitive_intelligence_report,
       "Competitive Intelligence & Pipeline Disruption Dashboard",
       {{"Section 1: Pre-Approval Competitive Threat Matrix", "sec_threat_matrix", "91004"},
        disclaimers_at[1],
        news_at[1]}},
      {"derisking",
       generate_derisking_report,
       "De-Risking & IND-Enabling Due Diligence Report",
       {{"Section 1: What Applies at Your Stage", "sec_stage", "91020"},
        {"Section 2: Safety Profile", "sec_safety", "91021"},
        {"Section 3: Regulatory Pathway & Oversight by Stage", "sec_pathway", "91022"},
        {"Section 4: Orphan Designations Held by Others", "sec_orphan_holders", "91023"},
        {"Section 5: Specialized Overhead Risk Flag", "sec_overhead", "91005"},
        disclaimers_at[2],
        news_at[2]}},
  };
}

// Renders the six documents, three reports for two species, once for the whole suite and lets the
// tests read them. The folder and the file list are static because gtest creates a new fixture
// object for each test. Tests must treat these files as read-only, since a changed file would
// affect whichever test runs next.
class HubReports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that it is created before the first test and destroyed in
    // TearDownTestSuite, instead of living until static objects are destroyed at program exit.
    dir_ = new testing::TempFolder;
    for (const char* species : {"human", "animal"}) {
      const Profile profile = read_profile(load_profile(std::string(species) + "_profile.json"));
      for (const auto& report : report_cases()) {
        // A new context for each report, so nothing that one renderer leaves in it reaches the
        // next.
        testing::TestContext tc;
        // The name pattern has to stay the same as in path_of(), which the tests use to find these
        // files again.
        std::string path = *dir_ / (std::string(report.name) + "_" + species + ".docx");
        report.render(*tc.ctx, profile, path);
        files_.push_back(path);
      }
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    files_.clear();
  }
  static std::string path_of(const std::string& report, const std::string& species) {
    return *dir_ / (report + "_" + species + ".docx");
  }

  static testing::TempFolder* dir_;
  static std::vector<std::string> files_;
};

testing::TempFolder* HubReports::dir_ = nullptr;
std::vector<std::string> HubReports::files_;

TEST_F(HubReports, EveryReportPassesThePackageCheckAndRenders) {
  // All six paths go into one argument string, so the files are checked in a single run. The paths
  // are joined with plain spaces and no quoting. Files that a test writes later into the same
  // folder are not in files_ and are not part of this check.
  std::string args = "--render";
  for (const auto& file : files_) args += " " + file;
  EXPECT_OOXML_VALID(args);
}

TEST_F(HubReports, TitleNumberedSectionsAndBookmarksWithoutBackLinks) {
  for (const char* species : {"human", "animal"}) {
    for (const auto& report : report_cases()) {
      // With nothing to show for an animal, the competitive report is the short document its own test reads.
      if (report.name == std::string("competitive") && species == std::string("animal")) continue;
      SCOPED_TRACE(std::string(report.name) + " / " + species);
      ReadBack doc = read_back(path_of(report.name, species));
      // The title names the asset; every page's header names it, the report and "Confidential".
      const std::string asset = species == std::string("human") ? "GLP-1 receptor agonist" : "spinosad";
      // Comparing with a one-element list requires exactly one paragraph in the Title style, not
      // merely one that matches.
      EXPECT_EQ(doc.texts_of_style("Title"), std::vector<std::string>{asset + " \u2014 " + report.title});
      EXPECT_NE(doc.header_text.find(asset + " \u00b7 " + report.title + " \u00b7 Confidential"), std::string::npos)
          << doc.header_text;

      std::vector<std::string> expected_headings;
      for (const auto& [heading, bookmark, id] : report.sections) {
        expected_headings.push_back(heading);
        const BodyParagraph* p = doc.find(heading);
        // Fatal, because the next line reads through the pointer; a null here means the heading is
        // missing or worded differently.
        ASSERT_NE(p, nullptr) << heading;
        EXPECT_EQ(p->bookmarks, (std::vector<std::pair<std::string, std::string>>{{bookmark, id}})) << heading;
      }
      // Every document ends with where its findings came from.
      const auto numbered = std::count_if(expected_headings.begin(), expected_headings.end(),
                                          [](const std::string& h) { return h.rfind("Section ", 0) == 0; });
      // Only headings that start with "Section " are counted. The valuation report has seven
      // listed headings but five numbered ones, so its last heading must be "Section 6: Sources".
      expected_headings.push_back("Section " + std::to_string(numbered + 1) + ": Sources");
      // An exact list comparison, so an extra, missing or reordered level-1 heading fails even
      // when each expected heading was found above.
      EXPECT_EQ(doc.texts_of_style("Heading1"), expected_headings);

      // No contents list, so nothing links inside the document and nothing says "Back to".
      EXPECT_TRUE(doc.xml.select_nodes("//w:hyperlink[@w:anchor]").empty());
      for (const auto& p : doc.paragraphs) EXPECT_EQ(p.text.find("Back to"), std::string::npos) << p.text;
      EXPECT_FALSE(doc.contains("Table of Contents"));
      EXPECT_FALSE(doc.contains("Executive Summary"));

      // The first section opens the body on a new page by its heading's own property; the others follow
      // on, each heading kept with what follows; no break paragraph that could leave a page empty.
      bool first = true;
      for (size_t i = 1; i < doc.paragraphs.size(); ++i) {
        if (doc.paragraphs[i].style != "Heading1") continue;
        // The flag is true until the first level-1 heading has been seen, so this demands the page
        // break on that heading and equally forbids it on the later ones.
        EXPECT_EQ(bool(doc.paragraphs[i].node.select_node("w:pPr/w:pageBreakBefore")), first) << doc.paragraphs[i].text;
        EXPECT_TRUE(doc.paragraphs[i].node.select_node("w:pPr/w:keepNext")) << doc.paragraphs[i].text;
        first = false;
      }
      EXPECT_TRUE(doc.xml.select_nodes("//w:br[@w:type='page']").empty());

      // The intake block comes first, right after the title.
      ASSERT_GE(doc.paragraphs.size(), 2u);
      EXPECT_EQ(doc.paragraphs[1].text.rfind("Entity type: ", 0), 0u);
    }
  }
}

TEST_F(HubReports, ValuationSectionsForTheHumanProfile) {
  ReadBack doc = read_back(path_of("valuation", "human"));
  // The introduction and the method note are ordinary paragraphs before and after the table, so
  // front() and back() reach them whatever the number of designations.
  auto runway = doc.section_texts("Section 1: Orphan Exclusivity Runway");
  ASSERT_FALSE(runway.empty());
  EXPECT_EQ(runway.front(),
            "FDA orphan drug marketing exclusivity runs 7 years from the date of FDA approval of the "
            "orphan-designated indication -- not from the designation date, which only grants eligibility. The table "
            "below estimates remaining runway for every matching record found.");
  EXPECT_EQ(runway.back().rfind("Orphan drug marketing exclusivity runs 7 years", 0), 0u);

  // The table the introduction announces: a header row, then one row per designation.
  std::vector<std::vector<std::string>> table;
  for (auto row : doc.xml.select_nodes("//w:tbl[w:tr[1]/w:tc[1]//w:t='Generic / trade name']/w:tr")) {
    table.emplace_back();
    for (auto cell : row.node().select_nodes("w:tc")) {
      std::string text;
      for (auto t : cell.node().select_nodes(".//w:t")) text += t.node().text().get();
      table.back().push_back(text);
    }
  }
  // The verdicts at a glance come first.
  while (!table.empty() && (table.front().empty() || table.front()[0] != "Generic / trade name"))
    table.erase(table.begin());
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"Generic / trade name", "Sponsor", "Status", "Designated", "Approved",
                                                "Runway"}));
  EXPECT_EQ(table[1], (std::vector<std::string>{"exenatide / Bydureon", "Example Pharma Inc.", "Designated/Approved",
                                                "2012-03-09", "2021-06-04",
                                                "~2.2 years remaining (estimate, expires 2028-06-04)"}));
  EXPECT_EQ(table[2][0], "exendin (9-39) / N/A");
  EXPECT_EQ(table[2][5],
            "Not yet approved -- designated but no marketing approval date found, so the 7-year exclusivity clock "
            "(which starts at approval, not designation) hasn't started yet");
  EXPECT_EQ(table[3][5], "Insufficient date data in this record to estimate");

  auto velocity = doc.section_texts("Section 2: Clinical-to-Approval Velocity (Class Benchmark)");
  // Elements 0 and 8 are compared with themselves, so this pins the seven lines between them and
  // the total of nine; the closing note is checked separately below. The figures follow from the
  // dates: 2019-09-20 to 2022-05-13 is 966 days, or 2.6 years, and two gaps between three
  // approvals give 1.3. The at() calls throw if the section is shorter, where plain indexing would
  // read out of range.
  EXPECT_EQ(velocity,
            (std::vector<std::string>{
                velocity.at(0), "Comparable products considered: 5", "Approvals with a usable date: 3",
                "Earliest approval in this set: 2019-09-20", "Latest approval in this set: 2022-05-13",
                "Approval span: 2.6 years", "Average gap between approvals: 1.3 years",
                "Earliest related registry trial (any sponsor) -- years since its start: 6.4", velocity.at(8)}));
  EXPECT_EQ(velocity.at(8).rfind("Across 3 comparable-class approvals found in this run (of 5 candidate", 0), 0u);

  auto moat = doc.section_texts("Section 3: Cross-Agency Regulatory Moat");
  // Index 1 is the flag's label and index 3 its link line, so the fixture must raise exactly one
  // flag for these positions to hold.
  ASSERT_EQ(moat.size(), 4u);
  EXPECT_EQ(moat[1], "Radiopharmaceutical (NRC)");
  EXPECT_EQ(moat[3], "More information: https://www.nrc.gov/materials/miau/med-use.html");

  auto news = doc.section_texts("Section 5: Recent News (Google News)");
  EXPECT_EQ(news.size(), 4u);  // introduction, a link with its source line, a link alone
}

TEST_F(HubReports, VelocityCountsTheSearchTermsTheUserChoseInPlaceOfTheSuggestedProducts) {
  Profile profile = read_profile(load_profile("human_profile.json"));
  // The two terms replace the five suggested products in the count of products considered. The
  // approvals already in the profile are unchanged, so the note must combine 3 approvals with 2
  // candidates.
  profile.intake.search_terms = {"semaglutide", "Ozempic"};
  testing::TestContext tc;
  // A file name of its own, because the folder is shared with the suite's rendered reports and
  // valuation_human.docx must stay as the other tests expect it.
  const std::string path = *dir_ / "valuation_user_terms.docx";
  generate_asset_valuation_fto_report(*tc.ctx, profile, path);
  auto velocity = read_back(path).section_texts("Section 2: Clinical-to-Approval Velocity (Class Benchmark)");
  ASSERT_GE(velocity.size(), 9u);
  EXPECT_EQ(velocity.at(1), "Comparable products considered: 2");
  EXPECT_EQ(velocity.at(8).rfind("Across 3 comparable-class approvals found in this run (of 2 candidate", 0), 0u);
}

TEST_F(HubReports, ValuationSectionsForTheAnimalProfile) {
  ReadBack doc = read_back(path_of("valuation", "animal"));
  auto runway = doc.section_texts("Section 1: Orphan Exclusivity Runway");
  // Exactly three paragraphs: the shortened introduction, the reason nothing was searched, and the
  // method note. An added "none found" sentence would change the count and fail.
  ASSERT_EQ(runway.size(), 3u);
  // Not searched is not "none found", and no table is announced where none follows.
  EXPECT_EQ(runway[0],
            "FDA orphan drug marketing exclusivity runs 7 years from the date of FDA approval of the "
            "orphan-designated indication -- not from the designation date, which only grants eligibility.");
  EXPECT_EQ(runway[1], "Not searched: orphan designations are looked up for human drugs only.");
  EXPECT_EQ(runway[2].rfind("Orphan drug marketing exclusivity runs 7 years", 0), 0u);

  auto velocity = doc.section_texts("Section 2: Clinical-to-Approval Velocity (Class Benchmark)");
  // Introduction and reason only. The figures listed for a human asset, such as the span and the
  // average gap, must be left out and not printed as zero or blank.
  ASSERT_EQ(velocity.size(), 2u);
  EXPECT_EQ(velocity[1],
            "Not searched: comparable-product approvals come from Drugs@FDA, which is looked up for human drugs only.");

  auto moat = doc.section_texts("Section 3: Cross-Agency Regulatory Moat");
  ASSERT_EQ(moat.size(), 2u);
  EXPECT_EQ(moat[1].rfind("No cross-agency flags were raised from this asset's description", 0), 0u);

  EXPECT_TRUE(doc.contains(
      "No recent news results found for this search (or the news feed wasn't reachable when this report was "
      "generated)."));
}

TEST_F(HubReports, ThreatMatrixForBothProfiles) {
  ReadBack human = read_back(path_of("competitive", "human"));
  auto matrix = human.section_texts("Section 1: Pre-Approval Competitive Threat Matrix");
  ASSERT_GE(matrix.size(), 6u);
  // The fixture has three trials and three designations, six records in all, which puts it in the
  // elevated level that the matrix tests above establish with hand-made records.
  EXPECT_EQ(matrix[0],
            "Overall activity signal: Elevated activity -- multiple related trials/designations found across several "
            "sponsors; this space is being actively worked");
  // Each figure is followed by a line saying what it counts, so figures and explanations alternate
  // here and the order of these indexes is part of the check.
  EXPECT_EQ(matrix[1].rfind("Counts 3 related trials listed from the registry", 0), 0u);
  EXPECT_EQ(matrix[2], "Distinct sponsors identified (trials + orphan designations): 3");
  EXPECT_EQ(matrix[3].rfind("Class crowding signal (from CMS/competitive-landscape section): Crowded class", 0), 0u);
  EXPECT_EQ(matrix[4].rfind("Counts the approved comparable products found in Drugs@FDA", 0), 0u);
  EXPECT_EQ(matrix[5].rfind("Based on 5 AI-suggested comparable product(s)", 0), 0u);
  EXPECT_TRUE(human.contains("exendin (9-39): ELI LILLY AND CO -- Designated"));
  // Compared as a full list in order, so a new level-2 heading anywhere in this report, not only
  // in the first section, has to be added here.
  EXPECT_EQ(human.texts_of_style("Heading2"),
            (std::vector<std::string>{"Verdict at a glance", "Approved comparators (Drugs@FDA)",
                                      "Active/related clinical trials", "Orphan drug designations in this class"}));

  // No registry, orphan or Drugs@FDA lookups for an animal: a short document, not pages of "Not searched".
  ReadBack animal = read_back(path_of("competitive", "animal"));
  auto empty = animal.section_texts("Section 1: Pre-Approval Competitive Threat Matrix");
  // One paragraph in place of the whole section. This short form is why the structure test skips
  // the competitive report for an animal.
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].rfind("Nothing to show for spinosad in this report", 0), 0u);
}

TEST_F(HubReports, OverheadFlagForBothProfiles) {
  // The same flag appears in the valuation report as a regulatory moat and here as a cost risk.
  // The label is the same in both, and the introduction is what differs, so the introduction is
  // checked here.
  auto human = read_back(path_of("derisking", "human")).section_texts("Section 5: Specialized Overhead Risk Flag");
  ASSERT_EQ(human.size(), 4u);
  EXPECT_EQ(human[0].rfind("Same underlying keyword-triggered flags used elsewhere in this suite's reports, read here "
                           "through a diligence lens",
                           0),
            0u);
  EXPECT_EQ(human[1], "Radiopharmaceutical (NRC)");
  auto animal = read_back(path_of("derisking", "animal")).section_texts("Section 5: Specialized Overhead Risk Flag");
  ASSERT_EQ(animal.size(), 2u);
  EXPECT_EQ(animal[1].rfind("No cross-agency overhead flags were raised from this asset's description", 0), 0u);
}

TEST(HubReportsRobustness, ProfileOfTheWrongShapeStillGivesADocument) {
  testing::TempFolder dir;
  // Each part has a type the reader does not expect: text where a list belongs, an object where a
  // list belongs, or a list holding numbers and nulls. The intake stays well formed, so the
  // reports still have a molecule to name in the title.
  Json broken = {{"intake", {{"entity_type", "biologic_gene_cell_therapy"}, {"molecule", "x"}}},
                 {"class_expansion", {{"candidate_products", "not a list"}}},
                 {"openfda", {{"approvals", {{"original_approval_date", 1}}}}},
                 {"orphan_drug", {{"designations", Json::array({1, "text", nullptr})}}},
                 {"cms_reimbursement", {{"competitive_landscape", "text"}}},
                 {"special_modality_flags", {{"label", "not a list"}}},
                 {"related_trials", Json::array({nullptr, 3})},
                 {"news", nullptr}};
  for (const auto& report : report_cases()) {
    testing::TestContext tc;
    std::string path = dir / (std::string(report.name) + ".docx");
    // read_profile is called inside the macro, so reading the malformed data and rendering the
    // result are both covered. The assertion is fatal because a report that threw may have left no
    // file to read back.
    ASSERT_NO_THROW(report.render(*tc.ctx, read_profile(broken), path)) << report.name;
    ReadBack doc = read_back(path);
    // The report's own sections, then the Sources section.
    EXPECT_EQ(doc.texts_of_style("Heading1").size(), report.sections.size() + 1) << report.name;
  }
}

}  // namespace
}  // namespace torvane
