#include "ai/intake_parse.h"

#include <algorithm>
#include <optional>
#include <regex>

#include "ai/ollama.h"
#include "core/text.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

constexpr size_t FALLBACK_MOLECULE_LENGTH = 300;

constexpr std::string_view INTAKE_PARSE_PROMPT =
    R"PROMPT(You are helping structure a free-text description of a therapeutic asset into a
regulatory-intake form. The user typed the following, all in one box (name/structure/sequence
of the asset, plus a description including type, stage, target, mechanism of action, and any
other context):

"""«freetext»"""

Extract what you can. For entity_type, stage, and species, ONLY set a guess if the text is
genuinely explicit or very strongly implied -- when in doubt, use null and "low" confidence
rather than guessing, since a human will be asked to confirm or correct every field regardless.

Respond with ONLY valid JSON, no commentary, in exactly this shape:
{
  "molecule": "the specific molecule/target name, structure, or sequence as best identified",
  "entity_type_guess": "small_molecule" or "peptide" or "natural_product" or "biologic_gene_cell_therapy" or null,
  "entity_type_confidence": "high" or "medium" or "low",
  "stage_guess": "preclinical" or "clinical" or "approval_manufacturing" or "post_market" or null,
  "stage_confidence": "high" or "medium" or "low",
  "species_guess": "human" or "animal" or null,
  "species_confidence": "high" or "medium" or "low",
  "moa_guess": "the mechanism of action as described, or null if not mentioned",
  "moa_confidence": "high" or "medium" or "low",
  "context_summary": "the rest of the description, cleaned up, minus the molecule name itself -- this becomes the 'additional context' field"
})PROMPT";

Json fallback_record(const std::string& cleaned) {
  std::string molecule = take_cp(cleaned, FALLBACK_MOLECULE_LENGTH);
  return Json{{"molecule", molecule.empty() ? "Not specified" : molecule},
              {"entity_type_guess", nullptr},
              {"entity_type_confidence", "low"},
              {"stage_guess", nullptr},
              {"stage_confidence", "low"},
              {"species_guess", nullptr},
              {"species_confidence", "low"},
              {"moa_guess", nullptr},
              {"moa_confidence", "low"},
              {"context_summary", cleaned}};
}

// A guess counts only when it is exactly one of the vocabulary's keys.
Json guess(const Json& answer, const std::string& key, const Vocabulary& allowed) {
  const Json* value = member(answer, key);
  if (value && value->is_string() && has_key(allowed, value->get<std::string>())) return *value;
  return nullptr;
}

// The model often answers a stage in trial words ("Phase 2") rather than a key.
std::optional<std::string> stage_of_words(const std::string& raw) {
  // A stage is a few words; a longer answer is not read as one.
  if (raw.size() > 60) return std::nullopt;
  std::string text;
  for (char c : to_lower(raw)) text += (c == '_' || c == '-') ? ' ' : c;
  text = clean_text(text);
  for (const auto& [key, label] : STAGES()) {
    std::string spaced = key;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    if (text == spaced) return key;
  }
  static const std::regex phase(R"(phase ?(1|2|3|i|ii|iii)[ab]?( ?/ ?(1|2|3|i|ii|iii)[ab]?)?( .*)?)");
  if (std::regex_match(text, phase)) return "clinical";
  static const std::vector<std::pair<std::string, std::string>> words = {
      {"ind enabling", "preclinical"}, {"pre clinical", "preclinical"}, {"approved", "post_market"},
      {"marketed", "post_market"},     {"postmarket", "post_market"},
  };
  for (const auto& [word, key] : words)
    if (text == word) return key;
  return std::nullopt;
}

Json stage_guess(const Json& answer) {
  const Json* value = member(answer, "stage_guess");
  if (!value || !value->is_string()) return nullptr;
  if (has_key(STAGES(), value->get<std::string>())) return *value;
  if (auto key = stage_of_words(value->get<std::string>())) return *key;
  return nullptr;
}

// Passed on as the model wrote it ("High" stays "High"); "low" when not set.
std::string confidence(const Json& answer, const std::string& key) {
  const Json* value = member(answer, key);
  if (!is_set(value)) return "low";
  return text_of(*value, false);
}

}  // namespace

Json parse_freetext_intake(Context& ctx, const std::string& freetext, bool use_ollama) {
  const std::string cleaned = clean_text(freetext);
  Json record = fallback_record(cleaned);
  if (!use_ollama || cleaned.empty()) return record;

  static const Json INTAKE_SCHEMA = object_schema({{"molecule", text_schema()},
                                                   {"entity_type_guess", nullable_text_schema()},
                                                   {"entity_type_confidence", text_schema()},
                                                   {"stage_guess", nullable_text_schema()},
                                                   {"stage_confidence", text_schema()},
                                                   {"species_guess", nullable_text_schema()},
                                                   {"species_confidence", text_schema()},
                                                   {"moa_guess", nullable_text_schema()},
                                                   {"moa_confidence", text_schema()},
                                                   {"context_summary", text_schema()}});
  JsonGeneration generation =
      ollama_generate_json(ctx, run_ollama_settings(ctx), fill_prompt(INTAKE_PARSE_PROMPT, {{"freetext", freetext}}),
                           {"Free-text intake parsing", &INTAKE_SCHEMA});
  if (!generation) {
    ctx.out.line(printable("  [Free-text intake parsing skipped: " + generation.failure().text + "]"));
    return record;
  }
  const Json& answer = *generation;

  std::string molecule = member_text(answer, "molecule");
  if (!molecule.empty()) record["molecule"] = molecule;
  record["entity_type_guess"] = guess(answer, "entity_type_guess", ENTITY_TYPES());
  record["entity_type_confidence"] = confidence(answer, "entity_type_confidence");
  record["stage_guess"] = stage_guess(answer);
  record["stage_confidence"] = confidence(answer, "stage_confidence");
  record["species_guess"] = guess(answer, "species_guess", SPECIES());
  record["species_confidence"] = confidence(answer, "species_confidence");
  std::string moa = member_text(answer, "moa_guess");
  record["moa_guess"] = names_nothing(moa) ? Json(nullptr) : Json(moa);
  record["moa_confidence"] = confidence(answer, "moa_confidence");
  std::string summary = member_text(answer, "context_summary");
  record["context_summary"] = summary.empty() ? cleaned : summary;
  return record;
}

}  // namespace torvane
