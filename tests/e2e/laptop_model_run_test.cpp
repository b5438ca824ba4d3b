// A report run of the real torvane with its model on a laptop without a GPU: the loopback model
// server reads prompts and writes answers at a CPU's pace (scaled up here), gives a request 4k
// tokens of context unless it asks for more and drops the front of a prompt that does not fit.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support.h"
#include "laptop_ollama.h"

namespace torvane::e2e {
namespace {

// A briefing of 40,000 characters (the most an attachment gives the model), its last line the one
// the summary must have seen.
std::string long_briefing() {
  const std::string paragraph =
      "The lead analog is a long-acting GLP-1 receptor agonist peptide for once-weekly subcutaneous dosing; "
      "IND-enabling toxicology showed only the class's gastrointestinal effects.\n";
  std::string text;
  while (text.size() < 40000 - 60) text += paragraph;
  text.resize(40000 - 60);
  text += "\nEND OF BRIEFING: the Phase 1 study completes in Q3.";
  text.resize(40000, '.');
  return text;
}

TEST(LaptopModelRun, EveryAiStepFinishesWithAContextThatFitsItsPrompt) {
  struct Case {
    const char* name;
    std::string version;
    bool takes_schemas;
    std::string json_format;  // what the JSON steps send as `format`
  } cases[] = {
      {"a current release", "0.12.6", true, "schema"},
      {"a release before structured outputs", "0.4.7", false, "json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    ReplayServer server(DEMO_SCENARIO_DIR, install.root() / "requests.log");
    std::vector<testing::ScriptedAnswer> answers = testing::scenario_answers(DEMO_SCENARIO_DIR);
    const std::string briefing_path = (install.root() / "briefing.txt").string();
    std::ofstream(briefing_path) << long_briefing();
    testing::LaptopSettings laptop;
    laptop.speed = 200;  // a run's ten minutes of model time in a few seconds
    laptop.version = c.version;
    laptop.takes_schemas = c.takes_schemas;
    laptop.installed = {"llama3.2:3b"};
    testing::LaptopOllama model(answers, laptop);

    RunResult run = install.run(
        {"--entity-type", "peptide", "--molecule", "GLP-1 receptor agonist", "--stage", "clinical", "--context",
         "Once-weekly injectable peptide for obesity.", "--full", "--context-file", briefing_path},
        server.base(), {{"SOLVANE_OLLAMA_BASE", model.base()}});
    ASSERT_EQ(run.status, 0) << run.output();
    for (const auto& line : run.lines) {
      EXPECT_EQ(line.find("skipped"), std::string::npos) << line;
      EXPECT_EQ(line.find("may have cut"), std::string::npos) << line;
    }
    EXPECT_TRUE(run.has("Local AI cost: ")) << run.output();
    EXPECT_TRUE(run.has("  [Attachment] Read 'briefing.txt' (40000 chars extracted, summarized")) << run.output();

    int json_steps = 0;
    for (const auto& served : model.served()) {
      const std::string step = testing::step_of(answers, served.prompt);
      SCOPED_TRACE(step);
      EXPECT_NE(step, "unknown");
      ASSERT_TRUE(served.num_ctx);
      EXPECT_GE(served.context, served.prompt_tokens + served.answer_tokens);
      EXPECT_FALSE(served.prompt_cut);
      EXPECT_FALSE(served.answer_cut);
      EXPECT_TRUE(served.delivered);
      EXPECT_TRUE(served.streamed);
      if (!served.format.empty()) {
        ++json_steps;
        EXPECT_EQ(served.format, c.json_format);
      }
      if (step == "attachment_summary") {
        EXPECT_NE(served.prompt.find("END OF BRIEFING"), std::string::npos) << "the briefing's end was not sent";
      }
    }
    EXPECT_EQ(json_steps, 6);  // class expansion, verification, three trial snapshots, synthesis
    // The saved run keeps what the model cost.
    int saved = 0;
    for (const auto& entry : fs::directory_iterator(install.state_dir() / "saved_runs")) {
      auto record = parse_json(read_text(entry.path()));
      ASSERT_TRUE(record);
      EXPECT_GE((*record)["model_use"]["requests"].get<int>(), 12) << entry.path();
      ++saved;
    }
    EXPECT_EQ(saved, 1);
    // One context size for the run: the model is loaded once.
    int loads = 0;
    for (const auto& served : model.served()) loads += served.loaded;
    EXPECT_EQ(loads, 1);
  }
}

}  // namespace
}  // namespace torvane::e2e
