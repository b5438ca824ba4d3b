#include "desktop/intake_flow.h"

#include <algorithm>
#include <filesystem>

#include "core/text.h"
#include "desktop/panel_text.h"
#include "platform/unicode.h"

namespace mirevo {

using namespace torvane;

namespace {

std::string nonblank_member(const Json& record, std::string_view key) {
  std::string value = string_member(record, key);
  return trim(value).empty() ? std::string() : value;
}

// The guess to preselect: a key of the vocabulary, else the fallback.
std::string preselection(const Json& parsed, const std::string& field, const Vocabulary& vocabulary,
                         const std::string& fallback) {
  std::string guess = string_member(parsed, field + "_guess");
  return has_key(vocabulary, guess) ? guess : fallback;
}

}  // namespace

std::optional<std::string> confident_guess(const Json& parsed, const std::string& field, const Vocabulary* vocabulary) {
  std::string guess = nonblank_member(parsed, field + "_guess");
  if (guess.empty() || string_member(parsed, field + "_confidence") != "high") return std::nullopt;
  if (vocabulary && !has_key(*vocabulary, guess)) return std::nullopt;
  return guess;
}

std::string resolve_molecule(const Json& parsed, const std::string& description) {
  std::string molecule = nonblank_member(parsed, "molecule");
  return molecule.empty() ? take_cp(description, MOLECULE_FROM_DESCRIPTION_LENGTH) : molecule;
}

std::string resolve_context(const std::string& description, bool* cut) {
  const std::string context = trim(description);
  const std::string kept = take_cp(context, MAX_CONTEXT_LENGTH);
  if (cut) *cut = kept.size() < context.size();
  return kept;
}

std::string resolve_ai_summary(const Json& parsed, const std::string& description) {
  std::string summary = one_line_text(nonblank_member(parsed, "context_summary"), 1000);
  return summary == clean_text(description) ? std::string() : summary;
}

std::vector<std::string> preview_keywords(const Json& preview, const std::string& molecule) {
  std::vector<std::string> keywords;
  for (const std::string& keyword : string_items(preview, "keywords_preview")) {
    if (keywords.size() == MAX_PREVIEW_KEYWORDS) break;
    std::string shown = one_line_text(keyword);
    if (!shown.empty()) keywords.push_back(shown);
  }
  if (keywords.empty()) keywords.push_back(molecule);
  return keywords;
}

std::vector<std::string> search_terms_from_lines(const std::string& text) {
  std::vector<std::string> terms;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A pasted tab or carriage return must not reach the agent's argument inside a term.
    std::string term = trim(one_line_text(text.substr(start, end - start), text.size()));
    if (!term.empty()) terms.push_back(term);
    start = end + 1;
  }
  return terms;
}

std::string context_with_addition(const std::string& context, const std::optional<std::string>& addition) {
  if (!addition || trim(*addition).empty()) return context;
  return trim(context + "\n\n" + *addition);
}

IntakeOutcome run_intake_questions(const std::string& description, IntakeSteps& steps) {
  IntakeOutcome outcome;
  PreviewOutcome first = steps.first_preview(description);
  if (first.cancelled) return outcome;
  if (!first.record) {
    outcome.kind = IntakeOutcome::Kind::preview_failed;
    outcome.error = first.error;
    return outcome;
  }
  const Json parsed = object_member(*first.record, "parsed");

  std::optional<std::string> entity_guess = string_member(parsed, "entity_type_guess");
  if (!has_key(ENTITY_TYPES(), *entity_guess)) entity_guess.reset();
  auto entity_type = steps.ask_entity_type(entity_guess);
  if (!entity_type) return outcome;

  auto stage = confident_guess(parsed, "stage", &STAGES());
  if (!stage) {
    stage = steps.ask_single_choice("Development stage", "What stage of development is this asset at?", STAGES(),
                                    preselection(parsed, "stage", STAGES(), "preclinical"));
    if (!stage) return outcome;
  }
  auto species = confident_guess(parsed, "species", &SPECIES());
  if (!species) {
    species = steps.ask_single_choice("Species", "Is this for human or animal/veterinary use?", SPECIES(),
                                      preselection(parsed, "species", SPECIES(), "human"));
    if (!species) return outcome;
  }
  auto moa = confident_guess(parsed, "moa", nullptr);
  if (!moa) {
    moa =
        steps.ask_text("Mechanism of action", "What's the mechanism of action, if known?\n(You can leave this blank.)",
                       string_member(parsed, "moa_guess"));
    if (!moa) return outcome;
  }

  std::string molecule = resolve_molecule(parsed, description);
  bool context_cut = false;
  std::string context = resolve_context(description, &context_cut);

  steps.checking_keywords();
  // A failed second preview only costs the keyword list: the molecule stands in for it.
  PreviewOutcome second = steps.second_preview(description, *entity_type, molecule, *moa);
  if (second.cancelled) return outcome;
  const Json preview = second.record ? *second.record : Json::object();
  std::optional<std::string> note;
  if (const Json* value = member(preview, "keywords_note"); value && value->is_string())
    note = one_line_text(value->get<std::string>(), MAX_NOTE_LENGTH);

  auto answer = steps.ask_keyword_confirmation(preview_keywords(preview, molecule), note);
  if (!answer) return outcome;

  outcome.kind = IntakeOutcome::Kind::completed;
  outcome.intake = ResolvedIntake{*entity_type,
                                  *stage,
                                  *species,
                                  *moa,
                                  molecule,
                                  context_with_addition(context, answer->addition),
                                  context_cut,
                                  resolve_ai_summary(parsed, description),
                                  answer->search_terms.value_or(std::vector<std::string>{})};
  return outcome;
}

AttachResult add_attachment(std::vector<std::string>& paths, const std::string& path) {
  if (paths.size() >= MAX_ATTACHMENTS) return AttachResult::limit_reached;
  if (std::find(paths.begin(), paths.end(), path) != paths.end()) return AttachResult::duplicate;
  paths.push_back(path);
  return AttachResult::added;
}

void remove_attachment(std::vector<std::string>& paths, const std::string& path) {
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

std::string attachment_chip_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace mirevo
