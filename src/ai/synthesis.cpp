#include "ai/synthesis.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "ai/ollama.h"
#include "ai/verdict_check.h"
#include "core/text.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// What each source counts, as a sentence names it (lower case).
const std::pair<const char*, std::vector<const char*>> COUNTED_BY_SOURCE[] = {
    {"drugsfda", {"drugs@fda", "application", "approval record", "approvals", "approved product"}},
    {"event", {"faers", "adverse event report", "adverse-event report", "reports"}},
    {"enforcement", {"recall", "enforcement"}},
    {"label", {"label record", "labels"}},
    {"nadac", {"nadac", "price row", "pricing record", "priced"}},
    {"orphan", {"orphan designation"}},
    {"trials", {"related trial", "registry trial", "clinicaltrials.gov"}},
};
// How many words after a number its noun may come ("two comparable approval records").
constexpr size_t COUNT_NOUN_WINDOW = 4;

bool count_word(const std::string& word) {
  static const std::set<std::string> words = {"one",   "two",    "three",    "four",     "five",   "six",
                                              "seven", "eight",  "nine",     "ten",      "eleven", "twelve",
                                              "both",  "dozens", "hundreds", "thousands"};
  if (words.count(word)) return true;
  bool digit = false;
  for (char c : word) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != ',' && c != '.')
      return false;
  }
  return digit;
}

// Sentences ending at ". ", "! " or "? " (or the end), each with its end mark.
std::vector<std::string> sentences_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '.' || c == '!' || c == '?') && (i + 1 == text.size() || text[i + 1] == ' ')) {
      std::string sentence = trim(text.substr(start, i + 1 - start));
      if (!sentence.empty()) out.push_back(std::move(sentence));
      start = i + 1;
    }
  }
  std::string rest = trim(text.substr(std::min(start, text.size())));
  if (!rest.empty()) out.push_back(std::move(rest));
  return out;
}

const char* const SYNTHESIS_FIELDS[] = {"overview", "competitive_positioning",
                                        "manufacturing_and_regulatory_considerations", "clinical_trial_considerations",
                                        "bottom_line"};

std::optional<std::string> Synthesis::*const SYNTHESIS_MEMBERS[] = {
    &Synthesis::overview, &Synthesis::competitive_positioning, &Synthesis::manufacturing_and_regulatory_considerations,
    &Synthesis::clinical_trial_considerations, &Synthesis::bottom_line};

// A value a service sent as it came: text as it is, null as nothing, anything else in its JSON form.
std::string scalar_text(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A member of a registry trial entry (the registry module's own record), as scalar_text reads it.
std::string trial_text(const Json& trial, const char* key) {
  const Json* value = member(trial, key);
  return value ? scalar_text(*value) : "";
}

// A text the model wrote into the class expansion counts as given the way is_set reads a model's
// text: blank or "false" is not given.
bool given(const std::optional<std::string>& text) {
  if (!text) return false;
  const Json value(*text);
  return is_set(&value);
}

// "«term» («count»)" for the first five entries of a breakdown list.
std::string top_five(const std::vector<TermCount>& entries) {
  std::vector<std::string> parts;
  for (const auto& entry : entries) {
    if (parts.size() == 5) break;
    parts.push_back(entry.term + " (" + std::to_string(entry.count) + ")");
  }
  return join(parts, ", ");
}

// The writer's text for a sponsor the service did not name: the findings name it as it is shown.
std::string sponsor_of(const Approval& approval) { return approval.sponsor_name.value_or("Unknown sponsor"); }

// The record of a section the run did not fill: empty lists and zero counts.
const OpenFdaRecord& openfda_of(const Profile& profile) {
  static const OpenFdaRecord none;
  return profile.openfda ? *profile.openfda : none;
}

const AdverseEvents& animal_events_of(const Profile& profile) {
  static const AdverseEvents none;
  return profile.animal_veterinary ? profile.animal_veterinary->adverse_events : none;
}

Synthesis unavailable_synthesis(const std::string& note) {
  Synthesis record;
  record.note = note;
  return record;
}

// A model member as text. A list of texts (a model splitting its prose into sentences) reads as
// those texts joined; any other kind follows the shared member conventions.
std::string answer_text(const Json& answer, const char* key) {
  const Json* value = member(answer, key);
  if (!is_set(value)) return "";
  if (value->is_array()) {
    std::vector<std::string> parts;
    for (const auto& item : *value)
      if (is_set(&item)) parts.push_back(text_of(item));
    return clean_text(join(parts, " "));
  }
  return text_of(*value);
}

}  // namespace

std::string _condense_profile_for_synthesis(const Profile& profile) {
  const Intake& intake = profile.intake;
  const ClassExpansion& expansion = profile.class_expansion;
  const IndicationAlignment& alignment = profile.indication_alignment;
  std::vector<std::string> lines;

  lines.push_back("Entity type: " + label_of(ENTITY_TYPES(), intake.entity_type));
  lines.push_back("Species: " + label_of(SPECIES(), intake.species.key()));
  lines.push_back("Molecule/target as entered: " + intake.molecule);
  lines.push_back("Development stage: " + label_of(STAGES(), intake.stage));

  std::string answer = "Specific product";
  if (!expansion.is_specific_product.value_or(false)) {
    const std::string description = expansion.class_description.value_or("");
    answer = "Class/mechanism (" + (description.empty() ? "N/A" : description) + ")";
  }
  lines.push_back("Was the input a specific product or a class/mechanism description?: " + answer);

  const std::vector<std::string>& candidates = expansion.candidate_products;
  const std::vector<std::string>& chosen = intake.search_terms;
  if (!chosen.empty()) {
    lines.push_back("Search terms chosen by the user (the only terms searched): " + join(chosen, ", "));
    if (!candidates.empty())
      lines.push_back("AI-suggested products for this class (not searched): " + join(candidates, ", "));
  } else if (!candidates.empty()) {
    lines.push_back("AI-suggested products searched for this class: " + join(candidates, ", "));
  }

  if (alignment.checked && alignment.any_match && !*alignment.any_match)
    lines.push_back("IMPORTANT CAVEAT: " + alignment.note);

  if (profile.is_animal()) {
    const AdverseEvents& events = animal_events_of(profile);
    lines.push_back("FDA-CVM animal drug approval status: not queried live (manual-check pointer only)");
    lines.push_back("FDA-CVM adverse event reports (total, all matched products combined): " +
                    std::to_string(events.total_reports));
    if (!events.top_reactions.empty())
      lines.push_back("Most common reported reactions (VeDDRA terms): " + top_five(events.top_reactions));
    if (events.species_breakdown && !events.species_breakdown->empty())
      lines.push_back("Animal species affected in reports: " + top_five(*events.species_breakdown));
    lines.push_back("Orphan drug designation / NADAC pricing: not applicable for animal-health assets");
  } else {
    const OpenFdaRecord& openfda = openfda_of(profile);
    std::vector<std::string> sponsors;
    std::set<std::string> seen;
    for (const Approval& approval : openfda.approvals) {
      std::string sponsor = sponsor_of(approval);
      if (!sponsor.empty() && seen.insert(sponsor).second) sponsors.push_back(sponsor);
    }
    lines.push_back("FDA approvals found (Drugs@FDA): " + std::to_string(openfda.approvals.size()) +
                    " (sponsors: " + (sponsors.empty() ? "none" : join(sponsors, ", ")) + ")");
    lines.push_back("FAERS adverse event reports (total, all matched products combined): " +
                    std::to_string(openfda.adverse_events.total_reports));
    if (!openfda.adverse_events.top_reactions.empty())
      lines.push_back("Most common reported reactions: " + top_five(openfda.adverse_events.top_reactions));
    lines.push_back("Recalls/enforcement actions found: " + std::to_string(openfda.recalls.size()));
    lines.push_back("Current label records found: " + std::to_string(openfda.labels.size()));

    const std::vector<Designation>& designations = profile.orphan_drug.designations;
    std::vector<std::string> wordings;
    for (const Designation& designation : designations) {
      if (wordings.size() == 3) break;
      wordings.push_back(designation.orphan_designation);
    }
    if (designations.empty() && orphan_lookup_status(profile).state == LookupStatus::State::failed)
      lines.push_back("Orphan drug designation: unknown (the MyChem.info lookup failed in this run)");
    else
      lines.push_back("Orphan drug designation: " + std::to_string(designations.size()) + " found" +
                      (wordings.empty() ? " (none)" : " (" + join(wordings, "; ") + ")"));

    const ReimbursementRecord& cms = profile.cms_reimbursement;
    lines.push_back(
        "NADAC (Medicaid acquisition cost) pricing records found for comparable/already-marketed products in this "
        "class: " +
        std::to_string(cms.pricing.size()) +
        " (this is not a prediction of whether this specific asset will be reimbursed)");
    if (cms.benefit_category && !cms.benefit_category->category.empty())
      lines.push_back("Likely Medicare benefit category (derived from comparable products' routes): " +
                      cms.benefit_category->category);
    if (cms.ira_negotiation_window && !cms.ira_negotiation_window->note.empty())
      lines.push_back("IRA price-negotiation timing estimate: " + cms.ira_negotiation_window->note);
    // An unassessed crowding is no signal.
    if (cms.competitive_landscape && cms.competitive_landscape->signal && !cms.competitive_landscape->signal->empty())
      lines.push_back("Competitive landscape signal: " + *cms.competitive_landscape->signal);
  }

  std::vector<std::string> flags;
  for (const ModalityFlag& flag : profile.special_modality_flags) flags.push_back(flag.label);
  lines.push_back("Special-modality flags raised: " + (flags.empty() ? std::string("none") : join(flags, ", ")));

  std::vector<std::string> oversight;
  for (const OversightItem& item : profile.oversight_guidance)
    oversight.push_back(item.body.substr(0, item.body.find(" (")) + ": " + item.status);
  lines.push_back("Stage-oversight status: " + join(oversight, "; "));
  // A zero the run did not look up is no finding for the model to interpret.
  const size_t trials = profile.related_trials.trials.size();
  std::string trials_found = std::to_string(trials);
  switch (trials_lookup_status(profile).state) {
    case LookupStatus::State::not_applicable:
      trials_found = "not searched (registry trials are looked up for human drugs only)";
      break;
    case LookupStatus::State::not_searched:
      trials_found = "not searched (the ClinicalTrials.gov cross-reference was switched off for this run)";
      break;
    case LookupStatus::State::failed:
      if (trials == 0) trials_found = "unknown (the ClinicalTrials.gov lookup failed in this run)";
      break;
    case LookupStatus::State::searched: break;
  }
  lines.push_back("Related clinical trials found (cross-reference): " + trials_found);
  return join(lines, "\n");
}

std::vector<std::string> sentences_counting_failed_sources(const std::string& text,
                                                           const std::vector<std::string>& failed) {
  std::vector<const char*> nouns;
  for (const auto& [source, words] : COUNTED_BY_SOURCE)
    if (std::find(failed.begin(), failed.end(), source) != failed.end())
      nouns.insert(nouns.end(), words.begin(), words.end());
  std::vector<std::string> flagged;
  if (nouns.empty()) return flagged;
  for (const std::string& sentence : sentences_of(text)) {
    std::vector<std::string> words;
    std::istringstream stream(to_lower(sentence));
    for (std::string bare; stream >> bare;) {
      while (!bare.empty() && std::string("()[],;:\"'").find(bare.back()) != std::string::npos) bare.pop_back();
      while (!bare.empty() && std::string("()[\"'").find(bare.front()) != std::string::npos) bare.erase(0, 1);
      words.push_back(bare);
    }
    bool counts = false;
    for (size_t i = 0; i < words.size() && !counts; ++i) {
      if (!count_word(words[i])) continue;
      std::string after;
      for (size_t k = i + 1; k < words.size() && k <= i + COUNT_NOUN_WINDOW; ++k) after += " " + words[k];
      counts = std::any_of(nouns.begin(), nouns.end(),
                           [&](const char* noun) { return after.find(noun) != std::string::npos; });
    }
    if (counts) flagged.push_back(sentence);
  }
  return flagged;
}

std::vector<std::string> failed_count_sources(const Profile& profile) {
  std::vector<std::string> failed;
  if (profile.openfda && profile.openfda->failed_queries)
    for (const std::string& call : *profile.openfda->failed_queries)
      for (const char* endpoint : {"drugsfda", "event", "enforcement", "label"})
        if (call.find(endpoint) != std::string::npos &&
            std::find(failed.begin(), failed.end(), endpoint) == failed.end())
          failed.push_back(endpoint);
  const auto& nadac = profile.cms_reimbursement.failed_queries;
  if (nadac && !nadac->empty()) failed.push_back("nadac");
  if (orphan_lookup_status(profile).state == LookupStatus::State::failed) failed.push_back("orphan");
  if (trials_lookup_status(profile).state == LookupStatus::State::failed) failed.push_back("trials");
  return failed;
}

Synthesis generate_regulatory_synthesis(Context& ctx, const Profile& profile, bool use_ollama) {
  ctx.out.line("Generating AI synthesis & insights...");
  if (!use_ollama)
    return unavailable_synthesis(
        model_off_note(ctx, "Local AI wasn't available, so no synthesis was generated for this run."));

  static const std::string SYNTHESIS_PROMPT =
      R"PROMPT(You are a regulatory-affairs research assistant helping a small biotech, tech-transfer
office, or investor understand the regulatory landscape for an early-stage therapeutic
asset. Based ONLY on the structured findings below, write a multi-part synthesis of what
these findings suggest for someone at this development stage making a patent-filing,
funding, or diligence decision.

STRICT RULES:
- Use "typically," "commonly," or "this suggests" framing -- NEVER "you must,"
  "you are required to," or other legal-conclusion language.
- Do not invent facts that are not present in the findings below.
- If little or no FDA history was found, say so plainly, and note that the absence
  of history for this specific search does not necessarily mean no regulatory
  precedent exists in the broader class.
- If NADAC/CMS pricing data is mentioned in the findings, describe it only as
  pricing for comparable, already-marketed products in the same class -- never
  state or imply that this specific asset will be reimbursed, especially if it
  is pre-approval or investigational.
- If a benefit-category, IRA negotiation-timing, or competitive-landscape signal
  is mentioned, describe each as a factor to weigh or a risk signal only --
  never as a confirmed classification, a guaranteed negotiation date, or a
  reimbursement outcome.
- If an "IMPORTANT CAVEAT" line is present in the findings (it means the
  comparable products found don't actually match the disease/indication named
  in the user's context), you MUST mention this explicitly and prominently in
  "competitive_positioning" -- do not describe a "crowded class" signal as
  meaningful without immediately noting that the comparators may not actually
  be relevant to the stated indication.
- "bottom_line" must end with a short sentence noting this is a synthesis for
  orientation only, not a regulatory or legal determination.
- Each field: 2-4 sentences (bottom_line: 1-2). Plain prose, no headers, no
  bullet points inside any field.
- If the findings are too sparse to say something meaningful for a given
  field, say so plainly in that field rather than speculating or padding.

Respond with ONLY valid JSON, no commentary, in exactly this shape:
{
  "overview": "what kind of asset this is and what's been found, at a glance",
  "competitive_positioning": "how crowded/advanced the comparator landscape is, and what would differentiate (or challenge) this specific asset given its own mechanism/structure/stage",
  "manufacturing_and_regulatory_considerations": "likely regulatory-pathway ease or difficulty, and manufacturing-complexity signals, given entity type, stage, and what comparators show",
  "clinical_trial_considerations": "what the disease/indication and comparator trial landscape suggest about trial design, recruitment, or endpoint difficulty for this asset",
  "bottom_line": "overall takeaway, ending with the orientation-only disclaimer sentence"
}

FINDINGS:
«findings»)PROMPT";

  static const Json SYNTHESIS_SCHEMA = object_schema({{"overview", text_schema()},
                                                      {"competitive_positioning", text_schema()},
                                                      {"manufacturing_and_regulatory_considerations", text_schema()},
                                                      {"clinical_trial_considerations", text_schema()},
                                                      {"bottom_line", text_schema()}});
  const Scorecard scorecard = build_scorecard(profile);
  std::string prompt = fill_prompt(
      SYNTHESIS_PROMPT, {{"findings", findings_with_verdicts(_condense_profile_for_synthesis(profile), scorecard)}});
  std::string error;  // why the first answer was unusable
  const CheckedStep<Json> checked{
      [&](const std::string& text) -> std::optional<Json> {
        JsonGeneration answer =
            ollama_generate_json(ctx, run_ollama_settings(ctx), text, {"Regulatory synthesis", &SYNTHESIS_SCHEMA});
        std::string why = !answer                                    ? answer.failure().text
                          : answer_text(*answer, "overview").empty() ? "empty overview field"
                                                                     : "";
        if (!why.empty()) {
          if (error.empty()) error = why;
          return std::nullopt;
        }
        return *answer;
      },
      [](const Json& answer) {
        std::vector<std::string> passages;
        for (const char* field : SYNTHESIS_FIELDS) passages.push_back(answer_text(answer, field));
        return passages;
      }};
  const std::optional<Json> answer = ask_consistent(ctx, "Regulatory synthesis", prompt, scorecard, checked);
  if (!answer) {
    ctx.out.line(printable("  [Regulatory synthesis skipped: " + error + "]"));
    return unavailable_synthesis("Local AI's synthesis step didn't complete (" + error + ").");
  }
  // A count from a source that did not answer is the model's invention, not a finding.
  const std::vector<std::string> failed = failed_count_sources(profile);
  size_t removed = 0;
  Synthesis record;
  record.available = true;
  for (size_t i = 0; i < std::size(SYNTHESIS_FIELDS); ++i) {
    std::string text = answer_text(*answer, SYNTHESIS_FIELDS[i]);
    const auto flagged = sentences_counting_failed_sources(text, failed);
    if (!flagged.empty()) {
      std::vector<std::string> kept;
      for (auto& sentence : sentences_of(text))
        if (std::find(flagged.begin(), flagged.end(), sentence) == flagged.end()) kept.push_back(std::move(sentence));
      removed += flagged.size();
      text = join(kept, " ");
    }
    if (!text.empty()) record.*SYNTHESIS_MEMBERS[i] = text;
  }
  if (removed == 0) {
    record.text = answer_text(*answer, "overview");
    return record;
  }
  const std::string note =
      "Sentences stating counts from a source whose lookup failed in this run were removed "
      "from the AI synthesis (" +
      counted(static_cast<long long>(removed), "sentence", "sentences") + "): those counts are not known.";
  ctx.out.line("  [Regulatory synthesis: " + counted(static_cast<long long>(removed), "sentence", "sentences") +
               " stating counts from a failed lookup removed]");
  for (const auto field : SYNTHESIS_MEMBERS)
    if (record.*field) {
      record.text = record.*field;
      break;
    }
  if (!record.text) return unavailable_synthesis(note);
  record.note = note;
  return record;
}

Insight generate_section_insight(Context& ctx, const Profile& profile, const std::string& section_label,
                                 const std::string& section_findings, bool use_ollama) {
  if (!use_ollama || trim(section_findings).empty()) return Insight{};

  static const std::string INSIGHT_PROMPT =
      R"PROMPT(You are a regulatory-affairs research assistant. Below is ONE section's worth of
findings from a larger Torvane report about a specific therapeutic asset. Write a
concise 2-3 sentence note relating THESE SPECIFIC FINDINGS back to the asset described below --
not a restatement of the data, but what it suggests for this particular asset given its own
mechanism/structure/indication/stage (e.g. a comparator's known toxicity or safety signal that
this asset's different structure/mechanism may or may not share; a crowded/advanced competitive
field that raises the bar for differentiation; a regulatory or reimbursement precedent this asset
could potentially follow or should note as a risk).

Asset: «molecule» («entity type label», «stage label» stage)
Mechanism/purpose named in user's own context (if any): «named mechanism»
Indication(s) named in user's own context (if any): «named indications»

SECTION: «section label»
FINDINGS IN THIS SECTION:
«findings»

STRICT RULES:
- Only use "typically"/"may"/"could" framing -- never a certain claim about THIS asset, since
  its own toxicity/efficacy/regulatory outcome is not established data here, only comparators' is.
- Do not invent facts not present in the findings above.
- If the findings above are sparse or effectively empty, say so plainly in one short sentence
  rather than speculating or padding.
- 2-3 sentences, plain prose, no headers, no bullet points, no preamble like "Based on the above".
)PROMPT";

  const Scorecard scorecard = build_scorecard(profile);
  const Intake& intake = profile.intake;
  const ClassExpansion& expansion = profile.class_expansion;
  const std::string mechanism =
      given(expansion.context_named_mechanism) ? *expansion.context_named_mechanism : "not specified";
  const std::vector<std::string>& indications = expansion.context_named_indications;
  std::string prompt = fill_prompt(
      INSIGHT_PROMPT, {
                          {"molecule", intake.molecule},
                          {"entity type label", label_of(ENTITY_TYPES(), intake.entity_type)},
                          {"stage label", label_of(STAGES(), intake.stage)},
                          {"named mechanism", mechanism},
                          {"named indications", indications.empty() ? "not specified" : join(indications, ", ")},
                          {"section label", section_label},
                          {"findings", findings_with_verdicts(section_findings, scorecard)},
                      });
  const std::string step = "Section insight (" + section_label + ")";
  std::string error;
  const CheckedStep<std::string> checked{[&](const std::string& text) -> std::optional<std::string> {
                                           Generation answer =
                                               ollama_generate(ctx, run_ollama_settings(ctx), text, false, {step});
                                           if (!answer) {
                                             if (error.empty()) error = answer.failure().text;
                                             return std::nullopt;
                                           }
                                           return clean_text(*answer);
                                         },
                                         [](const std::string& answer) { return std::vector<std::string>{answer}; }};
  const std::optional<std::string> answer = ask_consistent(ctx, step, prompt, scorecard, checked);
  if (!answer) {
    ctx.out.line(printable("  [" + step + " skipped: " + error + "]"));
    return Insight{};
  }
  if (answer->empty()) return Insight{};
  return Insight{true, *answer};
}

SectionInsights generate_section_insights(Context& ctx, const Profile& profile, bool use_ollama) {
  SectionInsights insights;
  if (profile.is_animal()) {
    const AdverseEvents& events = animal_events_of(profile);
    std::string findings = "Total FDA-CVM adverse event reports: " + std::to_string(events.total_reports);
    if (!events.top_reactions.empty())
      findings += "\nMost common reported reactions: " + top_five(events.top_reactions);
    insights.animal_vet =
        generate_section_insight(ctx, profile, "FDA-CVM Animal & Veterinary Adverse Events", findings, use_ollama);
  } else {
    insights.openfda = generate_section_insight(ctx, profile, "FDA Approvals, Safety Signals & Labeling",
                                                _condense_openfda_for_insight(openfda_of(profile)), use_ollama);
    insights.orphan = generate_section_insight(ctx, profile, "FDA Orphan Drug Designation & Approvals",
                                               _condense_orphan_for_insight(profile.orphan_drug), use_ollama);
    insights.cms = generate_section_insight(ctx, profile, "CMS Drug Reimbursement Benchmark (NADAC)",
                                            _condense_cms_for_insight(profile.cms_reimbursement), use_ollama);
  }
  insights.trials = generate_section_insight(ctx, profile, "Related Clinical Trials",
                                             _condense_trials_for_insight(profile.related_trials), use_ollama);
  return insights;
}

std::string _condense_openfda_for_insight(const OpenFdaRecord& openfda) {
  std::vector<std::string> lines;
  for (const Approval& approval : openfda.approvals) {
    if (lines.size() == 5) break;
    const std::vector<std::string>& names = approval.brand_names;
    const std::vector<std::string>& generics =
        approval.generic_names.empty() ? approval.substance_names : approval.generic_names;
    const std::vector<std::string>& forms = approval.dosage_forms;
    const std::vector<std::string>& statuses = approval.marketing_statuses;
    std::string sponsor = sponsor_of(approval);
    lines.push_back("- " + (names.empty() ? (sponsor.empty() ? "Unknown sponsor" : sponsor) : join(names, ", ")) +
                    ": " + (generics.empty() ? "N/A" : join(generics, ", ")) +
                    ", route/dosage form: " + (forms.empty() ? "N/A" : join(forms, ", ")) +
                    ", status: " + (statuses.empty() ? "N/A" : join(statuses, ", ")));
  }
  const AdverseEvents& events = openfda.adverse_events;
  lines.push_back("Total FAERS adverse event reports across matched comparators: " +
                  std::to_string(events.total_reports));
  if (!events.top_reactions.empty())
    lines.push_back("Most common reported reactions: " + top_five(events.top_reactions));
  return join(lines, "\n");
}

std::string _condense_orphan_for_insight(const OrphanRecord& orphan_drug) {
  std::vector<std::string> lines;
  for (const Designation& record : orphan_drug.designations) {
    if (lines.size() == 5) break;
    // The record holds "N/A" where MyChem.info sent no name: the trade name stands in for it.
    std::string name = scalar_text(record.generic_name);
    if (name.empty() || name == "N/A") name = scalar_text(record.trade_name);
    if (name.empty()) name = "N/A";
    lines.push_back("- " + name + ": " + record.orphan_designation +
                    " (status: " + scalar_text(record.designation_status) +
                    ", designated: " + scalar_text(record.designated_date) + ")");
  }
  return join(lines, "\n");
}

std::string _condense_cms_for_insight(const ReimbursementRecord& cms) {
  std::vector<std::string> lines;
  if (!cms.pricing.empty())
    lines.push_back(std::to_string(cms.pricing.size()) + " NADAC pricing record(s) found for comparable products.");
  if (cms.benefit_category && !cms.benefit_category->category.empty())
    lines.push_back("Likely benefit category: " + cms.benefit_category->category + " (" + cms.benefit_category->basis +
                    ")");
  if (cms.ira_negotiation_window && !cms.ira_negotiation_window->note.empty())
    lines.push_back("IRA negotiation-window estimate: " + cms.ira_negotiation_window->note);
  const auto& landscape = cms.competitive_landscape;
  if (landscape && landscape->signal && !landscape->signal->empty())
    lines.push_back("Competitive landscape signal: " + *landscape->signal + " (" + landscape->note + ")");
  return join(lines, "\n");
}

std::string _condense_trials_for_insight(const RelatedTrials& related_trials) {
  std::vector<std::string> lines;
  for (const Json& trial : related_trials.trials) {
    if (lines.size() == 8) break;
    const std::string title = trial_text(trial, "title");
    const std::string phase = trial_text(trial, "phase");
    lines.push_back("- " + (title.empty() ? "(untitled)" : title) + (phase.empty() ? "" : " (" + phase + ")"));
  }
  return join(lines, "\n");
}

}  // namespace torvane
