#include "ai/development_plan.h"

#include <string_view>
#include <vector>

#include "ai/ollama.h"
#include "ai/verdict_check.h"
#include "core/text.h"
#include "core/vocab.h"

namespace torvane {

namespace {

constexpr std::string_view PLAN_PROMPT =
    R"PROMPT(You are a drug-development strategy consultant helping an early-stage biotech
understand, at a 30,000-foot level, what a development plan from their current stage might
look like. Based ONLY on the information below, write a structured plan.

STRICT RULES:
- Use "typically"/"commonly"/"a reasonable next step might be" framing -- never a certain claim
  about what this specific asset WILL require, since its own data isn't established yet.
- Do not invent specific costs, dates, or regulatory outcomes.
- development_stages should be a short ordered list (as a single string with stages separated by
  " -> "), covering only stages still ahead given the asset's CURRENT stage.
- If findings are sparse, say so plainly in the relevant field rather than padding.
- Each text field: 3-5 sentences (development_stages: one line, arrow-separated).

Respond with ONLY valid JSON, no commentary, in exactly this shape:
{
  "regulatory_pathway_summary": "which FDA pathway(s) typically fit best given entity type/indication, and why",
  "development_stages": "ordered stages still ahead, arrow-separated, e.g. 'IND-enabling tox -> Phase 1 -> Phase 2 -> Phase 3 -> NDA/BLA filing'",
  "manufacturing_considerations": "typical CMC/manufacturing complexity and considerations for this entity type/modality",
  "timeline_estimate": "a rough, clearly-caveated order-of-magnitude timeline framing (e.g. 'multi-year, typically N-M years to approval for this modality/pathway')",
  "key_risks": "the 2-3 biggest development risks suggested by the findings (competitive, regulatory, manufacturing, or trial-design)"
}

FINDINGS:
«findings»)PROMPT";

Json no_plan(const std::string& note) {
  Json record = Json::object();
  record["available"] = false;
  for (const char* field : _EMPTY_DEV_PLAN_FIELDS) record[field] = nullptr;
  record["note"] = note;
  return record;
}

// A member's cleaned text, "" when not set. Stages a model sends as a list keep their order
// as one arrow-separated line, the form the field asks for.
std::string field_text(const Json& answer, const char* key) {
  const Json* value = member(answer, key);
  if (!is_set(value)) return "";
  if (value->is_array() && std::string_view(key) == "development_stages") {
    std::vector<std::string> stages;
    for (const auto& item : *value) {
      std::string stage = is_set(&item) ? text_of(item) : "";
      if (!stage.empty()) stages.push_back(stage);
    }
    return join(stages, " -> ");
  }
  return text_of(*value);
}

// The text of a set member, "" otherwise.
std::string set_member_text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return is_set(value) ? text_of(*value) : "";
}

}  // namespace

std::string _condense_profile_for_plan(const Json& profile, const std::optional<std::string>& moa) {
  const Json intake = object_member(profile, "intake");
  std::vector<std::string> lines;
  lines.push_back("Entity type: " + label_of(ENTITY_TYPES(), string_member(intake, "entity_type")));
  lines.push_back("Development stage: " + label_of(STAGES(), string_member(intake, "stage")));
  lines.push_back("Molecule/target as entered: " + string_member(intake, "molecule"));
  // Findings are one line each, so a mechanism typed over several lines is read as one.
  const std::string mechanism = clean_text(moa.value_or(""));
  const Json expansion = object_member(profile, "class_expansion");
  const Json* read = member(expansion, "context_named_mechanism");
  const std::string from_context = is_set(read) ? clean_text(text_of(*read, false)) : "";
  if (!mechanism.empty() || from_context.empty())
    lines.push_back("Mechanism of action (as entered by user): " + (mechanism.empty() ? "not specified" : mechanism));
  else
    lines.push_back("Mechanism of action (read from the user's context): " + from_context);
  std::vector<std::string> indications = string_items(expansion, "context_named_indications");
  lines.push_back("Indication(s) named in context: " +
                  (indications.empty() ? "not specified" : join(indications, ", ")));
  if (string_member(intake, "species") != "animal") {
    lines.push_back("Comparable FDA-approved/investigational products found: " +
                    std::to_string(list_member(object_member(profile, "openfda"), "approvals").size()));
    lines.push_back("Orphan drug designations found for comparators: " +
                    std::to_string(list_member(object_member(profile, "orphan_drug"), "designations").size()));
    const Json cms = object_member(profile, "cms_reimbursement");
    std::string signal = set_member_text(object_member(cms, "competitive_landscape"), "signal");
    if (!signal.empty()) lines.push_back("Competitive landscape signal: " + signal);
    std::string category = set_member_text(object_member(cms, "benefit_category"), "category");
    if (!category.empty()) lines.push_back("Likely Medicare benefit category: " + category);
  }
  lines.push_back("Related clinical trials found (cross-reference): " +
                  std::to_string(list_member(profile, "related_trials").size()));
  return join(lines, "\n");
}

Json generate_product_development_plan(Context& ctx, const Json& profile, const std::optional<std::string>& moa,
                                       bool use_ollama) {
  if (!use_ollama)
    return no_plan(
        model_off_note(ctx, "Local AI wasn't available, so no development plan was generated for this run."));

  static const Json PLAN_SCHEMA = object_schema({{"regulatory_pathway_summary", text_schema()},
                                                 {"development_stages", text_schema()},
                                                 {"manufacturing_considerations", text_schema()},
                                                 {"timeline_estimate", text_schema()},
                                                 {"key_risks", text_schema()}});
  const Scorecard scorecard = scorecard_of(profile);
  const std::string prompt = fill_prompt(
      PLAN_PROMPT, {{"findings", findings_with_verdicts(_condense_profile_for_plan(profile, moa), scorecard)}});
  std::string error;  // why the first answer was unusable
  const CheckedStep<Json> checked{[&](const std::string& text) -> std::optional<Json> {
                                    JsonGeneration answer =
                                        ollama_generate_json(ctx, run_ollama_settings(ctx), text,
                                                             {"Product development plan", &PLAN_SCHEMA});
                                    std::string why = !answer ? answer.failure().text
                                                      : field_text(*answer, "regulatory_pathway_summary").empty()
                                                          ? "empty regulatory_pathway_summary field"
                                                          : "";
                                    if (!why.empty()) {
                                      if (error.empty()) error = why;
                                      return std::nullopt;
                                    }
                                    return *answer;
                                  },
                                  [](const Json& answer) {
                                    std::vector<std::string> passages;
                                    for (const char* field : _EMPTY_DEV_PLAN_FIELDS)
                                      passages.push_back(field_text(answer, field));
                                    return passages;
                                  }};
  const std::optional<Json> answer = ask_consistent(ctx, "Product development plan", prompt, scorecard, checked);
  if (!answer) {
    ctx.out.line(printable("  [Product development plan skipped: " + error + "]"));
    return no_plan("Local AI's plan step didn't complete (" + error + ").");
  }

  Json record = Json::object();
  record["available"] = true;
  for (const char* field : _EMPTY_DEV_PLAN_FIELDS) {
    std::string text = field_text(*answer, field);
    record[field] = text.empty() ? Json(nullptr) : Json(text);
  }
  record["note"] = nullptr;
  return record;
}

}  // namespace torvane
