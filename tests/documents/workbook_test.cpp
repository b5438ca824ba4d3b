#include "documents/workbook.h"

#include <gtest/gtest.h>

#include <string>

#include "loopback_server.h"
#include "ooxml_check.h"
#include "platform/files.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

constexpr const char* READER = TORVANE_FIXTURES_DIR "/../support/read_xlsx.py";

Profile load_profile(const std::string& name) { return testing::profile_fixture("profiles/" + name); }

WorkbookRun run_of(int year, int month, int day) {
  WorkbookRun run;
  run.run_at.tm_year = year - 1900;
  run.run_at.tm_mon = month - 1;
  run.run_at.tm_mday = day;
  run.run_at.tm_hour = 9;
  run.model = "llama3.2:3b";
  run.report_path = "/reports/Report.docx";
  return run;
}

// The workbook as an independent reader (openpyxl) sees it.
Json read_back(const std::string& path) {
  const auto result = testing::run_command(std::string("'") + READER + "' '" + path + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  auto json = parse_json(result.output);
  EXPECT_TRUE(json) << result.output;
  return json ? *json : Json::object();
}

const Json& sheet(const Json& book, const std::string& name) {
  for (const Json& s : book["sheets"])
    if (s["name"] == name) return s;
  static const Json none = Json::object();
  ADD_FAILURE() << "no sheet " << name;
  return none;
}

// The data rows (below the header) of a sheet, column `col`.
std::vector<Json> column(const Json& s, size_t col) {
  std::vector<Json> cells;
  for (size_t r = 1; r < s["rows"].size(); ++r)
    cells.push_back(col < s["rows"][r].size() ? s["rows"][r][col] : Json::object());
  return cells;
}

TEST(EvidenceWorkbook, SheetsHoldTheProfilesFiguresAsTypedCells) {
  testing::TempFolder folder("workbook");
  const Profile profile = load_profile("human_glp1_class_handwritten.json");
  const std::string path = folder.path() + "/run.xlsx";
  ASSERT_TRUE(write_workbook(profile, run_of(2026, 12, 17), path));
  EXPECT_OOXML_VALID("'" + path + "'");
  const Json book = read_back(path);

  std::vector<std::string> names;
  for (const Json& s : book["sheets"]) names.push_back(s["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Summary", "Comparables", "Patents & exclusivity", "Adverse events", "Recalls",
                                      "Labels", "Prices (NADAC)", "Trials", "Orphan designations", "News", "Sources"}));
  EXPECT_EQ(book["created"], "2026-12-17T09:00:00");

  // Every table: a bold header, frozen below it, an autofilter over it and its rows.
  for (const char* name : {"Comparables", "Adverse events", "Recalls", "Prices (NADAC)", "Trials"}) {
    const Json& s = sheet(book, name);
    EXPECT_EQ(s["freeze"], "A2") << name;
    ASSERT_FALSE(s["rows"].empty()) << name;
    for (const Json& cell : s["rows"][0]) EXPECT_TRUE(cell["bold"].get<bool>()) << name;
    EXPECT_TRUE(s["filter"].is_string() && s["filter"].get<std::string>().rfind("A1:", 0) == 0) << name << s["filter"];
  }

  const OpenFdaRecord& openfda = *profile.openfda;
  const Json& comparables = sheet(book, "Comparables");
  ASSERT_EQ(column(comparables, 2).size(), openfda.approvals.size());
  EXPECT_EQ(column(comparables, 2)[0]["value"], "NDA213051");
  EXPECT_EQ(column(comparables, 2)[0]["link"], openfda.approvals[0].url);
  EXPECT_EQ(column(comparables, 5)[0]["type"], "date");
  EXPECT_EQ(column(comparables, 5)[0]["value"], "2019-09-20");
  EXPECT_EQ(column(comparables, 5)[0]["format"], "yyyy-mm-dd");

  const Json& events = sheet(book, "Adverse events");
  EXPECT_EQ(column(events, 2)[0]["type"], "number");
  EXPECT_EQ(column(events, 2)[0]["value"], openfda.adverse_events.total_reports);
  EXPECT_EQ(column(events, 2).size(), 1 + openfda.adverse_events.per_term_totals.size() +
                                          openfda.adverse_events.top_reactions.size() +
                                          openfda.adverse_events.serious_breakdown.size());

  const Json& prices = sheet(book, "Prices (NADAC)");
  ASSERT_EQ(column(prices, 1).size(), 2u);
  EXPECT_EQ(column(prices, 1)[0]["type"], "number");
  EXPECT_DOUBLE_EQ(column(prices, 1)[1]["value"].get<double>(), 31.24481);
  EXPECT_NE(column(prices, 1)[1]["format"].get<std::string>().find("0.00"), std::string::npos);
  EXPECT_EQ(column(prices, 2)[1]["value"], "EA");
  EXPECT_EQ(column(prices, 3)[1]["value"], "2024-06-19");

  const Json& trials = sheet(book, "Trials");
  ASSERT_EQ(column(trials, 0).size(), profile.related_trials.trials.size());
  EXPECT_EQ(column(trials, 0)[0]["link"], profile.related_trials.trials[0]["url"]);
  EXPECT_EQ(column(trials, 7)[0]["type"], "number");
  EXPECT_EQ(column(trials, 5)[0]["value"], "2023-09") << "a month alone stays text";

  const Json& orphan = sheet(book, "Orphan designations");
  EXPECT_EQ(column(orphan, 4)[0]["value"], "2019-05-14");
  EXPECT_EQ(column(orphan, 6)[0]["type"], "empty") << "N/A is no date";

  // Nothing to show: the first row says why.
  EXPECT_EQ(sheet(book, "News")["rows"][0][0]["value"],
            "No headline was found for \"\"GLP-1 receptor agonist\" Prader-Willi syndrome\".");
  EXPECT_EQ(sheet(book, "Recalls")["rows"].size(), 1 + openfda.recalls.size());
}

TEST(EvidenceWorkbook, SourcesThatWereNotAskedOrFailedSaySoInsteadOfAnEmptyTable) {
  testing::TempFolder folder("workbook");
  struct Case {
    const char* label;
    std::function<void(Profile&)> change;
    const char* sheet;
    const char* first_row;
  };
  const std::vector<Case> cases = {
      {"animal: no recalls lookup", [](Profile&) {}, "Recalls",
       "Recalls are looked up for human assets only (openFDA drug enforcement reports)."},
      {"animal: NADAC is not applicable", [](Profile&) {}, "Prices (NADAC)",
       "Not searched: Medicaid NADAC prices human outpatient drugs, not animal-health products."},
      {"failed recall lookup",
       [](Profile& p) {
         p = load_profile("human_glp1_class_handwritten.json");
         p.openfda->recalls.clear();
         p.openfda->failed_queries = {{"drug/enforcement.json"}};
       },
       "Recalls", nullptr},
  };
  for (const Case& c : cases) {
    Profile profile = load_profile("animal_spinosad_handwritten.json");
    c.change(profile);
    const std::string path = folder.path() + "/case.xlsx";
    ASSERT_TRUE(write_workbook(profile, run_of(2026, 1, 2), path)) << c.label;
    const Json book = read_back(path);
    const Json& rows = sheet(book, c.sheet)["rows"];
    ASSERT_FALSE(rows.empty()) << c.label;
    const std::string first = rows[0][0]["value"].is_string() ? rows[0][0]["value"].get<std::string>() : "";
    if (c.first_row)
      EXPECT_EQ(first, c.first_row) << c.label;
    else
      EXPECT_NE(first.find("No answer from openFDA (drug/enforcement.json)."), std::string::npos) << c.label << first;
    EXPECT_EQ(rows.size(), 1u) << c.label;
  }
}

TEST(EvidenceWorkbook, TheSameRunGivesTheSameBytesAndNoCellPassesExcelsLimit) {
  testing::TempFolder folder("workbook");
  Profile profile = load_profile("human_glp1_class_handwritten.json");
  profile.intake.context = std::string(40000, 'x');
  const std::string first = folder.path() + "/a.xlsx", second = folder.path() + "/b.xlsx";
  ASSERT_TRUE(write_workbook(profile, run_of(2025, 3, 4), first));
  ASSERT_TRUE(write_workbook(profile, run_of(2025, 3, 4), second));
  EXPECT_EQ(read_file(first), read_file(second));

  const Json book = read_back(first);
  const Json& summary = sheet(book, "Summary");
  bool found = false;
  for (const Json& row : summary["rows"])
    if (row[0]["value"] == "Additional context") {
      found = true;
      const std::string text = row[1]["value"];
      EXPECT_LE(text.size(), XLSX_CELL_LIMIT);
      EXPECT_NE(text.find("[cut: Excel holds at most 32,767 characters in a cell]"), std::string::npos);
      EXPECT_TRUE(row[1]["wrap"].get<bool>());
    }
  EXPECT_TRUE(found);

  // A folder that cannot be written: a clear failure, nothing half-written left.
  const Status failed = write_workbook(profile, run_of(2025, 3, 4), folder.path() + "/missing/c.xlsx");
  EXPECT_FALSE(failed);
  EXPECT_NE(failed.reason().find("c.xlsx"), std::string::npos) << failed.reason();
}

}  // namespace
}  // namespace torvane
