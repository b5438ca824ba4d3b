#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/reporting_window.h"
#include "core/run_state.h"
#include "fakes.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using testing::FixedClock;
using testing::TempFolder;

void write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

struct Window {
  DateWindow window;
  std::vector<std::string> lines;
};

Window resolve(const std::string& state_dir, bool full, std::optional<std::string> period, int years_back = 5,
               FixedClock clock = FixedClock(2026, 3, 31)) {
  testing::TestContext tc;
  DateWindow window = resolve_date_window(state_dir, "peptide_GLP-1", full, period, years_back, clock, tc.out);
  return {window, tc.lines()};
}

TEST(DateWindow, FullBeatsPeriodAndState) {
  TempFolder tmp;
  ASSERT_TRUE(save_state(tmp.path(), "peptide_GLP-1", "2026-01-02").ok());
  Window w = resolve(tmp.path(), true, "week", 10);
  EXPECT_FALSE(w.window.start);
  EXPECT_FALSE(w.window.end);
  EXPECT_EQ(w.window.label, "All available (no date filter)");  // no span named: none was applied
  EXPECT_TRUE(w.lines.empty());
}

TEST(DateWindow, PeriodCountsBackCalendarDays) {
  TempFolder tmp;
  struct Case {
    const char* period;
    FixedClock clock;
    std::string start;
  } cases[] = {
      {"month", FixedClock(2026, 3, 31), "2026-03-01"},
      {"week", FixedClock(2026, 3, 3), "2026-02-24"},
      {"quarter", FixedClock(2026, 3, 31), "2025-12-31"},
      {"year", FixedClock(2024, 12, 31), "2024-01-01"},  // leap year
  };
  for (const auto& c : cases) {
    Window w = resolve(tmp.path(), false, c.period, 5, c.clock);
    std::string today = iso_date(FixedClock(c.clock).local_now());
    EXPECT_EQ(w.window.start, c.start) << c.period;
    EXPECT_EQ(w.window.end, today) << c.period;
    EXPECT_EQ(w.window.label, c.start + " to " + today + " (last " + c.period + ")");
    EXPECT_TRUE(w.lines.empty());
  }
}

TEST(DateWindow, FirstRunThenIncremental) {
  TempFolder tmp;
  Window first = resolve(tmp.path(), false, std::nullopt);
  EXPECT_FALSE(first.window.start);
  EXPECT_EQ(first.window.label, "All available (no date filter)");
  EXPECT_EQ(first.lines,
            std::vector<std::string>{"First run for this topic -- doing a full search (no date-window filter)."});

  ASSERT_TRUE(save_state(tmp.path(), "peptide_glp 1", "2026-02-14").ok());  // same slug as peptide_GLP-1
  Window next = resolve(tmp.path(), false, std::nullopt);
  EXPECT_EQ(next.window.start, "2026-02-14");
  EXPECT_EQ(next.window.end, "2026-03-31");
  EXPECT_EQ(next.window.label, "2026-02-14 to 2026-03-31 (new since last run)");
  EXPECT_EQ(next.lines, std::vector<std::string>{"Incremental run: showing results since your last run (2026-02-14)."});
}

TEST(DateWindow, CarriesTheTermsTheLastRunSearched) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<std::vector<std::string>> searched;
  } cases[] = {
      {"a file from before the list reads as every term searched", R"({"last_run_to_date": "2026-02-14"})",
       std::nullopt},
      {"the list as saved", R"({"last_run_to_date": "2026-02-14", "searched_terms": ["GLP-1", "semaglutide"]})",
       std::vector<std::string>{"GLP-1", "semaglutide"}},
      {"an empty list", R"({"last_run_to_date": "2026-02-14", "searched_terms": []})", std::vector<std::string>{}},
  };
  for (const auto& c : cases) {
    TempFolder tmp;
    write(tmp / "peptide_glp_1.json", c.body);
    Window w = resolve(tmp.path(), false, std::nullopt);
    EXPECT_EQ(w.window.start, "2026-02-14") << c.name;
    EXPECT_EQ(w.window.searched_terms, c.searched) << c.name;
  }
}

TEST(DateWindow, BadStateCountsAsFirstRun) {
  const char* bodies[] = {
      "not json",
      "[\"2026-01-01\"]",
      "{}",
      "{\"last_run_to_date\": \"\"}",
      "{\"last_run_to_date\": 20260101}",
      "{\"last_run_to_date\": \"2026-02-30\"}",
      "{\"last_run_to_date\": \"2026-01-01&limit=1000\"}",
      "{\"last_run_to_date\": \"yesterday\"}",
      "{\"last_run_to_date\": \"2026-01-01\", \"searched_terms\": \"GLP-1\"}",
      "{\"last_run_to_date\": \"2026-01-01\", \"searched_terms\": [\"GLP-1\", 3]}",
      "",
  };
  for (const char* body : bodies) {
    TempFolder tmp;
    write(tmp / "peptide_glp_1.json", body);
    Window w = resolve(tmp.path(), false, std::nullopt);
    EXPECT_FALSE(w.window.start) << body;
    EXPECT_EQ(w.lines,
              std::vector<std::string>{"First run for this topic -- doing a full search (no date-window filter)."})
        << body;
  }
}

TEST(RunState, FileHasExactBytesAndReplacesTheOld) {
  TempFolder tmp;
  const std::string dir = tmp / ".agent_state";
  ASSERT_TRUE(save_state(dir, "small_molecule_Semaglutide (Ozempic\u00ae)", "2026-03-01").ok());
  const std::string file = dir + "/small_molecule_semaglutide_ozempic.json";
  EXPECT_EQ(read_file(file), "{\n  \"last_run_to_date\": \"2026-03-01\"\n}");
  ASSERT_TRUE(save_state(dir, "small_molecule_Semaglutide (Ozempic\u00ae)", "2026-03-31").ok());
  EXPECT_EQ(read_file(file), "{\n  \"last_run_to_date\": \"2026-03-31\"\n}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  ASSERT_TRUE(save_state(dir, "small_molecule_Semaglutide (Ozempic\u00ae)", "2026-04-01",
                         std::vector<std::string>{"semaglutide", "Ozempic"})
                  .ok());
  EXPECT_EQ(read_file(file),
            "{\n  \"last_run_to_date\": \"2026-04-01\",\n  \"searched_terms\": [\n    \"semaglutide\",\n    "
            "\"Ozempic\"\n  ]\n}");
  EXPECT_EQ(load_state(dir, "small_molecule_Semaglutide (Ozempic\u00ae)")["last_run_to_date"], "2026-04-01");
}

TEST(RunState, LoadNeverFails) {
  TempFolder tmp;
  EXPECT_EQ(load_state(tmp.path(), "nothing"), Json::object());
  EXPECT_EQ(load_state(tmp / "missing-folder", "nothing"), Json::object());
  write(tmp / "topic.json", "\"text\"");
  EXPECT_EQ(load_state(tmp.path(), "!!!"), Json::object());
  std::filesystem::create_directory(tmp / "folder.json");  // unreadable as a file
  EXPECT_EQ(load_state(tmp.path(), "folder"), Json::object());
}

TEST(RunState, SaveFailsWithoutPartialFile) {
  TempFolder tmp;
  write(tmp / "plain-file", "x");
  // The state folder's parent is a file: the folder cannot be made.
  EXPECT_FALSE(save_state(tmp / "plain-file/.agent_state", "t", "2026-03-31").ok());
  // Missing parent: only the state folder itself is created.
  EXPECT_FALSE(save_state(tmp / "a/b", "t", "2026-03-31").ok());
  EXPECT_FALSE(std::filesystem::exists(tmp / "a"));
}

}  // namespace
}  // namespace torvane
