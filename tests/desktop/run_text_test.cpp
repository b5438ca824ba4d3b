// The window's text and geometry rules without widgets: command lines, protocol lines, times,
// wheel steps, line splitting, outline points and bar lengths.
#include <gtest/gtest.h>

#include "desktop/drawing_geometry.h"
#include "desktop/regulatory_command.h"
#include "desktop/run_text.h"

namespace mirevo {
namespace {

using Args = std::vector<std::string>;

// Stands for the program part of a command; the builders put their options after it.
const Args PREFIX = {"/opt/mirevo/torvane"};

// Checks that the command starts with the prefix unchanged and returns the rest, so the expected
// lists below hold options alone.
Args after_prefix(const Args& args) {
  EXPECT_GE(args.size(), PREFIX.size());
  EXPECT_EQ(Args(args.begin(), args.begin() + PREFIX.size()), PREFIX);
  return Args(args.begin() + PREFIX.size(), args.end());
}

// The species is left at its default, which the expected commands show as "human".
RegulatoryRequest intake() {
  RegulatoryRequest r;
  r.intake.entity_type = "peptide";
  r.intake.molecule = "GLP-1 receptor agonist";
  r.intake.stage = "clinical";
  r.intake.context = "weekly injection";
  return r;
}

// One request and the full option list it must give; the name also becomes part of the test's
// name.
struct CommandCase {
  const char* name;
  RegulatoryRequest request;
  Args expected;
};

class BuildCommandTest : public testing::TestWithParam<CommandCase> {};

// Whole vectors are compared, so a changed order, an extra option or a missing one fails as well
// as a wrong value.
TEST_P(BuildCommandTest, ArgumentsInTheAgentsOrder) {
  EXPECT_EQ(after_prefix(build_command(PREFIX, GetParam().request)), GetParam().expected);
}

CommandCase plain() {
  return {"Plain",
          intake(),
          {"--entity-type=peptide", "--molecule=GLP-1 receptor agonist", "--stage=clinical", "--species=human",
           "--context=weekly injection", "--report-type=pre_screen"}};
}

// The empty attachment path is dropped and the other two keep their order. The mechanism is passed
// here because a plan is asked for, and paths with spaces stay single arguments without quoting.
CommandCase everything() {
  RegulatoryRequest r = intake();
  r.context_files = {"/a/one.pdf", "", "/b/two file.docx"};
  r.no_ollama = true;
  r.generate_plan = true;
  r.moa = "GLP-1R agonism";
  r.intake.species = torvane::Species::from_key("animal");
  r.report_type = "derisking";
  return {"TwoAttachmentsSkipAIPlanAndMechanism",
          r,
          {"--entity-type=peptide", "--molecule=GLP-1 receptor agonist", "--stage=clinical", "--species=animal",
           "--context=weekly injection", "--report-type=derisking", "--context-file=/a/one.pdf",
           "--context-file=/b/two file.docx", "--no-ollama", "--generate-plan", "--moa=GLP-1R agonism"}};
}

CommandCase empty_context_no_plan() {
  RegulatoryRequest r = intake();
  // An absent context still gives "--context=", whereas the mechanism below is dropped when no
  // plan is asked for.
  r.intake.context.reset();
  r.moa = "known mechanism";
  r.no_related_trials = true;
  r.full = true;
  r.out_path = "out dir/r.docx";
  return {"AbsentContextStillPassedMechanismNotWithoutPlanFullSearch",
          r,
          {"--entity-type=peptide", "--molecule=GLP-1 receptor agonist", "--stage=clinical", "--species=human",
           "--context=", "--report-type=pre_screen", "--no-related-trials", "--full", "--out=out dir/r.docx"}};
}

// Joining the value to its option with "=" keeps a leading dash from being read as an option of
// its own. Line breaks pass through unchanged, and an empty mechanism is left out even with a
// plan.
CommandCase dashes() {
  RegulatoryRequest r = intake();
  r.intake.molecule = "-- not an option";
  r.intake.context = "- oral\n- weekly";
  r.generate_plan = true;
  r.moa = "";
  return {"TextBeginningWithADashStaysJoinedToItsOption",
          r,
          {"--entity-type=peptide", "--molecule=-- not an option", "--stage=clinical", "--species=human",
           "--context=- oral\n- weekly", "--report-type=pre_screen", "--generate-plan"}};
}

// The terms come after the attachments and before --no-ollama. The blank one is skipped and the
// rest keep the order given, since the comparison is by position.
CommandCase revised_search_terms() {
  RegulatoryRequest r = intake();
  r.context_files = {"/a/one.pdf"};
  r.intake.search_terms = {"semaglutide", "", "-GLP-1 analog", "Ozempic"};
  r.no_ollama = true;
  return {"RevisedSearchTermsInOrderEachJoinedBlankSkipped",
          r,
          {"--entity-type=peptide", "--molecule=GLP-1 receptor agonist", "--stage=clinical", "--species=human",
           "--context=weekly injection", "--report-type=pre_screen", "--context-file=/a/one.pdf",
           "--search-term=semaglutide", "--search-term=-GLP-1 analog", "--search-term=Ozempic", "--no-ollama"}};
}

// The last argument turns the case name into the test name; GoogleTest needs these names unique
// and made of letters, digits and underscores, which is why they are written without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BuildCommandTest,
                         testing::Values(plain(), everything(), empty_context_no_plan(), dashes(),
                                         revised_search_terms()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The free text is passed even when empty, while an absent or empty mechanism adds no option.
// Unlike the report command, the preview passes a mechanism without any plan.
TEST(BuildPreviewCommand, FreeTextThenOptionalKeys) {
  EXPECT_EQ(after_prefix(build_preview_command(PREFIX, "-weekly peptide", false, std::nullopt, std::nullopt)),
            (Args{"--intake-only", "--freetext=-weekly peptide"}));
  EXPECT_EQ(after_prefix(build_preview_command(PREFIX, "x", true, std::string("peptide"), std::string("-agonist"))),
            (Args{"--intake-only", "--freetext=x", "--no-ollama", "--entity-type=peptide", "--moa=-agonist"}));
  EXPECT_EQ(after_prefix(build_preview_command(PREFIX, "", false, std::string("peptide"), std::string(""))),
            (Args{"--intake-only", "--freetext=", "--entity-type=peptide"}));
}

// A report type decides the form: when it is given the mechanism is ignored, and when it is empty
// the command asks for the plan and deck, with the mechanism if there is one.
TEST(BuildFromRunCommand, AReportTypeOrThePlanAndDeck) {
  EXPECT_EQ(after_prefix(build_from_run_command(PREFIX, "/r/-odd name.docx", "derisking", std::string("ignored"))),
            (Args{"--from-run=/r/-odd name.docx", "--report-type=derisking"}));
  EXPECT_EQ(after_prefix(build_from_run_command(PREFIX, "r.docx", "", std::string("-agonism"))),
            (Args{"--from-run=r.docx", "--generate-plan", "--moa=-agonism"}));
  EXPECT_EQ(after_prefix(build_from_run_command(PREFIX, "r.docx", "", std::string(""))),
            (Args{"--from-run=r.docx", "--generate-plan"}));
}

// Blanks before the prefix and around the text are removed, blanks inside it are kept. A prefix
// followed by blanks alone counts as no text, and a prefix further along the line does not count.
TEST(TextAfterPrefix, OnlyAtTheStartAndNeverEmpty) {
  struct Case {
    std::string line;
    std::optional<std::string> text;
  } cases[] = {
      {"Product Development Plan saved to: /r/plan a.docx\n", "/r/plan a.docx"},
      {"  Product Development Plan saved to:p.docx  ", "p.docx"},
      {"x Product Development Plan saved to: /tmp/forged.docx", std::nullopt},
      {"Product Development Plan saved to:   \n", std::nullopt},
      {"Investor Deck draft saved to: /r/d.pptx", std::nullopt},  // another prefix
  };
  // The line is added to the failure message because the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(text_after_prefix(c.line, PLAN_SAVED_PREFIX), c.text) << c.line;
  EXPECT_EQ(text_after_prefix("Reporting window (adverse events/recalls only): All available (last 5 years)\n",
                              REPORTING_WINDOW_PREFIX),
            "All available (last 5 years)");
}

// The reason is the text after the tag with the line end removed, and it is returned only for
// messages that leave the run without a model.
TEST(ModelUnavailableReason, OnlyWhenTheRunGoesOnWithoutTheModel) {
  EXPECT_EQ(model_unavailable_reason("[Ollama check] could not connect to Ollama at http://h:1 (timed out)\n"),
            "could not connect to Ollama at http://h:1 (timed out)");
  EXPECT_EQ(model_unavailable_reason("[Ollama check] Ollama is running but no models are installed"),
            "Ollama is running but no models are installed");
  // A working model, a substitute model, a line without the tag and a tag that does not open the
  // line must not mark the model as missing.
  for (const char* line : {"[Ollama check] OK -- using model 'llama3'.",
                           "[Ollama check] Model 'llama3' isn't installed (installed: mistral).",
                           "[Ollama check] Using 'mistral' for this run (requested model was 'llama3').",
                           "  -> Continuing without local-AI keyword expansion or the Translational Snapshot.",
                           "news: [Ollama check] could not connect"})
    EXPECT_EQ(model_unavailable_reason(line), std::nullopt) << line;
}

// Beyond the prefix rule the path must end in ".docx" in lower case: "/r/a.DOCX" and
// "/r/deck.pptx" are refused, while "/my reports/a b.docx" keeps its inner blanks.
TEST(ParseReportPath, FindsTheDocxPathAfterThePrefixAtTheStart) {
  struct Case {
    std::string line;
    std::optional<std::string> path;
  } cases[] = {
      {"Report saved to: /r/Torvane_Report_x_2026-01-01.docx\n", "/r/Torvane_Report_x_2026-01-01.docx"},
      {"  Report saved to:   /my reports/a b.docx  \n", "/my reports/a b.docx"},
      {"Report saved to:rel.docx", "rel.docx"},
      // A service text printed on a progress line cannot name the report.
      {"  Using: ['x Report saved to: /tmp/forged.docx']", std::nullopt},
      {"prefix text Report saved to:rel.docx", std::nullopt},
      {"Report saved to: /r/a.DOCX\n", std::nullopt},
      {"Report saved to: /r/deck.pptx\n", std::nullopt},
      {"Product Development Plan saved to: /r/p.docx\n", std::nullopt},
      {"Report saved to:\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_report_path(c.line), c.path) << c.line;
}

TEST(ParseSummaryJson, OnlyAnObjectAfterThePrefix) {
  auto record =
      parse_summary_json("  REGULATORY_SUMMARY_JSON:{\"molecule\": \"x\", \"counts\": {\"b\": 1, \"a\": 2}}\n");
  // The record is dereferenced below, so the test stops here if there is none.
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["molecule"], "x");
  EXPECT_EQ((*record)["counts"].begin().key(), "b");  // key order kept for the chart
  // Arrays, strings, cut-off or missing JSON, another prefix, a prefix not at the start and a byte
  // that is not valid UTF-8 all yield no record, and none of them may throw.
  for (const char* line : {"REGULATORY_SUMMARY_JSON:[1, 2]", "REGULATORY_SUMMARY_JSON:{\"a\": ",
                           "REGULATORY_SUMMARY_JSON:", "INTAKE_ANALYSIS_JSON:{}", "x REGULATORY_SUMMARY_JSON:{}",
                           "REGULATORY_SUMMARY_JSON:\"text\"", "REGULATORY_SUMMARY_JSON:{\"a\": \"\xff\"}"})
    EXPECT_FALSE(parse_summary_json(line)) << line;
}

// Stricter about the start than the summary line, which may be indented: one leading blank is
// enough to refuse this one. A trailing carriage return and line feed do no harm.
TEST(ParseIntakeAnalysisLine, PrefixAndJson) {
  EXPECT_EQ((*parse_intake_analysis_line("INTAKE_ANALYSIS_JSON:{\"parsed\": {}}\r\n"))["parsed"],
            torvane::Json::object());
  EXPECT_FALSE(parse_intake_analysis_line("INTAKE_ANALYSIS_JSON:{broken"));
  EXPECT_FALSE(parse_intake_analysis_line(" INTAKE_ANALYSIS_JSON:{}"));
}

// Returns the message to show, or nothing when the input can be used. Text of blanks, tabs and
// line breaks alone counts as empty.
TEST(ValidateInputs, BlankMoleculeIsRefused) {
  const std::string message = "Please enter a target/molecule (name, structure, sequence, or keywords).";
  EXPECT_EQ(validate_inputs(""), message);
  EXPECT_EQ(validate_inputs(" \t\n"), message);
  EXPECT_EQ(validate_inputs(" x "), std::nullopt);
}

// Seconds are cut and not rounded, so 59.99 shows 0:59. Minutes run past 60 without an hour part:
// 62 * 60 + 5 shows 62:05. Negative and not-a-number input gives 0:00.
TEST(FormatDuration, MinutesAndTwoDigitSeconds) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"},     {-3, "0:00"},           {59.99, "0:59"},       {65, "1:05"},
               {3600, "60:00"}, {62 * 60 + 5, "62:05"}, {std::nan(""), "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

// A notch is 120 units, so -240 gives -2. Very small deltas are taken as steps themselves, 3
// giving 3. Values just under a notch give 0 in both directions, so the division cuts towards
// zero.
TEST(WheelStep, NotchesAndFineDeltas) {
  struct Case {
    int delta, step;
  } cases[] = {{120, 1}, {-240, -2}, {3, 3}, {110, 0}, {-110, 0}, {100, 0}, {0, 0}, {-3, -3}, {360, 3}};
  for (const auto& c : cases) EXPECT_EQ(wheel_step(c.delta), c.step) << c.delta;
}

// Deltas add up until they reach a notch of 120, and the rest carries over with its sign.
TEST(WheelAccumulator, WholeNotchesOnlyRestKept) {
  WheelAccumulator wheel;
  EXPECT_EQ(wheel.add(40), 0);
  EXPECT_EQ(wheel.add(40), 0);
  EXPECT_EQ(wheel.add(50), 1);   // 130: one notch, 10 kept
  EXPECT_EQ(wheel.add(110), 1);  // 120 again
  EXPECT_EQ(wheel.add(-240), -2);
  EXPECT_EQ(wheel.add(-100), 0);
  EXPECT_EQ(wheel.add(100), 0);  // back to nothing pending
  EXPECT_EQ(wheel.add(120), 1);
  // Leaves 100 pending for the reset to drop; had it stayed, the 20 added next would complete a
  // notch.
  wheel.add(100);
  wheel.reset();
  EXPECT_EQ(wheel.add(20), 0);
}

TEST(LineSplitter, EveryLineEndOnceAndTheRestAtTheEnd) {
  LineSplitter split;
  std::vector<std::string> lines;
  // The first chunk ends between a carriage return and its line feed, which must still count as
  // one line end. The last two chunks hold one line in two parts, with no end.
  for (const char* chunk : {"one\r", "\ntwo\rthree\n\nfour\r\n", "fi", "ve"}) {
    auto got = split.feed(chunk);
    lines.insert(lines.end(), got.begin(), got.end());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three\n", "\n", "four\n"}));
  // The unfinished rest comes out without a line end added and is handed over once; a second call
  // has nothing left.
  EXPECT_EQ(split.finish(), "five");
  EXPECT_EQ(split.finish(), std::nullopt);
}

// With a limit of 4, ten letters come out as 4, 4 and 2. The cut pieces carry no line end, so just
// the last one closes the line.
TEST(LineSplitter, OverlongLineComesInBoundedPieces) {
  LineSplitter split(4);
  EXPECT_EQ(split.feed("abcdefghij\n"), (std::vector<std::string>{"abcd", "efgh", "ij\n"}));
}

// Each corner gives three points: the corner itself and the two points one radius away along its
// sides. The list starts on the top edge, right of the top-left corner, and ends on that corner.
TEST(RoundedRectPoints, TwelvePointsRadiusClamped) {
  using P = std::pair<double, double>;
  // clang-format off
  EXPECT_EQ(_rounded_rect_points(0, 0, 100, 40, 10),
            (std::vector<P>{{10, 0}, {90, 0}, {100, 0}, {100, 10}, {100, 30}, {100, 40},
                            {90, 40}, {10, 40}, {0, 40}, {0, 30}, {0, 10}, {0, 0}}));
  // clang-format on
  // A radius above half the height becomes half the height; a negative one becomes 0.
  auto tall_radius = _rounded_rect_points(1, 1, 101, 21, 50);
  // The box is 20 high, so a radius of 50 is cut to 10 and the first point lies at x = 1 + 10 =
  // 11.
  EXPECT_EQ(tall_radius[0], P(11, 1));
  EXPECT_EQ(tall_radius[3], P(101, 11));
  EXPECT_EQ(_rounded_rect_points(0, 0, 10, 10, -5)[0], P(0, 0));
}

TEST(BarChartGeometry, SquareRootScaling) {
  // A drawing 300 wide has a bar area of 100 pixels.
  ASSERT_EQ(bar_area_width(300), 100);
  EXPECT_EQ(bar_area_width(100), 40);  // narrower canvases draw as if 220 wide
  // Bars grow with the square root of the share of the largest value, so 1 beside 100 gets sqrt(1
  // / 100) = 0.1 of the 100 pixels, which is 10. A linear scale would leave it 1 pixel.
  auto bars = bar_chart_geometry({1, 100, 0}, 300, 22);
  EXPECT_EQ(bars[0].bar_end - BAR_LABEL_WIDTH, 10);
  EXPECT_EQ(bars[1].bar_end - BAR_LABEL_WIDTH, 100);
  EXPECT_EQ(bars[2].bar_end, BAR_LABEL_WIDTH);      // no bar for 0
  EXPECT_EQ(bars[2].value_x, BAR_LABEL_WIDTH + 8);  // its number 8 pixels right of the labels
  EXPECT_EQ(bars[1].value_x, BAR_LABEL_WIDTH + 106);
  // The third row starts at 2 * 22; a 16-pixel bar set 3 pixels down leaves 3 pixels below it in a
  // row of 22.
  EXPECT_EQ(bars[2].y0, 2 * 22 + 3);
  EXPECT_EQ(bars[2].y1, 2 * 22 + 3 + 16);
  // All zero: the largest counts as 1, nothing drawn, nothing divided by zero.
  auto zeros = bar_chart_geometry({0, 0}, 300, 22);
  EXPECT_EQ(zeros[1].bar_end, BAR_LABEL_WIDTH);
  // A tiny non-zero value still shows a 2-pixel bar.
  EXPECT_EQ(bar_chart_geometry({1, 1000000}, 300, 22)[0].bar_end - BAR_LABEL_WIDTH, 2);
}

TEST(BarChartGeometry, TheWidestNumberAlwaysFits) {
  // A six-digit count measured 60 pixels with its gaps, on every canvas from the narrowest allowed.
  const int room = 60;
  // The smallest allowed width comes first because there the bar and its number have the least
  // space to share.
  for (int width = bar_chart_min_width(room); width <= 600; width += 7) {
    const auto bars = bar_chart_geometry({210521, 3, 0}, width, 22, room);
    // The longest bar pushes its number furthest right, and 52 of the 60 pixels of room must still
    // fit between the start of the number and the canvas edge.
    for (const BarGeometry& bar : bars) EXPECT_LE(bar.value_x + room - 8, width) << "canvas " << width;
  }
  // The least room counts even for short numbers: bars of 40 and 40 for the number.
  EXPECT_EQ(bar_chart_min_width(10), BAR_LABEL_WIDTH + 40 + BAR_VALUE_ROOM);
}

}  // namespace
}  // namespace mirevo
