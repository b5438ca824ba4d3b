// The real torvane against the demo scenario: a second document from a run's saved run, and the
// openFDA key, which every openFDA request carries and nothing ever shows.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/ooxml/docx.h"

namespace torvane::e2e {
namespace {

const std::vector<std::string> HUMAN_INTAKE = {
    "--entity-type",
    "peptide",
    "--molecule",
    "GLP-1 receptor agonist",
    "--stage",
    "clinical",
    "--context",
    "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes.",
    "--full"};

/// The lines after the start-up check of the document templates.
std::vector<std::string> run_lines(const RunResult& run) {
  std::vector<std::string> lines;
  for (const auto& line : run.lines)
    if (line.rfind("[docx templates fix]", 0) != 0 && line.rfind("[pptx template fix]", 0) != 0) lines.push_back(line);
  return lines;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

/// Every file below `folder`; a document counts as the text of all its parts.
std::vector<std::pair<fs::path, std::string>> contents_below(const fs::path& folder) {
  std::vector<std::pair<fs::path, std::string>> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string text = read_text(it->path());
    for (const auto& part : ooxml::read_package_part_names(it->path().string()))
      text += ooxml::read_package_part(it->path().string(), part).value_or("");
    found.emplace_back(it->path(), text);
  }
  return found;
}

TEST(SavedRun, TheReportFromARealRunsSavedRunIsTheSameDocumentAndAsksNothing) {
  Install install;
  TempFolder logs;
  ReplayServer server(DEMO_SCENARIO_DIR, logs / "requests.log");
  ASSERT_GT(server.port(), 0);
  RunResult run = install.run(HUMAN_INTAKE, server.base());
  ASSERT_EQ(run.status, 0) << run.output();
  const std::string report = run.after("Report saved to: ");
  const size_t requests = server.requests().size();

  // Neither --report-type nor --generate-plan: the default report, as the run wrote it.
  RunResult again = install.run({"--from-run", report}, server.base());
  ASSERT_EQ(again.status, 0) << again.output();
  const std::string copy = again.after("Report saved to: ");
  EXPECT_EQ(copy, report.substr(0, report.size() - 5) + " (2).docx");
  const auto parts = ooxml::read_package_part_names(report);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(ooxml::read_package_part_names(copy), parts);
  for (const auto& part : parts)  // all but the time the file itself was written
    if (part != "docProps/core.xml") {
      EXPECT_EQ(ooxml::read_package_part(copy, part), ooxml::read_package_part(report, part)) << part;
    }
  EXPECT_EQ(again.lines.back(), run.lines.back());  // the same summary line
  EXPECT_EQ(again.err, "");

  // Another type from the report just rendered; the model is not asked without --generate-plan.
  RunResult other = install.run({"--from-run", copy, "--report-type", "competitive_intel"}, server.base());
  ASSERT_EQ(other.status, 0) << other.output();
  EXPECT_TRUE(other.after("Report saved to: ").find("CompetitiveIntelligence_Report_glp_1_receptor_agonist_") !=
              std::string::npos);
  EXPECT_EQ(server.requests().size(), requests);
  EXPECT_OOXML_VALID("'" + other.after("Report saved to: ") + "'");

  // A report without a saved run: one line, status 1, still no request.
  RunResult missing = install.run({"--from-run", (install.root() / "elsewhere.docx").string()}, server.base());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(run_lines(missing).size(), 1u) << missing.output();
  EXPECT_EQ(server.requests().size(), requests);
}

TEST(OpenFdaKey, EveryOpenFdaRequestCarriesItAndNoOutputReportOrStateShowsIt) {
  Install install;
  TempFolder logs;
  ReplayServer server(DEMO_SCENARIO_DIR, logs / "requests.log");
  ASSERT_GT(server.port(), 0);
  const std::string key = "k3y-SECRET-0042";
  RunResult run = install.run(with(HUMAN_INTAKE, {"--generate-plan"}), server.base(),
                              {{"SOLVANE_OPENFDA_API_KEY", "  " + key + " \n"}});
  ASSERT_EQ(run.status, 0) << run.output();

  size_t openfda = 0;
  for (const auto& request : server.requests()) {
    const std::string path = request["path"];
    if (path.rfind("/drug/", 0) != 0 && path.rfind("/animalandveterinary/", 0) != 0) {
      EXPECT_EQ(request.dump().find(key), std::string::npos) << "sent beyond openFDA: " << request.dump();
      continue;
    }
    ++openfda;
    EXPECT_EQ(std::string(request["query"]).rfind("api_key=" + key + "&", 0), 0u) << request.dump();
  }
  EXPECT_GT(openfda, 5u);

  EXPECT_EQ(run.output().find(key), std::string::npos) << run.output();
  const auto files = contents_below(install.root());
  EXPECT_GE(files.size(), 5u);  // report, plan, deck, run state, saved run
  for (const auto& [path, text] : files) EXPECT_EQ(text.find(key), std::string::npos) << path;

  // A blank key is no key.
  RunResult blank = install.run(HUMAN_INTAKE, server.base(), {{"SOLVANE_OPENFDA_API_KEY", "   "}});
  ASSERT_EQ(blank.status, 0) << blank.output();
  EXPECT_EQ(server.requests().back().dump().find("api_key"), std::string::npos);
}

// A bad --out is known before anything is asked; a missing folder is simply made.
TEST(OutPlace, AnUnwritablePlaceCostsNoRequestAndAMissingFolderIsMade) {
  Install install;
  TempFolder logs;
  ReplayServer server(DEMO_SCENARIO_DIR, logs / "requests.log");
  ASSERT_GT(server.port(), 0);
  std::ofstream(install.root() / "plain file") << "x";
  RunResult bad =
      install.run(with(HUMAN_INTAKE, {"--out", "plain file/report.docx", "--generate-plan"}), server.base());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(run_lines(bad),
            (std::vector<std::string>{"Cannot write the report to plain file/report.docx: cannot create "
                                      "the folder plain file (Not a directory)."}))
      << bad.output();
  EXPECT_TRUE(server.requests().empty());

  RunResult good =
      install.run(with(HUMAN_INTAKE, {"--out", "new/folder/report.docx", "--generate-plan"}), server.base());
  ASSERT_EQ(good.status, 0) << good.output();
  EXPECT_EQ(good.after("Report saved to: "), "new/folder/report.docx");
  EXPECT_TRUE(fs::is_regular_file(install.root() / "new/folder/report.docx"));
  const std::string plan = good.after("Product Development Plan saved to: ");
  EXPECT_EQ(fs::path(plan).parent_path(), "new/folder");
  EXPECT_EQ(fs::path(good.after("Investor Deck draft saved to: ")).parent_path(), "new/folder");
}

}  // namespace
}  // namespace torvane::e2e
