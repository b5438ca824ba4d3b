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

// A text counts as given the way is_set reads a model's text: blank or "false" is not given.
std::string given_text(const std::optional<std::string>& text) {
  if (!text) return "";
  const Json value(*text);
  return is_set(&value) ? *text : "";
}

}  // namespace

std::string _condense_profile_for_plan(const Profile& profile, const std::optional<std::string>& moa) {
  const Intake& intake = profile.intake;
  std::vector<std::string> lines;
  lines.push_back("Entity type: " + label_of(ENTITY_TYPES(), intake.entity_type));
  lines.push_back("Development stage: " + label_of(STAGES(), intake.stage));
  lines.push_back("Molecule/target as entered: " + intake.molecule);
  // Findings are one line each, so a mechanism typed over several lines is read as one.
  const std::string mechanism = clean_text(moa.value_or(""));
  const ClassExpansion& expansion = profile.class_expansion;
  const std::string from_context = clean_text(given_text(expansion.context_named_mechanism));
  if (!mechanism.empty() || from_context.empty())
    lines.push_back("Mechanism of action (as entered by user): " + (mechanism.empty() ? "not specified" : mechanism));
  else
    lines.push_back("Mechanism of action (read from the user's context): " + from_context);
  const std::vector<std::string>& indications = expansion.context_named_indications;
  lines.push_back("Indication(s) named in context: " +
                  (indications.empty() ? "not specified" : join(indications, ", ")));
  if (!profile.is_animal()) {
    lines.push_back("Comparable FDA-approved/investigational products found: " +
                    std::to_string(profile.openfda ? profile.openfda->approvals.size() : 0));
    lines.push_back("Orphan drug designations found for comparators: " +
                    std::to_string(profile.orphan_drug.designations.size()));
    const ReimbursementRecord& cms = profile.cms_reimbursement;
    // An unassessed crowding is written "Not assessed", and the plan is told so.
    const std::string signal =
        cms.competitive_landscape ? given_text(cms.competitive_landscape->signal.value_or("Not assessed")) : "";
    if (!signal.empty()) lines.push_back("Competitive landscape signal: " + signal);
    const std::string category = cms.benefit_category ? given_text(cms.benefit_category->category) : "";
    if (!category.empty()) lines.push_back("Likely Medicare benefit category: " + category);
  }
  lines.push_back("Related clinical trials found (cross-reference): " +
                  std::to_string(profile.related_trials.trials.size()));
  return join(lines, "\n");
}

Json generate_product_development_plan(Context& ctx, const Profile& profile, const std::optional<std::string>& moa,
                                       bool use_ollama) {
  if (!use_ollama)
    return no_plan(
        model_off_note(ctx, "Local AI wasn't available, so no development plan was generated for this run."));

  static const Json PLAN_SCHEMA = object_schema({{"regulatory_pathway_summary", text_schema()},
                                                 {"development_stages", text_schema()},
                                                 {"manufacturing_considerations", text_schema()},
                                                 {"timeline_estimate", text_schema()},
                                                 {"key_risks", text_schema()}});
  const Scorecard scorecard = build_scorecard(profile);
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
