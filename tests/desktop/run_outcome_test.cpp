/*
 * Checks how the facts about an ended child run become what the user sees: a status sentence, its
 * tone, and flags for the report at hand and for failed steps. Two builders give the facts of a
 * run that went well, one for a full report run and one for a further document, and each table row
 * changes what its case needs before run_outcome judges it. The other tests cover two readers,
 * failed_sources_of, which takes the silent sources out of a summary record, and
 * incremental_since, which finds the start date in a window label.
 */
#include <gtest/gtest.h>

#include <functional>

#include "desktop/run_outcome.h"

namespace mirevo {
namespace {

using torvane::Json;

// What is not set here keeps the RunFacts defaults, and the "success" row depends on those
// defaults meaning a report run with exit status 0 and nothing missing. The test for an empty
// change is needed because calling an empty std::function throws.
RunFacts report(std::function<void(RunFacts&)> change = {}) {
  RunFacts facts;
  facts.document = "Pre-Screen report";
  facts.seconds = 3;
  facts.report_saved = true;
  facts.window_label = "All available (no date filter)";
  if (change) change(facts);
  return facts;
}

// For this kind report_saved tells whether a report is at hand from before, not whether this
// document was written: the row with exit code 2 leaves it true and still expects report_ready.
RunFacts also_write(std::function<void(RunFacts&)> change = {}) {
  RunFacts facts;
  facts.kind = RunKind::also_write;
  facts.document = "De-Risking report";
  facts.seconds = 1;
  facts.report_saved = true;
  if (change) change(facts);
  return facts;
}

TEST(RunOutcome, EachWayARunEndsHasItsStatus) {
  // The reason text is not expected in the status line, which names just the source.
  const std::vector<FailedSource> openfda = {{"openFDA", "no answer from drug/event"}};
  // Three names exercise the joining, "A, B and C", and the plural "their counts", where one
  // source gives "its counts".
  const std::vector<FailedSource> three = {{"openFDA", ""}, {"MyChem.info", ""}, {"Medicaid NADAC", ""}};
  // Tone and the two flags are stated apart because none follows from another: an incomplete
  // report is Tone::warn with a report ready and no failed step, while a missing report file is
  // Tone::warn with the flags the other way round.
  struct Case {
    const char* name;
    RunFacts facts;
    Tone tone;
    std::string status;
    bool report_ready;
    bool steps_failed;
  } cases[] = {
      {"success", report(), Tone::done, "Done in 3s -- Pre-Screen report saved.", true, false},
      {"an outage is no success", report([&](RunFacts& f) { f.failed_sources = openfda; }), Tone::warn,
       "Finished in 3s -- Pre-Screen report saved, but incomplete: openFDA did not answer, so its counts are not "
       "known.",
       true, false},
      {"every source down and no model", report([&](RunFacts& f) {
         // Two kinds of gap at once: the silent sources come first, then the model, parted by a
         // semicolon in one sentence.
         f.failed_sources = three;
         f.model_unavailable = "could not connect";
       }),
       Tone::warn,
       "Finished in 3s -- Pre-Screen report saved, but incomplete: openFDA, MyChem.info and Medicaid NADAC did not "
       "answer, so their counts are not known; local AI was unreachable, so no search terms were expanded and no AI "
       "synthesis was written (a drug class was searched only as typed, and its counts may be 0).",
       true, false},
      {"local AI skipped by the user is a choice, not a fault", report([](RunFacts& f) {
         // Both model facts are set on purpose. The user's choice wins over the unavailable
         // reason, so the tone stays done and the reason is not shown.
         f.model_skipped = true;
         f.model_unavailable = "switched off";
       }),
       Tone::done,
       "Done in 3s -- Pre-Screen report saved. Local AI skipped, as you chose: no search-term expansion and no AI "
       "synthesis.",
       true, false},
      {"an incremental run says so plainly",
       report([](RunFacts& f) { f.window_label = "2026-12-16 to 2026-12-17 (new since last run)"; }), Tone::done,
       "Done in 3s -- Pre-Screen report saved. Incremental run: adverse events and recalls only since 2026-12-16; "
       "tick Full search for everything.",
       true, false},
      {"a period window is not incremental",
       report([](RunFacts& f) { f.window_label = "2026-11-17 to 2026-12-17 (last month)"; }), Tone::done,
       "Done in 3s -- Pre-Screen report saved.", true, false},
      {"plan and deck without plan text", report([](RunFacts& f) {
         // The skipped plan step is enough to call the plan text missing, though no model trouble
         // is recorded.
         f.plan_asked = true;
         f.plan_step_skipped = true;
       }),
       Tone::warn,
       "Finished in 3s -- Pre-Screen report saved, but incomplete: no plan text could be generated for the plan and "
       "deck.",
       true, false},
      {"plan and deck with the AI skipped: the choice and its cost", report([](RunFacts& f) {
         // Skipping the model alone stays a success, but with a plan asked for it costs the plan
         // its text, so the tone drops to warn. The skipped plan step need not be reported for
         // that.
         f.plan_asked = true;
         f.model_skipped = true;
       }),
       Tone::warn,
       "Finished in 3s -- Pre-Screen report saved, but incomplete: no plan text could be generated for the plan and "
       "deck. Local AI skipped, as you chose: no search-term expansion and no AI synthesis.",
       true, false},
      {"no model, no plan asked: only the model is missing", report([](RunFacts& f) { f.model_unavailable = "down"; }),
       Tone::warn,
       "Finished in 3s -- Pre-Screen report saved, but incomplete: local AI was unreachable, so no search terms were "
       "expanded and no AI synthesis was written (a drug class was searched only as typed, and its counts may be 0).",
       true, false},
      {"an incomplete incremental run says both", report([&](RunFacts& f) {
         // The gaps are told before the window sentence, so the reader learns first that counts
         // are missing and then that they cover a short period.
         f.failed_sources = openfda;
         f.window_label = "2026-12-16 to 2026-12-17 (new since last run)";
       }),
       Tone::warn,
       "Finished in 3s -- Pre-Screen report saved, but incomplete: openFDA did not answer, so its counts are not "
       "known. Incremental run: adverse events and recalls only since 2026-12-16; tick Full search for everything.",
       true, false},
      {"no report named, and why it may be so", report([&](RunFacts& f) {
         // Without a report there is nothing to call incomplete, so the silent source moves into
         // an "Also:" sentence after the main message.
         f.report_saved = false;
         f.failed_sources = openfda;
       }),
       Tone::warn,
       "Finished in 3s (no report file detected -- check the Progress log below). Also: openFDA did not answer, so "
       "its counts are not known.",
       false, true},
      {"no report named", report([](RunFacts& f) { f.report_saved = false; }), Tone::warn,
       "Finished in 3s (no report file detected -- check the Progress log below).", false, true},
      {"a later step failed after the report", report([](RunFacts& f) { f.exit_status = 1; }), Tone::warn,
       "Finished with errors (exit code 1) -- Pre-Screen report saved; see the Progress log below.", true, true},
      {"failed", report([](RunFacts& f) {
         // With a non-zero exit and no report the exit code is the message; the failed source is
         // set to show that it is left out.
         f.exit_status = 1;
         f.report_saved = false;
         f.failed_sources = {{"openFDA", ""}};
       }),
       Tone::fail, "Something went wrong (exit code 1) -- see the Progress log below.", false, true},
      {"stopped", report([](RunFacts& f) { f.stopped = true; }), Tone::warn,
       "Stopped -- no report was saved for this run.", false, false},
      {"not started", report([](RunFacts& f) { f.start_error = "No such file"; }), Tone::fail, "Failed to start.",
       false, true},
      {"another report written", also_write(), Tone::done, "De-Risking report written in 1s.", true, false},
      {"another report failed", also_write([](RunFacts& f) { f.exit_status = 2; }), Tone::fail,
       "De-Risking report could not be written (exit code 2) -- see the Progress log below.", true, false},
      {"plan and deck with the AI down is not written as asked", also_write([](RunFacts& f) {
         // The document exists, so this is a warning and not a failure, and the wording differs
         // from that of a report run with the same gap.
         f.document = "Plan & deck";
         f.plan_asked = true;
         f.model_unavailable = "could not connect";
       }),
       Tone::warn,
       "Plan & deck written in 1s, but no plan text could be generated: local AI was not available, so the "
       "documents say so in its place.",
       true, false},
      {"another document stopped", also_write([](RunFacts& f) { f.stopped = true; }), Tone::warn,
       "Stopped -- De-Risking report was not written.", true, false},
      {"another document not started keeps the report in reach",
       also_write([](RunFacts& f) { f.start_error = "No such file"; }), Tone::fail, "Failed to start.", true, true},
      {"another document stopped after a stopped report run", also_write([](RunFacts& f) {
         // Compare the stopped row above: the sentence is the same, but with no earlier report
         // saved there is nothing to open.
         f.stopped = true;
         f.report_saved = false;
       }),
       Tone::warn, "Stopped -- De-Risking report was not written.", false, false},
  };
  for (const auto& c : cases) {
    // Names the row in each failure message, since the checks below share the same lines for the
    // whole table.
    SCOPED_TRACE(c.name);
    const RunOutcome outcome = run_outcome(c.facts);
    EXPECT_EQ(outcome.tone, c.tone);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.report_ready, c.report_ready);
    EXPECT_EQ(outcome.steps_failed, c.steps_failed);
  }
}

TEST(RunOutcome, FailedSourcesAreReadDefensively) {
  // Of the five entries only the first and the last carry a usable name; the empty name, the bare
  // number and the entry without a source are dropped. The line break in the first reason becomes
  // a space, which keeps it on one line.
  const Json summary = Json::parse(R"({"failed_sources": [
      {"source": "openFDA", "reason": "no answer\nfrom drug/event"}, {"source": ""}, 7, {"reason": "x"},
      {"source": "ClinicalTrials.gov"}]})");
  const auto sources = failed_sources_of(summary);
  // ASSERT ends the test here, because indexing a shorter vector below would be undefined.
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].source, "openFDA");
  EXPECT_EQ(sources[0].reason, "no answer from drug/event");
  EXPECT_EQ(sources[1].source, "ClinicalTrials.gov");
  // A value of the wrong type and a missing key both give an empty list, so a summary without the
  // field reads as a run with no failed sources.
  EXPECT_TRUE(failed_sources_of(Json::parse(R"({"failed_sources": "openFDA"})")).empty());
  EXPECT_TRUE(failed_sources_of(Json::parse(R"({})")).empty());
}

// The date is given only for a label marked as new since the last run. The marker with no dates
// before it yields nothing rather than an empty string.
TEST(RunOutcome, IncrementalWindowStart) {
  EXPECT_EQ(incremental_since("2026-12-16 to 2026-12-17 (new since last run)"), "2026-12-16");
  EXPECT_EQ(incremental_since("All available (no date filter)"), std::nullopt);
  EXPECT_EQ(incremental_since(" (new since last run)"), std::nullopt);
}

}  // namespace
}  // namespace mirevo
