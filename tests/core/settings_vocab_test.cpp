#include <gtest/gtest.h>

#include <map>

#include "core/context.h"
#include "core/settings.h"
#include "core/vocab.h"

namespace torvane {
namespace {

TEST(Settings, OllamaModelTrimmedWithDefault) {
  struct Case {
    std::optional<std::string> env;
    std::string expected;
  } cases[] = {
      {std::nullopt, "llama3"},         {"", "llama3"},           {"   ", "llama3"},
      {" mistral:7b \n", "mistral:7b"}, {"llama3.1", "llama3.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(get_ollama_model(c.env), c.expected) << c.env.value_or("<absent>");
}

TEST(Settings, OllamaTimeoutWholeNumberOrNinety) {
  struct Case {
    std::optional<std::string> env;
    int expected;
  } cases[] = {
      {std::nullopt, 90},
      {"", 90},
      {"  45  ", 45},
      {"abc", 90},
      {"+30", 30},
      {"-5", -5},
      {"0", 0},
      {"4.5", 90},
      {"45s", 90},
      {"+", 90},
      {"99999999999999999999", 90},
  };
  for (const auto& c : cases) EXPECT_EQ(get_ollama_timeout(c.env), c.expected) << c.env.value_or("<absent>");
}

TEST(Settings, OpenFdaApiKeyTrimmedBlankIsAbsent) {
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {"  abc123 \n", "abc123"},
  };
  for (const auto& c : cases) EXPECT_EQ(get_openfda_api_key(c.env), c.expected) << c.env.value_or("<absent>");
}

TEST(Settings, ServiceBasesFromEnvironment) {
  std::map<std::string, std::string> env;
  auto getenv = [&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  ServiceBases defaults = ServiceBases::from_environment(getenv);
  EXPECT_EQ(defaults.openfda, "https://api.fda.gov");
  EXPECT_EQ(defaults.ollama, "http://localhost:11434");

  // OLLAMA_HOST as Ollama's own client reads it: bare means http on 11434, a scheme brings its own default port.
  const std::pair<const char*, const char*> hosts[] = {
      {"0.0.0.0", "http://0.0.0.0:11434"},
      {" gpu-box ", "http://gpu-box:11434"},
      {"gpu-box:8080", "http://gpu-box:8080"},
      {":8080", "http://127.0.0.1:8080"},
      {"gpu-box/ollama/", "http://gpu-box:11434/ollama"},
      {"::1", "http://[::1]:11434"},
      {"[::1]", "http://[::1]:11434"},
      {"[::1]:9000", "http://[::1]:9000"},
      {"http://gpu-box:8080/", "http://gpu-box:8080"},
      {"https://ollama.example.org", "https://ollama.example.org"},
      {"http://gpu-box", "http://gpu-box"},
      {"  ", "http://localhost:11434"},
  };
  for (const auto& [host, expected] : hosts) {
    env["OLLAMA_HOST"] = host;
    EXPECT_EQ(ServiceBases::from_environment(getenv).ollama, expected) << host;
  }
  env["SOLVANE_OLLAMA_BASE"] = "http://127.0.0.1:5000";
  env["SOLVANE_OPENFDA_BASE"] = " http://127.0.0.1:4000/ ";
  env["SOLVANE_NEWS_BASE"] = "";
  ServiceBases bases = ServiceBases::from_environment(getenv);
  EXPECT_EQ(bases.ollama, "http://127.0.0.1:5000");
  EXPECT_EQ(bases.openfda, "http://127.0.0.1:4000");
  EXPECT_EQ(bases.news, "https://news.google.com");
}

TEST(Vocabularies, KeysLabelsAndOrder) {
  EXPECT_EQ(label_of(ENTITY_TYPES(), "biologic_gene_cell_therapy"), "Biologic / Gene & Cell Therapy");
  EXPECT_EQ(label_of(STAGES(), "approval_manufacturing"), "Approval & Manufacturing");
  EXPECT_EQ(label_of(SPECIES(), "animal"), "Animal / Veterinary");
  EXPECT_EQ(label_of(STAGES(), "phase_9"), "phase_9");  // unknown keys are shown as they are
  EXPECT_EQ(STAGE_ORDER(),
            (std::vector<std::string>{"preclinical", "clinical", "approval_manufacturing", "post_market"}));
  EXPECT_EQ(stage_rank("post_market"), 3);
  EXPECT_EQ(stage_rank("Post_Market"), -1);
}

std::string validation_message(const std::string& entity_type, const std::string& stage,
                               const std::optional<std::string>& species) {
  try {
    if (species)
      validate_intake(entity_type, stage, *species);
    else
      validate_intake(entity_type, stage);
  } catch (const ValidationError& e) {
    return e.what();
  }
  return "";
}

TEST(ValidateIntake, ExactMessagesFirstFailureWins) {
  const std::string entity_message =
      "entity_type must be one of ['small_molecule', 'peptide', 'natural_product', 'biologic_gene_cell_therapy'] "
      "(biologics are out of scope for this product family right now) -- got ";
  const std::string stage_message =
      "stage must be one of ['preclinical', 'clinical', 'approval_manufacturing', 'post_market'] -- got ";
  const std::string species_message = "species must be one of ['human', 'animal'] -- got ";
  struct Case {
    const char* name;
    std::string entity_type, stage;
    std::optional<std::string> species;
    std::string expected;
  } cases[] = {
      {"biologic accepted", "biologic_gene_cell_therapy", "post_market", "animal", ""},
      {"species defaults to human", "peptide", "clinical", std::nullopt, ""},
      {"keys are case-sensitive", "Peptide", "clinical", "human", entity_message + "'Peptide'"},
      {"entity type reported before stage", "x", "y", "z", entity_message + "'x'"},
      {"stage", "peptide", "phase_1", "human", stage_message + "'phase_1'"},
      {"species", "peptide", "clinical", "plant", species_message + "'plant'"},
      {"empty species", "peptide", "clinical", "", species_message + "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(validation_message(c.entity_type, c.stage, c.species), c.expected) << c.name;
}

}  // namespace
}  // namespace torvane
