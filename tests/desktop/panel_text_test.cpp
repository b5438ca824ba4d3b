/*
 * Checks the text the window shows for a run's summary record, its synthesis snippet and its news
 * items. Two tests take the summary line out of a recorded run, parse it and compare the synopsis
 * fields with literal values. The smaller records in the parameterized suite go through the same
 * `build_synopsis` call, but `look` first flattens the result into one string, so a case is just a
 * name, a JSON text and the expected line. The remaining tests call the snippet and link helpers
 * directly. No test depends on another, and none needs a window.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "desktop/panel_text.h"
#include "loopback_server.h"

namespace mirevo {
namespace {

using namespace torvane;

using Rows = std::vector<std::pair<std::string, std::optional<long long>>>;

// The summary line that ends a recorded demo run.
Json recorded_summary(const std::string& name) {
  std::istringstream in(torvane::testing::fixture("desktop/" + name));
  // The prefix is matched only at the start of a line, so a log line that mentions it further
  // along is passed over. The first match wins, and what follows the prefix on that line is the
  // whole JSON text.
  const std::string prefix = "REGULATORY_SUMMARY_JSON:";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return *parse_json(line.substr(prefix.size()));
  }
  // GoogleTest reports the exception as a failure of the calling test, with the fixture's name in
  // the message.
  throw std::runtime_error("no summary line in " + name);
}

TEST(Synopsis, HumanDemoRun) {
  Synopsis s = build_synopsis(recorded_summary("run_output_human.txt"));
  EXPECT_EQ(s.molecule, "GLP-1 receptor agonist");
  EXPECT_EQ(s.identity_line, "Peptide \u00b7 Human \u00b7 Clinical");
  EXPECT_FALSE(s.has_warning());
  // The comparison covers order as well as values. A count of zero still gets its row, as
  // "Modality flags" shows.
  EXPECT_EQ(s.chart_rows, (Rows{{"Approvals", 2},
                                {"FAERS reports", 41237},
                                {"Orphan designations", 1},
                                {"Modality flags", 0},
                                {"Related trials", 3}}));
  EXPECT_EQ(s.oversight_lines,
            (std::vector<std::string>{
                "IACUC: Typically already addressed for past work; continued/ongoing oversight still applies",
                "IRB: Typically required now", "OHRP: Typically required now"}));
  EXPECT_EQ(s.synthesis_snippet,
            "The input describes a mechanism class (GLP-1 receptor agonists) rather than one product, and the search "
            "found an established, heavily marketed class: two Drugs@FDA applications for semaglutide, tens of "
            "thousands of FAERS reports across the class, and current labels carrying a boxed warning for thyroid "
            "C-cell tumors.");
}

TEST(Synopsis, AnimalDemoRun) {
  Synopsis s = build_synopsis(recorded_summary("run_output_animal.txt"));
  EXPECT_EQ(s.identity_line, "Small molecule \u00b7 Animal / Veterinary \u00b7 Approval & Manufacturing");
  EXPECT_EQ(s.chart_rows, (Rows{{"FDA-CVM AEs", 210521}, {"Modality flags", 0}, {"Related trials", 0}}));
  // The warning is one line: the type entered, the type suggested, then the reason after " -- ".
  // The reason stays empty when the record gives none, as in the BothMismatchesOneBox case.
  EXPECT_EQ(s.entity_type_warning,
            "Entity type: entered as \"Small molecule\", AI suggests \"Natural product\" -- Spinosad is a mixture of "
            "spinosyns A and D made by fermentation of Saccharopolyspora spinosa.");
  EXPECT_FALSE(s.indication_warning);
  EXPECT_EQ(s.oversight_lines.front(),
            "IACUC: Typically already addressed for past work; continued/ongoing oversight still applies");
  EXPECT_EQ(s.synthesis_snippet,
            "Spinosad is an established veterinary active ingredient with a large FDA-CVM adverse event history, "
            "dominated by reports in dogs and cats.");
}

struct SynopsisCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  std::string name;
  std::string summary;
  std::string expected;  // what the case looks at, rendered by `look`
};

// The parts of a synopsis the edge cases are about, in one comparable text.
std::string look(const Synopsis& s) {
  // Every label is written even when its part is empty, so a part that should be absent is checked
  // as well. An empty synopsis reads "warn: chart: oversight: snippet:none".
  std::string text = "warn:";
  if (s.entity_type_warning) text += "[" + *s.entity_type_warning + "]";
  if (s.indication_warning) text += "[" + *s.indication_warning + "]";
  text += " chart:";
  // A count that is not known prints as "?", which keeps it apart from a real 0: a null approvals
  // count gives "Approvals=?;", a zero one "Approvals=0;".
  for (const auto& [label, value] : s.chart_rows) text += label + "=" + (value ? std::to_string(*value) : "?") + ";";
  text += " oversight:";
  for (const auto& line : s.oversight_lines) text += "[" + line + "]";
  text += " snippet:" + s.synthesis_snippet.value_or("none");
  return text;
}

class SynopsisEdges : public ::testing::TestWithParam<SynopsisCase> {};

TEST_P(SynopsisEdges, Shows) {
  auto summary = parse_json(GetParam().summary);
  // Stops the case here if its JSON does not parse, because the next line dereferences the result.
  ASSERT_TRUE(summary);
  EXPECT_EQ(look(build_synopsis(*summary)), GetParam().expected);
}

// The counts show three rules: null stays unknown, a negative or non-numeric value becomes 0, and
// 2.7 is cut to 2. Recalls and labels get no row. An oversight name ends at a space followed by a
// parenthesis, so "FDA(CDER)" stays whole; a plain string in that list is skipped, while a missing
// body leaves an empty name. The J in the raw strings is needed because some records contain a
// parenthesis followed by a quote, which would end an untagged one. Escapes such as \n reach the
// JSON parser unchanged.
INSTANTIATE_TEST_SUITE_P(
    Summaries, SynopsisEdges,
    ::testing::Values(
        SynopsisCase{
            "BothMismatchesOneBox",
            R"J({"entity_type_mismatch": {"selected": "Peptide", "suggested": "Small molecule"},
                         "indication_mismatch": {"note": "not shown"}})J",
            "warn:[Entity type: entered as \"Peptide\", AI suggests \"Small molecule\" -- ][Comparable products "
            "found may not match the indication you described -- see the intake section of the full "
            "report.] chart: oversight: snippet:none"},
        SynopsisCase{"NullMismatchesNoBox", R"J({"entity_type_mismatch": null, "indication_mismatch": null})J",
                     "warn: chart: oversight: snippet:none"},
        SynopsisCase{"OnlyUnchartedCounts", R"J({"counts": {"recalls_found": 4, "labels_found": 2}})J",
                     "warn: chart: oversight: snippet:none"},
        SynopsisCase{"ChartFollowsTheRecordsKeyOrder",
                     R"J({"counts": {"related_trials_found": 5, "recalls_found": 1, "approvals_found": 2}})J",
                     "warn: chart:Related trials=5;Approvals=2; oversight: snippet:none"},
        SynopsisCase{
            "BadCountsReadAsZero",
            R"J({"counts": {"approvals_found": -4, "faers_total_reports": "many", "related_trials_found": 2.7}})J",
            "warn: chart:Approvals=0;FAERS reports=0;Related trials=2; oversight: snippet:none"},
        SynopsisCase{
            "ANullCountIsNotKnown",
            R"J({"counts": {"approvals_found": null, "faers_total_reports": 0, "related_trials_found": null}})J",
            "warn: chart:Approvals=?;FAERS reports=0;Related trials=?; oversight: snippet:none"},
        SynopsisCase{
            "OversightNameBeforeTheParenthesis",
            R"J({"oversight_status": [{"body": "IRB (Institutional Review Board)", "status": "Typically required now"},
                                              {"body": "FDA(CDER)", "status": "Later"}, "not a record",
                                              {"status": "No body"}]})J",
            "warn: chart: oversight:[IRB: Typically required now][FDA(CDER): Later][: No body] snippet:none"},
        SynopsisCase{"SynthesisNotAvailable", R"J({"synthesis_available": false, "synthesis_text": "Some text."})J",
                     "warn: chart: oversight: snippet:none"},
        SynopsisCase{"SynthesisAvailableButBlank", R"J({"synthesis_available": true, "synthesis_text": "  "})J",
                     "warn: chart: oversight: snippet:none"},
        SynopsisCase{"SynthesisAsTextIsNotTrue", R"J({"synthesis_available": "true", "synthesis_text": "Some text."})J",
                     "warn: chart: oversight: snippet:none"},
        SynopsisCase{"ControlCharactersBecomeSpaces",
                     R"J({"synthesis_available": true, "synthesis_text": "Line one\n\nline\u0007two\r"})J",
                     "warn: chart: oversight: snippet:Line one line two"},
        SynopsisCase{"NotAnObject", R"J([1, 2])J", "warn: chart: oversight: snippet:none"}),
    [](const ::testing::TestParamInfo<SynopsisCase>& row) { return row.param.name; });

TEST(Synopsis, VerdictWordsOneLineEachOfWhatIsWellFormed) {
  // Of the five entries, the one without a verdict and the bare string are dropped, and the other
  // three keep their order. The line break inside "Safety\nsignal" becomes a space, so each
  // verdict stays on one line.
  const Synopsis s = build_synopsis(*parse_json(R"J({"verdicts": [
      {"dimension": "Competition", "verdict": "Watch"},
      {"dimension": "Safety\nsignal", "verdict": "Challenging"},
      {"dimension": "Reimbursement"},
      "Favourable",
      {"dimension": "Development activity", "verdict": "Not assessed"}]})J"));
  EXPECT_EQ(s.verdict_lines, (std::vector<std::string>{"Competition: Watch", "Safety signal: Challenging",
                                                       "Development activity: Not assessed"}));
  // An object where the list should be gives no lines rather than an error.
  EXPECT_TRUE(build_synopsis(*parse_json(R"J({"verdicts": {"a": 1}})J")).verdict_lines.empty());
}

TEST(Synopsis, MissingTextsAreEmpty) {
  Synopsis s = build_synopsis(Json::object());
  EXPECT_EQ(s.molecule, "");
  // The three parts are joined even when empty, which leaves just the two separators with their
  // spaces.
  EXPECT_EQ(s.identity_line, " \u00b7  \u00b7 ");
}

TEST(SynthesisSnippet, CountsCharactersNotBytes) {
  std::string word = "\u00e9\u00e9\u00e9\u00e9 ";  // five characters, nine bytes
  std::string exactly_320;
  // 64 words of five characters make 320 characters but 576 bytes, so a limit counted in bytes
  // would cut this text. The last space is then replaced by a letter, so the text does not end in
  // a blank.
  for (int i = 0; i < 64; ++i) exactly_320 += word;
  exactly_320.back() = 'x';
  EXPECT_EQ(synthesis_snippet(exactly_320), exactly_320);

  std::string cut = synthesis_snippet(exactly_320 + "y");
  // One character over the limit moves the cut back to the last space. That drops the final word,
  // four two-byte letters and the "x", and the space before it: 10 bytes, leaving 566 before the
  // ellipsis.
  EXPECT_EQ(cut, exactly_320.substr(0, exactly_320.size() - 10) + "\u2026");

  // With no space to fall back on, the cut comes right after 320 characters. The ellipsis is added
  // on top of the limit, not counted within it.
  std::string no_space;
  for (int i = 0; i < 330; ++i) no_space += "\u03b1";
  std::string expected;
  for (int i = 0; i < 320; ++i) expected += "\u03b1";
  EXPECT_EQ(synthesis_snippet(no_space), expected + "\u2026");
}

TEST(NewsLinks, OnlyAbsoluteWebAddresses) {
  // The scheme is matched without regard to case.
  for (const char* link : {"https://news.example.org/a?id=1", "http://example.org", "HTTPS://Example.org/x"}) {
    EXPECT_TRUE(is_web_link(link)) << link;
  }
  // Besides other schemes and relative addresses, a link is refused when the host is empty or when
  // it holds a space or line break, even at its very end.
  for (const char* link : {"", "file:///etc/passwd", "javascript:alert(1)", "news.example.org/a", "https://",
                           "https:///path", "ftp://example.org", "https://exa mple.org", "https://example.org/\n",
                           "/relative/path", "mailto:x@example.org"}) {
    EXPECT_FALSE(is_web_link(link)) << link;
  }
}

TEST(NewsLinks, SourceLineJoinsWhatIsThere) {
  EXPECT_EQ(news_source_line(Json{{"source", "Reuters"}, {"published", "Mon, 14 Dec 2026 09:00:00 GMT"}}),
            "Reuters \u00b7 Mon, 14 Dec 2026 09:00:00 GMT");
  // The separator appears only when both parts are there. A blank text or a value that is not
  // text, such as 42, counts as missing.
  EXPECT_EQ(news_source_line(Json{{"source", ""}, {"published", "today"}}), "today");
  EXPECT_EQ(news_source_line(Json{{"title", "x"}}), "");
  EXPECT_EQ(news_source_line(Json{{"source", 42}, {"published", "  "}}), "");
}

}  // namespace
}  // namespace mirevo
