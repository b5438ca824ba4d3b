// What every report says about a source that was not searched, or whose lookup failed, and the
// charts that picture the adverse-event lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>

#include "documents/charts.h"
#include "documents/renderers.h"
#include "docx_read_back.h"
#include "evidence/animal.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

using Renderer = void (*)(Context&, const Profile&, const std::string&);

// This constant fills the profile's window label and is also the expected text in scope_cases, so
// both sides of the comparison change together.
const std::string HUMAN_WINDOW = "2025-03-31 to 2026-03-31 (last 1y)";
// An animal run has a label but no dates: animal_profile sets both ends of the window to nullopt,
// and the reports still print this text.
const std::string ANIMAL_WINDOW = "All available (no date filter)";

// The species becomes part of the fixture's file name, "human" giving hub/human_profile.json, so
// only a species with such a file can be passed.
Profile hub_profile(const std::string& species) { return testing::profile_fixture("hub/" + species + "_profile.json"); }

// The profiles the run flow hands over: with the run's window and the trial-lookup record.
Profile human_profile() {
  Profile profile = hub_profile("human");
  // Searched, with no failed query, is the state in which the count of trials is a finding. The
  // other profiles below each break one half of it.
  profile.related_trials.searched = true;
  profile.related_trials.failed_queries.clear();
  // This total is the second figure in the pre-screen line "Related clinical trials
  // (cross-reference): 3 of 1,240"; the report adds the thousands separator.
  profile.related_trials.registry_totals = {{RelatedTrials::PhraseTotal{"semaglutide", 1240}}};
  profile.reporting_window = ReportingWindow{"2025-03-31", "2026-03-31", HUMAN_WINDOW};
  return profile;
}

Profile animal_profile() {
  Profile profile = hub_profile("animal");
  // Not searched, and nothing failed. The --no-related-trials profile has the same two values on a
  // human run, yet the cases expect another reason there, so the wording cannot depend on these
  // fields alone.
  profile.related_trials.searched = false;
  profile.related_trials.failed_queries.clear();
  profile.reporting_window = ReportingWindow{std::nullopt, std::nullopt, ANIMAL_WINDOW};
  return profile;
}

// The trials are emptied along with the flag, because a run that did not search has none to show.
// The registry total from human_profile stays set, so the report has to say "Not searched" even
// with a total at hand.
Profile no_related_trials_profile() {
  Profile profile = human_profile();
  profile.related_trials.trials.clear();
  profile.related_trials.searched = false;
  return profile;
}

// Both lists are empty because their lookups failed, while the searched flag stays true from
// human_profile. The reports must read this as "Not known" and not as a count of zero, which is
// what the empty lists would suggest on their own.
Profile lookups_failed_profile() {
  Profile profile = human_profile();
  profile.orphan_drug.designations.clear();
  profile.orphan_drug.failed_queries = {{"v1/query"}};
  profile.related_trials.trials.clear();
  // One failed phrase is enough for the reports to call the trial lookup failed. The inner quotes
  // belong to the phrase.
  profile.related_trials.failed_queries = {"\"GLP-1 receptor agonist\""};
  return profile;
}

using Rendered = testing::DocxReadBack;

// Writes the document with a context of its own, so no render sees state left by another, then
// reads it back. The file stays on disk because callers still need r.path for package checks; they
// remove it when done.
Rendered render(Renderer renderer, const Profile& profile, const std::string& name) {
  testing::TestContext tc;
  const std::string path = testing::program_temp_folder() / (name + ".docx");
  renderer(*tc.ctx, profile, path);
  return testing::read_docx(path);
}

// Table cells count: several statements sit in a table.
bool has(const Rendered& r, const std::string& text) {
  // The whole paragraph must be equal, so a statement with one word more or less does not count.
  // Use mentions for a piece of text.
  return std::find(r.every_paragraph.begin(), r.every_paragraph.end(), text) != r.every_paragraph.end();
}

// Matches anywhere inside a paragraph, which makes it the stricter choice for text that must be
// absent: a forbidden phrase is caught even within a longer sentence.
bool mentions(const Rendered& r, const std::string& piece) {
  return std::any_of(r.every_paragraph.begin(), r.every_paragraph.end(),
                     [&](const std::string& p) { return p.find(piece) != std::string::npos; });
}

// ---------------------------------------------------------------- not searched, failed, window

struct ScopeCase {
  // Shown in failure messages and also turned into the file name, so names must stay different
  // after their punctuation is replaced.
  const char* name;
  // A function and not a finished profile, so each case builds its own copy when it runs and
  // cannot be changed by another case.
  Profile (*profile)();
  Renderer renderer;
  // Empty means that the report prints no intake block, and the window check is skipped.
  std::string window;
  std::vector<std::string> says;        // whole paragraphs
  std::vector<std::string> never_says;  // pieces of any paragraph
};

// This constant and the two after it are the wordings for a search that ran and found nothing.
// Where a source was skipped or did not answer, they would turn a gap into a finding, so those
// cases list them under never_says.
const char* const NONE_FOUND_TRIALS = "No related trials found for this molecule.";
// It has no full stop because it is looked for as a piece of a paragraph, whatever follows it.
const char* const NONE_FOUND_ORPHAN_RUNWAY = "No orphan drug designation record was found for this molecule";
const char* const NONE_FOUND_MATRIX = "None found in this run.";
// A verdict that needs both sources to have answered: with trials not searched or a lookup failed,
// the signal must read "Not assessed" instead.
const char* const LOW_ACTIVITY = "Low apparent activity";

// Groups the cases by state: a full human run, an animal run, trials switched off, and failed
// lookups. Each group goes through the renderers whose wording depends on that state. A new state
// or renderer needs both lists, since says proves the right statement is there and never_says that
// the misleading one is not.
std::vector<ScopeCase> scope_cases() {
  return {
      {"human pre-screen",
       human_profile,
       generate_report,
       HUMAN_WINDOW,
       {"Related clinical trials (cross-reference): 3 of 1,240",
        "Orphan drug designations found (MyChem.info mirror): 3"},
       {"Not searched", "lookup failed"}},
      {"human valuation: the runway is a real table",
       human_profile,
       generate_asset_valuation_fto_report,
       HUMAN_WINDOW,
       {"FDA orphan drug marketing exclusivity runs 7 years from the date of FDA approval of the orphan-designated "
        "indication -- not from the designation date, which only grants eligibility. The table below estimates "
        "remaining runway for every matching record found.",
        "Generic / trade name", "Sponsor", "Status", "Designated", "Approved", "Runway"},
       {"Not searched", NONE_FOUND_ORPHAN_RUNWAY}},
      {"human competitive intelligence",
       human_profile,
       generate_competitive_intelligence_report,
       HUMAN_WINDOW,
       {"Overall activity signal: Elevated activity -- multiple related trials/designations found across several "
        "sponsors; this space is being actively worked"},
       // The scorecard's exclusivity row is Not assessed until patent data exists; the signal is assessed.
       {"Overall activity signal: Not assessed", NONE_FOUND_MATRIX}},
      {"human de-risking", human_profile, generate_derisking_report, HUMAN_WINDOW, {}, {"Not searched"}},

      {"animal pre-screen",
       animal_profile,
       generate_report,
       ANIMAL_WINDOW,
       {"Related clinical trials (cross-reference): Not searched",
        "Not applicable -- ClinicalTrials.gov is a human-subjects trial registry and doesn't apply to an "
        "animal-health asset."},
       {"Related clinical trials (cross-reference): 0"}},
      {"animal valuation",
       animal_profile,
       generate_asset_valuation_fto_report,
       ANIMAL_WINDOW,
       {"Not searched: orphan designations are looked up for human drugs only.",
        "Not searched: comparable-product approvals come from Drugs@FDA, which is looked up for human drugs only."},
       {NONE_FOUND_ORPHAN_RUNWAY, "The table below", "Only 0 comparable-class approval(s)"}},
      {"animal competitive intelligence: nothing to show",
       animal_profile,
       generate_competitive_intelligence_report,
       "",
       {},
       {"Not searched", LOW_ACTIVITY, NONE_FOUND_MATRIX}},
      {"animal de-risking", animal_profile, generate_derisking_report, ANIMAL_WINDOW, {}, {}},

      {"--no-related-trials pre-screen",
       no_related_trials_profile,
       generate_report,
       HUMAN_WINDOW,
       {"Related clinical trials (cross-reference): Not searched",
        "Not searched: the ClinicalTrials.gov cross-reference was switched off for this run (--no-related-trials)."},
       {NONE_FOUND_TRIALS}},
      {"--no-related-trials competitive intelligence",
       no_related_trials_profile,
       generate_competitive_intelligence_report,
       HUMAN_WINDOW,
       {"Overall activity signal: Not assessed -- the ClinicalTrials.gov cross-reference was switched off for this "
        "run (--no-related-trials).",
        "Not searched: the ClinicalTrials.gov cross-reference was switched off for this run (--no-related-trials)."},
       {LOW_ACTIVITY, "Some activity", NONE_FOUND_MATRIX}},

      {"lookups failed pre-screen",
       lookups_failed_profile,
       generate_report,
       HUMAN_WINDOW,
       {"Orphan drug designations found (MyChem.info mirror): Not known: MyChem.info did not answer",
        "Related clinical trials (cross-reference): Not known: ClinicalTrials.gov did not answer",
        "The ClinicalTrials.gov lookup failed in this run, so whether related trials exist is unknown."},
       {NONE_FOUND_TRIALS}},
      {"lookups failed valuation",
       lookups_failed_profile,
       generate_asset_valuation_fto_report,
       HUMAN_WINDOW,
       {"The MyChem.info orphan-drug lookup failed in this run, so whether an orphan designation exists is unknown."},
       {NONE_FOUND_ORPHAN_RUNWAY, "The table below"}},
      {"lookups failed competitive intelligence",
       lookups_failed_profile,
       generate_competitive_intelligence_report,
       HUMAN_WINDOW,
       {"Overall activity signal: Not assessed -- the MyChem.info orphan-drug lookup failed in this run, so whether "
        "an orphan designation exists is unknown; the ClinicalTrials.gov lookup failed in this run, so whether "
        "related trials exist is unknown.",
        "Distinct sponsors identified (trials + orphan designations): Not known: the lookup failed",
        "The ClinicalTrials.gov lookup failed in this run, so whether related trials exist is unknown.",
        "The MyChem.info orphan-drug lookup failed in this run, so whether an orphan designation exists is unknown."},
       // Beside a signal not assessed, no word on how the two signals relate.
       {LOW_ACTIVITY, NONE_FOUND_MATRIX, "The two signals count different things"}},
  };
}

// Renders every case first and validates all the documents in a single call at the end, so the
// files have to stay on disk until the loop is over.
TEST(ReportScope, EveryReportSaysWhatTheRunDidNotSearchOrCouldNotLookUp) {
  std::vector<std::string> paths;
  for (const auto& c : scope_cases()) {
    std::string file = c.name;
    // Every character that is not a letter or digit becomes an underscore: "human pre-screen"
    // gives "human_pre_screen". The cast is needed because isalnum is undefined for negative char
    // values.
    std::replace_if(
        file.begin(), file.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    Rendered r = render(c.renderer, c.profile(), file);
    paths.push_back(r.path);
    // A report with nothing to show has no intake block (an empty window).
    if (!c.window.empty()) {
      EXPECT_TRUE(has(r, "Reporting window (adverse events/recalls only): " + c.window)) << c.name;
    }
    for (const auto& text : c.says) EXPECT_TRUE(has(r, text)) << c.name << ": " << text;
    for (const auto& text : c.never_says) EXPECT_FALSE(mentions(r, text)) << c.name << ": " << text;
  }
  // The paths travel in one argument string separated by spaces, which the replacement above keeps
  // out of the file names.
  std::string args = "--render";
  for (const auto& path : paths) args += " " + path;
  EXPECT_OOXML_VALID(args);
  // Only now can the files go, as the validation reads them from disk.
  for (const auto& path : paths) fs::remove(path);
}

TEST(ReportScope, RunwayCellIsBoldInTheAccentColour) {
  Rendered r = render(generate_asset_valuation_fto_report, human_profile(), "runway_cell");
  pugi::xml_document xml;
  // A part that cannot be read becomes an empty text, so the row count below fails the test
  // cleanly instead of dereferencing an empty optional.
  xml.load_string(ooxml::read_package_part(r.path, "word/document.xml").value_or("").c_str());
  // The parentheses make last() count over all tables of the document; without them it would pick
  // the last table within each parent.
  auto rows = xml.select_nodes("(//w:tbl)[last()]/w:tr");  // after the verdicts at a glance
  // An ASSERT, because the next line indexes into the rows and must not run on a shorter set.
  ASSERT_EQ(rows.size(), 4u);                              // the header and three designations
  // rows counts from 0, so rows[1] is the first designation under the header. XPath counts from 1,
  // so w:tc[6] is the sixth cell, matching "Runway" as the sixth heading in scope_cases.
  pugi::xml_node runway = rows[1].node().select_node("w:tc[6]//w:r").node();
  // pugixml returns null nodes for missing children and lets them be queried, so an absent run or
  // property fails these expectations without a crash.
  EXPECT_TRUE(runway.child("w:rPr").child("w:b"));
  EXPECT_STREQ(runway.child("w:rPr").child("w:color").attribute("w:val").value(), "1155CC");
  fs::remove(r.path);
}

// ---------------------------------------------------------------- charts

struct ChartData {
  // What a chart part shows, reduced to text. Entry i of categories and entry i of values describe
  // the same bar.
  std::string title;
  std::string direction;
  std::vector<std::string> categories;
  // Kept as the text stored in the part, so "21004" is compared without number parsing or a
  // thousands separator.
  std::vector<std::string> values;
};

// Reads the cached labels and numbers, which are stored in the chart part itself beside the
// formula references. Missing nodes give empty text or empty lists, so a malformed part shows up
// as a mismatch in the caller.
ChartData read_chart(const std::string& part) {
  pugi::xml_document xml;
  xml.load_string(part.c_str());
  ChartData data;
  data.title = testing::docx_text_of(xml.select_node("/c:chartSpace/c:chart/c:title").node());
  for (auto t : xml.select_nodes("/c:chartSpace/c:chart/c:title//a:t")) data.title = t.node().text().get();
  // In DrawingML "bar" means horizontal bars and "col" upright columns.
  data.direction = xml.select_node("//c:barDir/@val").attribute().value();
  for (auto v : xml.select_nodes("//c:strCache/c:pt/c:v")) data.categories.push_back(v.node().text().get());
  for (auto v : xml.select_nodes("//c:numCache/c:pt/c:v")) data.values.push_back(v.node().text().get());
  return data;
}

using Strings = std::vector<std::string>;

// Each chart pictures its list as the bullets show it: the same entries in the same order.
TEST(ReportCharts, CachedValuesAndCategoriesAreTheListsTheyPicture) {
  // The expected charts are in document order, and their bars in list order, not sorted by count:
  // tirzepatide with 9120 comes before liraglutide with 12011.
  struct Case {
    const char* name;
    Profile profile;
    std::vector<ChartData> charts;
  } cases[] = {
      {"human: top reactions, then reports per product without the zero-report one",
       human_profile(),
       {{"FAERS: reports per searched product",
         "bar",
         {"semaglutide", "tirzepatide", "liraglutide", "exenatide", "dulaglutide"},
         {"21004", "9120", "12011", "4020", "2058"}},
        {"FAERS: most frequently reported reactions", "bar", {"NAUSEA", "VOMITING"}, {"9120", "5011"}}}},
      {"animal: reactions, species, serious vs. non-serious",
       animal_profile(),
       {{"FDA-CVM: most frequently reported reactions", "bar", {"Vomiting", "Lethargy"}, {"10233", "2470"}},
        {"FDA-CVM: animal species affected", "bar", {"Dog", "Cat"}, {"29011", "2391"}},
        {"FDA-CVM: serious vs. non-serious reports", "col", {"Non-serious", "Serious"}, {"27000", "4402"}}}},
  };
  for (const auto& c : cases) {
    // Only the first letter of the case name goes into the file name, giving charts_h and
    // charts_a. A further case needs a different first letter only if its file must exist beside
    // these.
    Rendered r = render(generate_report, c.profile, std::string("charts_") + c.name[0]);
    // Must hold before the loop, which uses one index for both the expected and the rendered
    // charts.
    ASSERT_EQ(r.charts.size(), c.charts.size()) << c.name;
    for (size_t i = 0; i < c.charts.size(); ++i) {
      ChartData got = read_chart(r.charts[i]);
      EXPECT_EQ(got.title, c.charts[i].title) << c.name;
      EXPECT_EQ(got.direction, c.charts[i].direction) << c.name << ": " << got.title;
      EXPECT_EQ(got.categories, c.charts[i].categories) << c.name << ": " << got.title;
      EXPECT_EQ(got.values, c.charts[i].values) << c.name << ": " << got.title;
      // The descriptions pair with the charts by position, so this guards the index used on the
      // next line.
      ASSERT_LT(i, r.drawing_descriptions.size());
      // The description has to carry the chart's title, so that a reader who cannot see the
      // picture knows which list it shows.
      EXPECT_NE(r.drawing_descriptions[i].find(c.charts[i].title), std::string::npos) << r.drawing_descriptions[i];
    }
    fs::remove(r.path);
  }
}

// openFDA's seriousness count in each form its term can take, asked and read by the animal
// evidence, then shown by the report's list and chart under the same two names.
TEST(ReportCharts, SeriousnessTermsInEveryFormReadSeriousOrNonSerious) {
  struct Case {
    const char* name;
    const char* results;
  } cases[] = {
      {"boolean texts", R"([{"term": "false", "count": 171204}, {"term": "true", "count": 39317}])"},
      {"booleans", R"([{"term": false, "count": 171204}, {"term": true, "count": 39317}])"},
      {"numbers", R"([{"term": 0, "count": 171204}, {"term": 1, "count": 39317}])"},
      {"number texts", R"([{"term": "0", "count": 171204}, {"term": "1", "count": 39317}])"},
      {"capitalised texts", R"([{"term": "False", "count": 171204}, {"term": " TRUE ", "count": 39317}])"},
  };
  // Each form of the term runs the whole way from HTTP answer to finished chart, and every one
  // must end in the same two names and counts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackServer server;
    const std::string answer = std::string(R"({"meta": {}, "results": )") + c.results + "}";
    // The answer is captured by value: it is declared after the server and so destroyed before it,
    // and a reference held by the handler would dangle in between.
    server.on("/animalandveterinary/event.json", [answer](const testing::RecordedRequest& request) {
      // Only the seriousness count is given data. Every other query to this endpoint gets a 404
      // with the "no matches found" body, so nothing else can supply the figures checked below.
      if (request.param("count") == "serious_ae") return testing::CannedResponse{200, answer};
      return testing::CannedResponse{404, testing::fixture("openfda/error_404_no_matches_found.json")};
    });
    // The context is given the loopback server's base address, so the evidence code asks that
    // server.
    testing::TestContext tc(server.base());
    const AnimalRecord evidence = enrich_animal_veterinary_profile(*tc.ctx, {"spinosad"}, std::nullopt, std::nullopt);
    // The evidence layer's answer, in the profile as a run's is.
    Profile profile = animal_profile();
    // Only the breakdown is taken over. The other lists stay those of the fixture, so the report
    // still has its reaction and species charts.
    profile.animal_veterinary->adverse_events.serious_breakdown = evidence.adverse_events.serious_breakdown;

    Rendered r = render(generate_report, profile, "seriousness");
    // The chart carries the figures; a list of the same numbers beside it would say them twice.
    EXPECT_FALSE(mentions(r, "Serious: 39,317"));
    // The raw terms must not reach the reader in any spelling, the capitalised one included.
    EXPECT_FALSE(mentions(r, ": true") || mentions(r, ": false") || mentions(r, "TRUE")) << c.name;
    // back() relies on the seriousness chart being the last in an animal report, as it is in the
    // animal case of the test above.
    ChartData chart = read_chart(r.charts.back());
    EXPECT_EQ(chart.title, "FDA-CVM: serious vs. non-serious reports");
    EXPECT_EQ(chart.categories, (Strings{"Non-serious", "Serious"}));
    // The count for false belongs to "Non-serious" and the one for true to "Serious"; swapped
    // names would pass the category check and fail here.
    EXPECT_EQ(chart.values, (Strings{"171204", "39317"}));
    fs::remove(r.path);
  }
}

// Covers both sides of the limit below which no chart is drawn: lists with one usable entry and
// lists with none.
TEST(ReportCharts, NoChartForAnEmptyOrOneEntryList) {
  Profile one_each = human_profile();
  AdverseEvents& events = one_each.openfda->adverse_events;
  events.top_reactions = {TermCount{"NAUSEA", 9120}};
  // Two products, but one of them without reports: one bar is no chart.
  events.per_term_totals = {TermTotal{"semaglutide", 21004}, TermTotal{"Ozempic", 0}};
  Profile none = animal_profile();
  AdverseEvents& animal_events = none.animal_veterinary->adverse_events;
  animal_events.top_reactions.clear();
  // An empty list is assigned, so the breakdown is set but has no entries.
  animal_events.species_breakdown = std::vector<TermCount>{};
  animal_events.serious_breakdown.clear();
  // Both profiles use the same file name, which works because each file is removed before the next
  // render.
  for (const auto& [name, profile] : {std::pair{"one entry each", one_each}, std::pair{"empty lists", none}}) {
    Rendered r = render(generate_report, profile, "no_chart");
    EXPECT_TRUE(r.charts.empty()) << name;
    fs::remove(r.path);
  }
}

// The text alternative lists each bar with its figure, so the two orientations, the digit grouping
// and a zero are all pinned here.
TEST(ReportCharts, AltTextNamesTheChartAndEveryBar) {
  ReportChart chart{
      "FAERS: most frequently reported reactions", {{"NAUSEA", 9120}, {"VOMITING", 5011}}, true, "", "Reports"};
  EXPECT_EQ(chart_alt_text(chart),
            "Horizontal bar chart: FAERS: most frequently reported reactions. NAUSEA: 9,120; VOMITING: 5,011.");
  // Only the opening words depend on this flag: "Horizontal bar chart" becomes "Column chart"
  // while the title stays.
  chart.horizontal = false;
  // 1234567 needs two separators and becomes 1,234,567. A bar of zero that is in the chart is
  // still named, as "Non-serious: 0".
  chart.bars = {{"Serious", 1234567}, {"Non-serious", 0}};
  EXPECT_EQ(chart_alt_text(chart),
            "Column chart: FAERS: most frequently reported reactions. Serious: 1,234,567; Non-serious: 0.");
}

}  // namespace
}  // namespace torvane
