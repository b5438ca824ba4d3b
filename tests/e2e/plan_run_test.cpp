// Report runs with --generate-plan: the report, the development plan and the draft investor deck,
// with and without the model, and a deck that cannot be saved.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "e2e_support.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/extract/docx_text.h"
#include "platform/ooxml/docx.h"

namespace torvane::e2e {
namespace {

const std::vector<std::string> HUMAN_PLAN_RUN = {
    "--entity-type",
    "peptide",
    "--molecule",
    "GLP-1 receptor agonist",
    "--stage",
    "clinical",
    "--context",
    "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes.",
    "--no-related-trials",
    "--generate-plan",
    "--moa",
    "Selective GLP-1 receptor agonism. Slows gastric emptying"};
const std::vector<std::string> ANIMAL_PLAN_RUN = {
    "--entity-type", "small_molecule", "--molecule", "spinosad", "--stage",     "approval_manufacturing",
    "--species",     "animal",         "--context",  "",         "--no-ollama", "--generate-plan"};

struct Outputs {
  fs::path report, plan, deck;
};

Outputs outputs_of(const Install& install, const std::string& slug) {
  const std::string date = today();
  return {install.reports_dir() / ("Torvane_Report_" + slug + "_" + date + ".docx"),
          install.reports_dir() / ("ProductDevelopmentPlan_" + slug + "_" + date + ".docx"),
          install.reports_dir() / ("InvestorDeck_DRAFT_" + slug + "_" + date + ".pptx")};
}

/// The lines from "Report saved to: " to the end, without the logo notes.
std::vector<std::string> tail_from_report(const RunResult& run) {
  std::vector<std::string> tail;
  for (int at = run.find("Report saved to: "); at >= 0 && at < static_cast<int>(run.lines.size()); ++at)
    if (run.lines[at].rfind("[Logo] ", 0) != 0) tail.push_back(run.lines[at]);
  return tail;
}

/// The text of every paragraph of one slide, each followed by "|".
std::string slide_text(const fs::path& deck, int number) {
  pugi::xml_document xml;
  xml.load_string(ooxml::read_package_part(deck.string(), "ppt/slides/slide" + std::to_string(number) + ".xml")
                      .value_or("")
                      .c_str());
  std::string text;
  for (auto p : xml.select_nodes("//a:p")) {
    for (auto t : p.node().select_nodes(".//a:t")) text += t.node().text().get();
    text += "|";
  }
  return text;
}

TEST(PlanRun, WritesTheReportThePlanAndTheDeckWithTheModel) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  RunResult run = install.run(HUMAN_PLAN_RUN, server.base());
  ASSERT_EQ(run.status, 0) << run.output();

  const Outputs out = outputs_of(install, "glp_1_receptor_agonist");
  std::vector<std::string> tail = tail_from_report(run);
  ASSERT_EQ(tail.size(), 8u) << run.output();
  // The model's cost is told once its last request (the plan's) is behind it.
  EXPECT_EQ(tail[6].rfind("Local AI cost: ", 0), 0u) << tail[6];
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.end() - 2),
            (std::vector<std::string>{
                "Report saved to: " + out.report.string(), "", "Building Product Development Plan...",
                "Product Development Plan saved to: " + out.plan.string(), "Building draft Investor Deck...",
                "Investor Deck draft saved to: " + out.deck.string()}));
  EXPECT_EQ(tail.back().rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);

  // The plan request had its scripted answer, and the deck shows it.
  int plan_requests = 0;
  for (const auto& request : server.requests()) {
    std::string body = request["body"].is_string() ? request["body"].get<std::string>() : "";
    if (body.find("You are a drug-development strategy consultant") == std::string::npos) continue;
    ++plan_requests;
    EXPECT_EQ(request["status"], 200);
  }
  EXPECT_EQ(plan_requests, 1);
  const Json plan = scripted_answer("ollama/generate_plan_human_handwritten.json");
  EXPECT_EQ(slide_text(out.deck, 1),
            "GLP-1 receptor agonist|Peptide \u2014 Clinical \u2014 DRAFT for internal use, edit "
            "before sharing|");
  EXPECT_EQ(slide_text(out.deck, 2),
            "Asset & Mechanism of Action|Selective GLP-1 receptor agonism.|Slows gastric emptying.|");
  EXPECT_EQ(slide_text(out.deck, 6), "Development Plan|" + plan["development_stages"].get<std::string>() + ".|");

  // The demo's model answers agree with the verdicts computed from the demo's own data: no AI
  // passage of the report, the plan or the deck carries the note, and every one shows the verdicts.
  const std::string differs = "This AI reading differs from the computed verdict above";
  for (const fs::path& document : {out.report, out.plan}) {
    DocxParagraphs body = read_docx_body_paragraphs(document.string());
    EXPECT_EQ(body.error, "");
    bool shows_verdicts = false;
    for (const auto& paragraph : body.paragraphs) {
      EXPECT_EQ(paragraph.find(differs), std::string::npos) << document << ": " << paragraph;
      shows_verdicts = shows_verdicts || paragraph == "Verdict at a glance";
    }
    EXPECT_TRUE(shows_verdicts) << document;
  }
  for (int slide = 1; slide <= 13; ++slide)
    EXPECT_EQ(slide_text(out.deck, slide).find(differs), std::string::npos) << slide_text(out.deck, slide);
  EXPECT_EQ(slide_text(out.deck, 4).rfind("Verdict at a glance|", 0), 0u);
  for (const auto& line : run.lines) EXPECT_EQ(line.find("the AI reading differs"), std::string::npos) << line;

  EXPECT_OOXML_VALID(READER_PAGES + "'" + out.report.string() + "' '" + out.plan.string() + "'");
  EXPECT_OOXML_VALID("--render --expect-pages 14 '" + out.deck.string() + "'");
}

TEST(PlanRun, WithoutTheModelBothDocumentsCarryTheirFallbacks) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  RunResult run = install.run(ANIMAL_PLAN_RUN, server.base());
  ASSERT_EQ(run.status, 0) << run.output();
  const Outputs out = outputs_of(install, "spinosad");
  EXPECT_TRUE(run.has("Investor Deck draft saved to: " + out.deck.string())) << run.output();
  for (const auto& request : server.requests()) EXPECT_NE(request["path"], "/api/generate");
  EXPECT_EQ(slide_text(out.deck, 5),
            "Development Plan|AI-generated plan wasn't available for this run -- see the "
            "Product Development Plan document.|");
  EXPECT_OOXML_VALID(READER_PAGES + "'" + out.plan.string() + "'");
  EXPECT_OOXML_VALID("--render --expect-pages 8 '" + out.deck.string() + "'");
}

// What the deck's name already holds is never written over, even a folder: the deck takes the next
// free name. (A deck that cannot be saved at all is the run test's table of failing writers.)
TEST(PlanRun, ADeckNameAlreadyTakenGetsTheNextFreeName) {
  Install install;
  ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
  ASSERT_GT(server.port(), 0);
  const Outputs out = outputs_of(install, "glp_1_receptor_agonist");
  fs::create_directories(out.deck);

  RunResult run = install.run(HUMAN_PLAN_RUN, server.base());
  EXPECT_EQ(run.status, 0) << run.output();
  fs::path deck = out.deck;
  deck.replace_filename(out.deck.stem().string() + " (2)" + out.deck.extension().string());
  std::vector<std::string> tail = tail_from_report(run);
  ASSERT_EQ(tail.size(), 8u) << run.output();
  EXPECT_EQ(tail[3], "Product Development Plan saved to: " + out.plan.string());
  EXPECT_EQ(tail[5], "Investor Deck draft saved to: " + deck.string());
  EXPECT_EQ(tail[6].rfind("Local AI cost: ", 0), 0u) << tail[6];
  EXPECT_EQ(tail[7].rfind("REGULATORY_SUMMARY_JSON:", 0), 0u);
  EXPECT_EQ(run.err, "");

  EXPECT_TRUE(fs::is_directory(out.deck));
  EXPECT_TRUE(fs::is_empty(out.deck));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(install.reports_dir())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{deck.filename(), out.deck.filename(), out.plan.filename(),
                                             out.report.filename()}));
  EXPECT_OOXML_VALID("--render --expect-pages 14 '" + deck.string() + "'");
}

}  // namespace
}  // namespace torvane::e2e
