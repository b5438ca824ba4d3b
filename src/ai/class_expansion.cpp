#include "ai/class_expansion.h"

#include <map>

#include "ai/ollama.h"
#include "core/text.h"
#include "core/vocab.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

bool is_blank(const std::string& text) { return trim(text).empty(); }

// Items of a list member; a lone text where a list was asked for is one item.
std::vector<const Json*> items_of(const Json& object, const std::string& key) {
  std::vector<const Json*> items;
  const Json* value = member(object, key);
  if (!value) return items;
  if (value->is_array()) {
    for (const auto& item : *value) items.push_back(&item);
  } else if (value->is_string()) {
    items.push_back(value);
  }
  return items;
}

Json string_list(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

Json unchecked_record() {
  return Json{{"likely_correct", nullptr}, {"suggested_entity_type", nullptr}, {"explanation", nullptr}};
}

// The record of a run in which no class answer could be used.
Json searched_as_typed(const std::string& note) {
  return Json{{"is_specific_product", nullptr},          {"candidate_products", Json::array()},
              {"entity_type_check", unchecked_record()}, {"context_named_indications", Json::array()},
              {"context_named_mechanism", nullptr},      {"candidates_prioritized_for_indication", nullptr},
              {"removed_candidates", Json::array()},     {"note", note}};
}

constexpr const char* AI_OFF_NOTE =
    "Local AI wasn't available, so this report searched the target/molecule field exactly as typed. If you entered "
    "a mechanism or drug class rather than a specific product name (e.g. \"GLP-1 receptor agonist\" instead of "
    "\"semaglutide\"), FDA's databases won't match much, since they index actual product names, not mechanisms. It "
    "also means neither the entity-type check nor the additional-context prioritization below could run.";

}  // namespace

namespace {

// The second, reviewing request.
constexpr std::string_view VERIFICATION_PROMPT =
    R"PROMPT(You are a strict fact-checking reviewer for a pharmaceutical regulatory research
report. Another AI pass proposed the candidate comparator products below for this asset:

Molecule/target as entered: "«molecule»"
Context given: "«context»"
Mechanism/class identified: "«class description»"
Specific mechanism/purpose named in context (if any): "«named mechanism»"
Specific disease/indication(s) named in context (if any): "«named indications»"

Candidates to review:
«candidate lines»

FIRST, a class-level check (do this before looking at individual candidates): does
"«class description»" itself correctly and SPECIFICALLY describe this molecule's real,
well-established biology -- naming an actual shared molecular target, receptor, or
pathway -- rather than a broad theme (e.g. "metabolic," "peptide hormone," "relevant to
exercise/muscle") that many unrelated drug classes could also loosely claim? If the
class itself looks like an over-generalization, every candidate below inherits that
same error regardless of its own justification -- REMOVE all of them and say so in each
one's reason, rather than evaluating them individually.

Otherwise, for EACH candidate, decide PASS or REMOVE:
- REMOVE if the candidate is not a real, correctly-named drug/compound you're confident about.
- REMOVE if its justification doesn't actually, specifically connect it to the named
  mechanism/purpose/indication above (or, if none was named, to the molecule's own
  well-established real mechanism) -- a vague or generic justification is not enough.
- REMOVE if it only shares a loose/generic therapeutic-area association (e.g. "also a
  drug," "also used in older patients") rather than a real mechanistic or indication
  connection.
- REMOVE if the connection relies on a broad shared THEME (both "metabolic," both
  "peptide hormones," both involve "exercise" or "muscle") rather than a SPECIFIC shared
  molecular target, receptor, pathway, or indication you can name concretely.
- PASS only candidates you would be comfortable individually defending if challenged,
  including defending the specific target/receptor/pathway or indication they share
  with the input molecule.
Be strict -- it is much better to return an empty or short list than to keep something
you can't actually defend.

Respond with ONLY valid JSON, no commentary, in exactly this shape:
{
  "results": [
    {"name": "candidate_name", "verdict": "pass" or "remove", "reason": "one short sentence"}
  ]
})PROMPT";

const Json& VERIFICATION_SCHEMA() {
  static const Json schema = object_schema(
      {{"results", Json{{"type", "array"},
                        {"items", object_schema({{"name", text_schema()},
                                                 {"verdict", Json{{"type", "string"}, {"enum", {"pass", "remove"}}}},
                                                 {"reason", text_schema()}})}}}});
  return schema;
}

const Json& CLASS_EXPANSION_SCHEMA() {
  static const Json schema =
      object_schema({{"context_named_indications", text_list_schema()},
                     {"context_named_mechanism", nullable_text_schema()},
                     {"is_specific_product", bool_schema()},
                     {"candidate_products", text_list_schema()},
                     {"candidate_justifications", text_list_schema()},
                     {"class_description", text_schema()},
                     {"candidates_prioritized_for_indication", bool_schema()},
                     {"molecule_is_named_specific_entity", bool_schema()},
                     {"entity_type_check", object_schema({{"likely_correct", bool_schema()},
                                                          {"suggested_entity_type", nullable_text_schema()},
                                                          {"explanation", text_schema()}})}});
  return schema;
}

}  // namespace

CandidateVerification _verify_class_candidates(Context& ctx, const std::string& molecule, const std::string& context,
                                               const std::string& class_desc,
                                               const std::optional<std::string>& context_named_mechanism,
                                               const std::vector<std::string>& context_named_indications,
                                               const std::vector<std::string>& candidates,
                                               const std::vector<std::string>& justifications) {
  CandidateVerification result;
  for (size_t i = 0; i < candidates.size(); ++i)
    result.verified.emplace_back(candidates[i], i < justifications.size() ? justifications[i] : "");

  std::vector<std::string> lines;
  for (size_t i = 0; i < result.verified.size(); ++i)
    lines.push_back(std::to_string(i + 1) + ". \"" + result.verified[i].first + "\" -- justification given: \"" +
                    result.verified[i].second + "\"");
  std::string prompt = fill_prompt(
      VERIFICATION_PROMPT,
      {{"molecule", molecule},
       {"context", is_blank(context) ? "none" : context},
       {"class description", class_desc},
       {"named mechanism", context_named_mechanism ? *context_named_mechanism : "none"},
       {"named indications", context_named_indications.empty() ? "none" : join(context_named_indications, ", ")},
       {"candidate lines", join(lines, "\n")}});
  JsonGeneration generation =
      ollama_generate_json(ctx, run_ollama_settings(ctx), prompt, {"Candidate verification", &VERIFICATION_SCHEMA()});
  if (!generation) {
    ctx.out.line(printable("  [Candidate verification pass skipped: " + generation.failure().text +
                           " -- keeping unverified list with an extra caveat]"));
    result.error = generation.failure().text;
    return result;
  }

  std::map<std::string, const Json*> verdicts;
  for (const Json* item : items_of(*generation, "results")) {
    if (!is_set(*item, "name")) continue;
    verdicts[to_lower(member_text(*item, "name"))] = item;
  }
  std::vector<std::pair<std::string, std::string>> kept;
  std::vector<std::string> removed_names;
  for (const auto& pair : result.verified) {
    auto found = verdicts.find(to_lower(pair.first));
    bool remove = found != verdicts.end() && to_lower(member_text(*found->second, "verdict")).rfind("remove", 0) == 0;
    if (!remove) {
      kept.push_back(pair);
      continue;
    }
    std::string reason = member_text(*found->second, "reason");
    if (reason.empty()) reason = "Not defensible against stated context/mechanism.";
    result.removed.push_back(Json{{"name", pair.first}, {"reason", reason}});
    removed_names.push_back(pair.first);
  }
  if (!removed_names.empty())
    ctx.out.line(printable(
        "  [Candidate verification] Removed " +
        counted(static_cast<long long>(removed_names.size()), "unverifiable candidate", "unverifiable candidates") +
        ": " + join(removed_names, ", ")));
  result.verified = std::move(kept);
  result.ran = true;
  return result;
}

namespace {

// The first request: context extraction, class expansion and the entity-type check at once.
constexpr std::string_view EXPANSION_PROMPT =
    R"PROMPT(You are a pharmaceutical regulatory research assistant. A user researching a
therapeutic asset entered this in the "target/molecule" field: "«molecule»"
(entity type they selected: «entity_type»). Additional context they gave: "«context»"

CRITICAL INSTRUCTION ABOUT THE ADDITIONAL CONTEXT: if context is given, it describes
the SPECIFIC intended purpose, mechanism, or indication this user actually cares about
for THIS asset. Treat it as the PRIMARY, AUTHORITATIVE signal for everything below --
more authoritative than whatever you generically associate with the molecule's name
from your own training. Molecules can have multiple distinct, real mechanisms (e.g. a
protein/hormone with both a well-known "classic" role and a separate, less-famous
endocrine/systemic role) -- if context describes a purpose that differs from the
molecule's most common/textbook association, follow the context, not your default
assumption about the molecule. Do not silently substitute the molecule's more familiar
mechanism for the one actually described in context.

Public FDA databases (openFDA, orphan drug designation records, CMS drug pricing)
only index actual PRODUCT names (brand name, generic/INN name, or substance name) --
they have no concept of a mechanism, target, or drug class. Your job has four parts:

PART 1 -- extract what context actually says:
Separately identify, from the additional context ONLY (not from general knowledge about
the molecule):
(a) any specific disease/condition/indication name(s) mentioned (e.g. "osteogenesis
    imperfecta", "achondroplasia") -- empty list if none was named.
(b) any specific mechanism or physiological purpose described (e.g. "endocrine effect
    on skeletal muscle function", not just "bone metabolism") -- null if context
    doesn't describe a specific mechanism/purpose beyond naming the molecule itself.

PART 2 -- class/product expansion:
1. Decide whether what the user typed IS ALREADY a specific product name (a real
   marketed or investigational compound/brand name), or whether it's a
   mechanism/target/drug-class description instead.
1b. SPECIFICITY GUARDRAIL (a real failure mode from a live test run: an osteocalcin
   search -- a peptide hormone acting on the GPRC6A receptor -- was once wrongly
   expanded into "GLP-1 receptor agonists," an entirely unrelated receptor system,
   because both are loosely "metabolic peptide hormones"): a candidate belongs in the
   SAME class as the input molecule only if they act through the SAME or a closely
   related specific molecular target/receptor/pathway, or treat the SAME specific
   disease/indication. Sharing only a broad THEME -- both "metabolic," both involve
   "exercise" or "muscle," both are "peptide hormones," both are relevant to the same
   organ system -- is NOT sufficient and must NOT be used to justify a class match. If
   you cannot name the SPECIFIC shared target/receptor/pathway or specific shared
   indication linking a candidate to this molecule, do not name that class or list
   candidates from it -- an empty or very short candidate list is the correct, honest
   answer when you don't have that specific a connection, not a guess.
2. If context named a specific indication and/or mechanism/purpose (from PART 1), that
   is the PRIMARY filter: prioritize products that actually treat/target THAT SPECIFIC
   indication or mechanism, even if they aren't the most famous drug in the molecule's
   more general/textbook mechanism class. Do NOT default to the most common/well-known
   drugs in the broad or "classic" mechanism class if they don't actually match what
   context described -- e.g. if context describes a muscle-function/endocrine purpose
   for a molecule that's also broadly known for an unrelated structural/bone role,
   common bone-density drugs are NOT good candidates just because they share that
   unrelated broad classification. Only fall back to general mechanism-based candidates
   if context named no specific indication/mechanism, or you have no knowledge of any
   candidates matching what context described.
3. List up to «max products» known marketed or late-stage investigational drug
   names (generic/INN name preferred over brand name) per the priority above, most
   relevant first. If the input is already a specific product, return an empty list.
4. For EACH candidate you list, give a one-line justification that SPECIFICALLY ties it
   to the mechanism/indication named in context (or, if context named none, to the
   molecule's own real, well-established mechanism). A vague or generic justification
   (e.g. "also a bone drug") is not acceptable -- be concrete about the actual
   mechanistic or clinical connection.
5. Say whether your candidate list was actually selected/prioritized for what context
   named (true), or is a general/fallback mechanism-based list (false).

PART 3 -- entity type sanity check:
First decide: is "«molecule»" itself a SINGLE, real, identifiable molecule/compound/
hormone (even if you're also being asked to expand into a broader comparator class for
search purposes) -- or is it truly just a mechanism/target-class phrase with no single
molecule identity (e.g. "GLP-1 receptor agonist" describes a class, not one molecule)?
Set molecule_is_named_specific_entity accordingly.
- If it IS a specific, identifiable molecule/compound: the user selected
  entity_type = "«entity_type»" (must be one of: small_molecule, peptide,
  natural_product, biologic_gene_cell_therapy). Does that selection
  look right, based on what you actually know about this molecule's real chemical/
  biological nature? If you're confident it clearly contradicts the selected
  entity_type (e.g. a known peptide/protein hormone entered as "small_molecule"), set
  likely_correct to false and name the entity_type you believe is more accurate in
  suggested_entity_type (one of the four values above, or null if you're not sure).
  Only flag a mismatch when you have specific, well-known knowledge that contradicts
  it -- don't guess.
- If molecule_is_named_specific_entity is false (a true mechanism/class phrase with no
  single molecule identity), there is nothing concrete to type-check -- set
  likely_correct to true and suggested_entity_type to null.

Respond with ONLY valid JSON, no commentary, in exactly this shape:
{
  "context_named_indications": ["disease_or_condition_1", ...],
  "context_named_mechanism": "specific mechanism/purpose phrase from context, or null",
  "is_specific_product": true or false,
  "candidate_products": ["generic_name_1", "generic_name_2", ...],
  "candidate_justifications": ["one-line justification for candidate 1", ...],
  "class_description": "short phrase naming the class/mechanism you identified, or 'N/A' if already specific",
  "candidates_prioritized_for_indication": true or false,
  "molecule_is_named_specific_entity": true or false,
  "entity_type_check": {
    "likely_correct": true or false,
    "suggested_entity_type": "small_molecule" or "peptide" or "natural_product" or "biologic_gene_cell_therapy" or null,
    "explanation": "one short sentence, empty string if likely_correct is true"
  }
})PROMPT";

}  // namespace

namespace {

// What the first answer says, each member read as the record needs it.
struct ClassAnswer {
  bool specific = true;  // the input is already a product name
  std::vector<std::string> candidates;
  std::vector<std::string> justifications;  // one per candidate, "" when none was given
  std::string class_desc;
  std::vector<std::string> indications;  // named in the context
  std::optional<std::string> mechanism;  // named in the context
  bool prioritised = false;              // candidates chosen for what the context named
  bool named_entity = true;              // the input is one identifiable molecule

  bool context_named() const { return !indications.empty() || mechanism.has_value(); }
};

ClassAnswer read_class_answer(const Json& answer) {
  ClassAnswer read;
  const Json* specific_member = member(answer, "is_specific_product");
  read.specific = specific_member ? is_set(specific_member) : true;

  // Paired by position first, so dropping an unusable candidate also drops its own justification.
  auto candidate_items = items_of(answer, "candidate_products");
  auto justification_items = items_of(answer, "candidate_justifications");
  for (size_t i = 0; i < candidate_items.size(); ++i) {
    if (!is_set(candidate_items[i])) continue;
    std::string name = text_of(*candidate_items[i]);
    if (name.empty()) continue;
    read.candidates.push_back(name);
    read.justifications.push_back(i < justification_items.size() ? text_of(*justification_items[i]) : "");
    if (read.candidates.size() == static_cast<size_t>(MAX_CLASS_PRODUCTS)) break;
  }

  const Json* class_member = member(answer, "class_description");
  read.class_desc = class_member ? text_of(*class_member) : "N/A";

  for (const Json* item : items_of(answer, "context_named_indications")) {
    if (!is_set(item)) continue;
    std::string text = text_of(*item);
    if (!text.empty()) read.indications.push_back(text);
  }
  if (is_set(answer, "context_named_mechanism")) {
    std::string text = member_text(answer, "context_named_mechanism");
    if (!names_nothing(text)) read.mechanism = text;
  }
  read.prioritised = is_set(answer, "candidates_prioritized_for_indication");
  const Json* named_member = member(answer, "molecule_is_named_specific_entity");
  read.named_entity = named_member ? is_set(named_member) : read.specific;
  return read;
}

// The entity-type check record; a class phrase has no single molecule to check.
Json check_entity_type(Context& ctx, const Json& answer, bool named_entity, const std::string& entity_type) {
  if (!named_entity) return unchecked_record();
  Json type_check = object_member(answer, "entity_type_check");
  const Json* suggested = member(type_check, "suggested_entity_type");
  if (suggested && suggested->is_string() && has_key(ENTITY_TYPES(), suggested->get<std::string>()) &&
      suggested->get<std::string>() != entity_type) {
    std::string explanation = is_set(type_check, "explanation") ? member_text(type_check, "explanation") : "";
    ctx.out.line(printable("  [Entity type check] Selected '" + entity_type + "' but local AI suggests '" +
                           suggested->get<std::string>() + "': " + explanation));
    return Json{{"likely_correct", false}, {"suggested_entity_type", *suggested}, {"explanation", explanation}};
  }
  return Json{{"likely_correct", true}, {"suggested_entity_type", nullptr}, {"explanation", ""}};
}

void print_context_extracted(Context& ctx, const ClassAnswer& read) {
  if (!read.context_named()) return;
  ctx.out.line(
      printable("  [Context extracted] indications=" + list_form(read.indications) +
                " mechanism=" + (read.mechanism ? list_item_repr(*read.mechanism) : "None") +
                " (candidates prioritized for these: " + bool_text(read.prioritised, BoolSpelling::Capitalised) + ")"));
}

// What the second pass did to the list, as the note says it.
std::string verification_sentence(const CandidateVerification& verification,
                                  const std::vector<std::string>& removed_entries) {
  if (!removed_entries.empty())
    return " A second, independent AI verification pass reviewed this list and removed " +
           counted(static_cast<long long>(removed_entries.size()), "candidate", "candidates") +
           " it couldn't defend as actually relevant: " + join(removed_entries, "; ") + ".";
  if (verification.ran)
    return " A second, independent AI verification pass reviewed this list and found no candidates to remove.";
  return " Note: the second-pass verification step didn't complete this run, so this list is unverified -- treat "
         "with extra caution.";
}

// The warning for a list that was not chosen for what the context named.
std::string context_caveat(const ClassAnswer& read) {
  if (!read.context_named() || read.prioritised) return "";
  return " Note: your additional context named a specific purpose/indication (" +
         (read.indications.empty() ? *read.mechanism : join(read.indications, ", ")) +
         "), but this candidate list reflects general mechanism/class matches rather than products confirmed "
         "specific to that purpose -- treat with extra caution, especially for a rare/orphan condition or an "
         "uncommon mechanism, and check the indication-alignment note below.";
}

std::string class_note(const std::string& molecule, const ClassAnswer& read, const std::vector<std::string>& products,
                       const std::string& verification_part) {
  if (products.empty())
    return "'" + molecule + "' was recognized as a mechanism/class description (" + read.class_desc +
           "), but every candidate product the first AI pass suggested was removed by the verification pass as "
           "unverifiable, so this report searched only the target/molecule field as typed." +
           verification_part;
  const std::string listed = join(products, ", ");
  return "'" + molecule + "' was recognized as a mechanism/class description (" + read.class_desc +
         "), not a specific product name, so this report also searched " +
         counted(static_cast<long long>(products.size()), "known product", "known products") +
         " in that class per local AI: " + listed +
         ". This list comes from the AI model's own training knowledge, not a curated authoritative database -- it "
         "may be incomplete or include products since discontinued; verify independently, especially for a "
         "fast-moving or recently-approved class. IMPORTANT: if '" +
         read.class_desc + "' does not look like the right class for '" + molecule +
         "' to you, treat every openFDA/FAERS/CMS count elsewhere in this report as noise, not signal -- those "
         "numbers come from searching " +
         listed +
         " specifically, and a wrong class here means the scary-looking totals below may be about unrelated drugs, "
         "not your actual asset." +
         verification_part + context_caveat(read);
}

// A class answer with candidates: the second pass reviews them, and the record keeps what it passed.
Json expanded_class_record(Context& ctx, const std::string& molecule, const std::string& context,
                           const ClassAnswer& read, const Json& check) {
  CandidateVerification verification = _verify_class_candidates(ctx, molecule, context, read.class_desc, read.mechanism,
                                                                read.indications, read.candidates, read.justifications);
  std::vector<std::string> products;
  for (const auto& pair : verification.verified) products.push_back(pair.first);
  std::vector<std::string> removed_names;
  std::vector<std::string> removed_entries;
  for (const auto& entry : verification.removed) {
    removed_names.push_back(entry["name"].get<std::string>());
    removed_entries.push_back(entry["name"].get<std::string>() + " (" + entry["reason"].get<std::string>() + ")");
  }

  ctx.out.line(
      printable("  '" + molecule + "' looks like a class/target description (" + read.class_desc +
                ") -- verified products in this class: " + list_form(products) +
                (removed_names.empty() ? "" : " (removed as unverifiable: " + list_form(removed_names) + ")")));

  return Json{{"is_specific_product", false},
              {"candidate_products", string_list(products)},
              {"class_description", read.class_desc},
              {"entity_type_check", check},
              {"context_named_indications", string_list(read.indications)},
              {"context_named_mechanism", read.mechanism ? Json(*read.mechanism) : Json(nullptr)},
              {"candidates_prioritized_for_indication", read.context_named() ? Json(read.prioritised) : Json(nullptr)},
              {"removed_candidates", verification.removed},
              {"note", class_note(molecule, read, products, verification_sentence(verification, removed_entries))}};
}

Json specific_product_record(const std::string& molecule, const ClassAnswer& read, const Json& check) {
  return Json{{"is_specific_product", true},
              {"candidate_products", Json::array()},
              {"entity_type_check", check},
              {"context_named_indications", string_list(read.indications)},
              {"context_named_mechanism", read.mechanism ? Json(*read.mechanism) : Json(nullptr)},
              {"candidates_prioritized_for_indication", read.context_named() ? Json(read.prioritised) : Json(nullptr)},
              {"removed_candidates", Json::array()},
              {"note", "'" + molecule + "' was recognized as a specific product name -- searched as typed."}};
}

}  // namespace

Json expand_class_to_products(Context& ctx, const std::string& molecule, const std::string& context,
                              const std::string& entity_type, bool use_ollama) {
  if (!use_ollama) return searched_as_typed(model_off_note(ctx, AI_OFF_NOTE));

  std::string prompt = fill_prompt(EXPANSION_PROMPT, {{"molecule", molecule},
                                                      {"entity_type", entity_type},
                                                      {"context", is_blank(context) ? "none" : context},
                                                      {"max products", std::to_string(MAX_CLASS_PRODUCTS)}});
  JsonGeneration generation =
      ollama_generate_json(ctx, run_ollama_settings(ctx), prompt, {"Class expansion", &CLASS_EXPANSION_SCHEMA()});
  if (!generation) {
    const std::string& error = generation.failure().text;
    ctx.out.line(printable("  [Class/product expansion skipped: " + error + "]"));
    return searched_as_typed("Local AI's class-expansion step didn't complete (" + error +
                             ") -- this report searched the target/molecule field exactly as typed.");
  }
  const ClassAnswer read = read_class_answer(*generation);
  const Json check = check_entity_type(ctx, *generation, read.named_entity, entity_type);
  print_context_extracted(ctx, read);
  if (read.specific || read.candidates.empty()) return specific_product_record(molecule, read, check);
  return expanded_class_record(ctx, molecule, context, read, check);
}

}  // namespace torvane
