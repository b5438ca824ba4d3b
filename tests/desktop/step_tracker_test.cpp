/*
 * Feeds lines of agent output, with a time for each, to the step tracker and checks which step is
 * current and how long the finished ones took. A run goes through start_step_tracking, then
 * update_steps_for_line once per line, which changes both the step list and the pointer it is
 * given; describe() turns the two into one string to compare. The table cases use hand-written
 * lines, and the recorded cases replay fixture files. The last tests cover the functions beside
 * that path: row text, stopping a run, and the news step, which is finished without a pointer.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "desktop/step_tracker.h"
#include "loopback_server.h"

namespace mirevo {
namespace {

using namespace torvane;

// "key=status(elapsed)" per step, "-" for no duration, and the pointer's key.
std::string describe(const std::vector<StepRecord>& steps, std::size_t ptr) {
  // The steps must not be empty and ptr must be a valid index, because the closing line reads
  // steps[ptr] unchecked.
  std::string text;
  for (const auto& step : steps) {
    if (!text.empty()) text += " ";
    text += step.key + "=";
    switch (step.status) {
      case StepStatus::waiting: text += "waiting"; break;
      // Dereferences started without a check, so a record that is in progress needs a start time
      // before it comes here. The cast drops fractions: 9.7 would print as in@9.
      case StepStatus::in_progress: text += "in@" + std::to_string(static_cast<int>(*step.started)); break;
      case StepStatus::done:
        text += "done(" + (step.elapsed ? std::to_string(static_cast<int>(*step.elapsed)) : std::string("-")) + ")";
        break;
      case StepStatus::stopped: text += "stopped"; break;
    }
  }
  return text + " ptr=" + steps[ptr].key;
}

// One output line and the time at which it arrives, on the same clock as the 0 passed to
// start_step_tracking.
struct TimedLine {
  double at;
  std::string line;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. An empty list of lines checks the state right after the start.
struct TrackerCase {
  std::string name;
  std::string species;
  std::vector<TimedLine> lines;
  std::string expected;
};

// These lines hold the text the tracker looks for, and matching depends on case: the same openFDA
// line in lower case moves nothing in MarkersAreCaseSensitive.
const std::string EXPAND = "Expanding molecule/target: 'GLP-1 receptor agonist'";
const std::string OPENFDA = "Querying openFDA for: ['GLP-1 receptor agonist', 'semaglutide']";
const std::string ORPHAN = "Checking Orphan Drug Designation status...";
const std::string CMS = "Checking CMS/NADAC reimbursement pricing...";
const std::string TRIALS = "[ClinicalTrials.gov cross-reference] Searching for: ['GLP-1 receptor agonist']";
const std::string SYNTHESIS = "Generating AI synthesis & insights...";
const std::string REPORT = "Building Academic/TTO Asset Pre-Screen report...";

class StepTracking : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(StepTracking, FollowsTheLines) {
  const TrackerCase& c = GetParam();
  auto steps = start_step_tracking(torvane::Species::from_key(c.species), 0);
  std::size_t ptr = 0;
  // Both steps and ptr carry over from line to line, so the order of the lines matters as much as
  // their text.
  for (const auto& [at, line] : c.lines) update_steps_for_line(steps, ptr, line, at);
  EXPECT_EQ(describe(steps, ptr), c.expected);
}

// A duration is the gap between two step starts. In SkippedTrialsStepHasNoDuration, orphan runs
// from 20 to 25 and shows 5, cms from 25 to 40 and shows 15, while trials is jumped over, never
// starts and shows "-". The last step has no successor: in PlanBuildingLineEndsTheReportStep the
// next "Building" line, at 90, closes the step begun at 60 with 30, and the one at 120 changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, StepTracking,
    ::testing::Values(
        TrackerCase{"HumanStart",
                    "human",
                    {},
                    "expand=in@0 openfda=waiting orphan=waiting cms=waiting trials=waiting synthesis=waiting "
                    "compiling=waiting ptr=expand"},
        TrackerCase{"AnimalStartHasFourSteps",
                    "animal",
                    {},
                    "expand=in@0 cvm=waiting synthesis=waiting compiling=waiting ptr=expand"},
        TrackerCase{"UnknownSpeciesIsHuman",
                    "martian",
                    {{3, OPENFDA}},
                    "expand=done(3) openfda=in@3 orphan=waiting cms=waiting trials=waiting synthesis=waiting "
                    "compiling=waiting ptr=openfda"},
        TrackerCase{"FirstMarkerKeepsTheRunStart",
                    "human",
                    {{2, EXPAND}, {9, OPENFDA}},
                    "expand=done(9) openfda=in@9 orphan=waiting cms=waiting trials=waiting synthesis=waiting "
                    "compiling=waiting ptr=openfda"},
        TrackerCase{"RepeatedMarkerChangesNothing",
                    "human",
                    {{9, OPENFDA}, {12, OPENFDA}, {13, "  Drugs@FDA: 2 applications found"}},
                    "expand=done(9) openfda=in@9 orphan=waiting cms=waiting trials=waiting synthesis=waiting "
                    "compiling=waiting ptr=openfda"},
        TrackerCase{"SkippedTrialsStepHasNoDuration",
                    "human",
                    {{9, OPENFDA}, {20, ORPHAN}, {25, CMS}, {40, SYNTHESIS}},
                    "expand=done(9) openfda=done(11) orphan=done(5) cms=done(15) trials=done(-) synthesis=in@40 "
                    "compiling=waiting ptr=synthesis"},
        TrackerCase{"MarkerInsideOtherTextJumpsAhead",
                    "human",
                    {{9, OPENFDA}, {11, "  Using: ['Building blocks']"}},
                    "expand=done(9) openfda=done(2) orphan=done(-) cms=done(-) trials=done(-) synthesis=done(-) "
                    "compiling=in@11 ptr=compiling"},
        TrackerCase{"EarlierMarkersAreNeverMatchedAgain",
                    "human",
                    {{9, OPENFDA}, {20, ORPHAN}, {21, EXPAND}, {22, OPENFDA}},
                    "expand=done(9) openfda=done(11) orphan=in@20 cms=waiting trials=waiting synthesis=waiting "
                    "compiling=waiting ptr=orphan"},
        TrackerCase{"MarkersAreCaseSensitive",
                    "human",
                    {{5, "querying openfda for: ['x']"}},
                    "expand=in@0 openfda=waiting orphan=waiting cms=waiting trials=waiting synthesis=waiting "
                    "compiling=waiting ptr=expand"},
        TrackerCase{"PlanBuildingLineEndsTheReportStep",
                    "human",
                    {{9, OPENFDA},
                     {20, ORPHAN},
                     {25, CMS},
                     {30, TRIALS},
                     {40, SYNTHESIS},
                     {60, REPORT},
                     {90, "Building Product Development Plan..."},
                     {120, "Building draft Investor Deck..."}},
                    "expand=done(9) openfda=done(11) orphan=done(5) cms=done(5) trials=done(10) synthesis=done(20) "
                    "compiling=done(30) ptr=compiling"},
        TrackerCase{"AnimalRunNeverShowsHumanSteps",
                    "animal",
                    {{4, "Querying FDA-CVM (Animal & Veterinary) for: ['spinosad']"}, {9, SYNTHESIS}, {15, REPORT}},
                    "expand=done(4) cvm=done(5) synthesis=done(6) compiling=in@15 ptr=compiling"}),
    [](const ::testing::TestParamInfo<TrackerCase>& row) { return row.param.name; });

std::vector<std::string> recorded_lines(const std::string& name) {
  std::istringstream in(torvane::testing::fixture("desktop/" + name));
  std::vector<std::string> lines;
  // getline strips the line break, so it is put back to hand the tracker whole lines. A last line
  // without a break in the file gains one here.
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// The agent's real output, one second per line: every phase seen in order, the report step last.
TEST(StepTrackingRecorded, HumanDemoRun) {
  auto steps = start_step_tracking(torvane::Species::from_key("human"), 0);
  std::size_t ptr = 0;
  auto lines = recorded_lines("run_output_human.txt");
  // The first line counts as second 1. The expected durations therefore add up to the line that
  // starts the last step: 11 + 5 + 1 + 4 + 5 + 2 = 28.
  for (std::size_t i = 0; i < lines.size(); ++i)
    update_steps_for_line(steps, ptr, lines[i], static_cast<double>(i + 1));
  EXPECT_EQ(describe(steps, ptr),
            "expand=done(11) openfda=done(5) orphan=done(1) cms=done(4) trials=done(5) synthesis=done(2) "
            "compiling=in@28 ptr=compiling");
}

TEST(StepTrackingRecorded, AnimalDemoRun) {
  auto steps = start_step_tracking(torvane::Species::from_key("animal"), 0);
  std::size_t ptr = 0;
  auto lines = recorded_lines("run_output_animal.txt");
  // The same sum holds for the shorter animal list: 8 + 2 + 2 = 12, the line at which compiling
  // starts.
  for (std::size_t i = 0; i < lines.size(); ++i)
    update_steps_for_line(steps, ptr, lines[i], static_cast<double>(i + 1));
  EXPECT_EQ(describe(steps, ptr), "expand=done(8) cvm=done(2) synthesis=done(2) compiling=in@12 ptr=compiling");
}

// The result is true when the line matches a marker, even if the step was already current, as with
// the second EXPAND. It is false for a line without a marker and for an empty step list, where
// index 0 would point at nothing.
TEST(StepTrackingLine, ReportsWhetherToRedraw) {
  auto steps = start_step_tracking(torvane::Species::from_key("human"), 0);
  std::size_t ptr = 0;
  EXPECT_FALSE(update_steps_for_line(steps, ptr, "  [openFDA request failed: timeout]", 1));
  EXPECT_TRUE(update_steps_for_line(steps, ptr, EXPAND, 2));
  EXPECT_TRUE(update_steps_for_line(steps, ptr, EXPAND, 3));

  std::vector<StepRecord> none;
  std::size_t zero = 0;
  EXPECT_FALSE(update_steps_for_line(none, zero, EXPAND, 1));
}

// A default record is waiting and has no times. A running step shows now minus started: 100 - 25 =
// 75 seconds, or 1:15, and 0:00 while started is unset. A finished step uses elapsed and ignores
// now; 3725.9 drops its fraction and gives 62:05, because minutes run past 60 instead of turning
// into hours.
TEST(StepRows, TextByStatus) {
  StepRecord record;
  EXPECT_EQ(step_row_text("Querying FDA", record, 100), "Querying FDA \u2014 waiting\u2026");
  record.status = StepStatus::in_progress;
  EXPECT_EQ(step_row_text("Querying FDA", record, 100), "\u2026 Querying FDA \u2014 0:00");
  record.started = 25;
  EXPECT_EQ(step_row_text("Querying FDA", record, 100), "\u2026 Querying FDA \u2014 1:15");
  record.status = StepStatus::done;
  EXPECT_EQ(step_row_text("Querying FDA", record, 100), "\u2713 Querying FDA \u2014 \u2014");
  record.elapsed = 3725.9;
  EXPECT_EQ(step_row_text("Querying FDA", record, 100), "\u2713 Querying FDA \u2014 62:05");
}

// Stopping changes the step in progress and leaves finished and waiting ones as they were. The
// openFDA line at 20 makes step 1 current first, so all three outcomes can be seen.
TEST(StepRows, AnEndedRunLeavesNoStepCurrent) {
  std::vector<StepRecord> steps = start_step_tracking(torvane::Species::from_key("human"), 10);
  std::size_t at = 0;
  update_steps_for_line(steps, at, "Querying openFDA for: ['x']", 20);
  stop_steps(steps);
  EXPECT_EQ(steps[0].status, StepStatus::done);
  EXPECT_EQ(steps[1].status, StepStatus::stopped);
  EXPECT_EQ(steps[2].status, StepStatus::waiting);
  EXPECT_EQ(step_row_text("Querying FDA", steps[1], 100), "\u2717 Querying FDA \u2014 not finished");
}

// Elapsed is the end time minus the start, 14.5 - 10 = 4.5. Without a start the step still becomes
// done but elapsed stays empty, which a row shows as a dash.
TEST(NewsStep, DoneWithTheTimeSinceItsStart) {
  StepRecord news;
  news.status = StepStatus::in_progress;
  news.started = 10;
  finish_news_step(news, 14.5);
  EXPECT_EQ(news.status, StepStatus::done);
  EXPECT_DOUBLE_EQ(*news.elapsed, 4.5);

  StepRecord never_started;
  finish_news_step(never_started, 14.5);
  EXPECT_EQ(never_started.status, StepStatus::done);
  EXPECT_FALSE(never_started.elapsed);
}

}  // namespace
}  // namespace mirevo
