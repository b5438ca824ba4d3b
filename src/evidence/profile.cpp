/*
 * Assembles the complete regulatory profile of one asset from the separate lookups.
 * build_regulatory_profile settles the search terms, widens the date window if a term is new, runs
 * either the animal or the human lookups, and then adds the AI passages, the news and the list of
 * sources. The order matters: the openFDA approvals and labels feed later steps, the synthesis and
 * the section insights receive the profile filled so far, and the sources are read last from the
 * log that the lookups write to. The other functions choose terms, word notes and compare the
 * named indications with label texts.
 */
#include "evidence/profile.h"

#include <set>

#include "ai/class_expansion.h"
#include "ai/search_terms.h"
#include "ai/synthesis.h"
#include "core/profile.h"
#include "core/protocol.h"
#include "core/reporting_window.h"
#include "core/text.h"
#include "core/vocab.h"
#include "evidence/animal.h"
#include "evidence/human.h"
#include "evidence/modality.h"
#include "evidence/news.h"
#include "evidence/orphan.h"
#include "evidence/reference_store.h"
#include "evidence/reimbursement.h"
#include "platform/unicode.h"
#include "trials/clinicaltrials_agent.h"

namespace torvane {

namespace {

// Caps the combined terms and the user's own list alike.
constexpr size_t MAX_COMBINED_TERMS = 10;

// The run's window as the reports print it: the label the run flow resolved, else one made from the dates.
ReportingWindow window_record(const ProfileRequest& request) {
  // A label already present wins over the dates. Without one, a start of 2024-01-01 and no end
  // gives "2024-01-01 to today".
  std::string label = request.window_label;
  if (label.empty()) {
    if (request.from_date || request.to_date)
      label = request.from_date.value_or("the beginning") + " to " + request.to_date.value_or("today");
    else
      label = "All available (no date filter)";
  }
  return ReportingWindow{request.from_date, request.to_date, label};
}

// A term the last run did not search was never searched over the years before the window's start:
// the windowed lookups then cover everything, and the run says so where the window reads it.
ProfileRequest widened_for_new_terms(Context& ctx, const ProfileRequest& request,
                                     const std::vector<std::string>& terms) {
  // Without a start date no earlier years are left out, and without a record of the last search
  // there is nothing to compare with; both keep the window as it is.
  if (!request.from_date || !request.searched_before) return request;
  std::set<std::string> before;
  // Compared in lower case, so a term that changed only its capitals does not set off a full
  // search.
  for (const auto& term : *request.searched_before) before.insert(to_lower(term));
  std::vector<std::string> fresh;
  for (const auto& term : terms)
    if (!before.count(to_lower(term))) fresh.push_back(term);
  if (fresh.empty()) return request;
  ProfileRequest widened = request;
  // Both dates go, and the label is replaced along with them: window_record prefers the label, so
  // an old one would still name the narrow window.
  widened.from_date.reset();
  widened.to_date.reset();
  widened.window_label = ALL_AVAILABLE_LABEL;
  ctx.out.line(printable("Search terms your last run did not search: " + list_form(fresh) +
                         " -- doing a full search (no date-window filter)."));
  ctx.out.line(printable(std::string(REPORTING_WINDOW_PREFIX) + " " + widened.window_label));
  return widened;
}

// The expansion's own note says which products it made the run search; with the user's terms
// that would be untrue, so the note says what was searched instead.
std::string user_terms_note(const ClassExpansion& expansion, const std::vector<std::string>& terms) {
  std::string note = "This report searched only the search terms chosen by the user: " + join(terms) + ".";
  // A suggested product the user kept among the terms was searched, so it is not named as left out.
  std::set<std::string> kept;
  for (const std::string& term : terms) kept.insert(to_lower(term));
  std::vector<std::string> suggested;
  for (const std::string& product : expansion.candidate_products)
    if (!kept.count(to_lower(product))) suggested.push_back(product);
  // When each suggested product is among the user's terms, or none was suggested, the note ends
  // after its first sentence.
  if (!suggested.empty()) {
    const std::string described = expansion.class_description.value_or("");
    note += " The " + counted(static_cast<long long>(suggested.size()), "product", "products") + " local AI suggested" +
            (described.empty() ? std::string() : " for the class '" + described + "'") + " (" + join(suggested) +
            ") were not searched, and no count in this report comes from them.";
  }
  return note;
}

// The leading false says that no check was possible, unlike the results of
// check_indication_alignment that start with true and carry a finding or an open outcome.
IndicationAlignment unchecked(const std::string& note) { return {false, std::nullopt, {}, note}; }

}  // namespace

// The name terms come first, so the cap costs candidates before names: 7 names and 5 new
// candidates give the 7 names and the first 3 candidates. Duplicates are dropped by exact text, so
// spellings that differ in capitals both take a place.
std::vector<std::string> combine_search_terms(const std::vector<std::string>& name_terms,
                                              const std::vector<std::string>& candidates) {
  std::vector<std::string> combined;
  std::set<std::string> seen;
  for (const auto* list : {&name_terms, &candidates})
    for (const auto& term : *list)
      if (combined.size() < MAX_COMBINED_TERMS && seen.insert(term).second) combined.push_back(term);
  return combined;
}

// Trimming comes before the duplicate test, so "abc" and " abc " become one term. An empty result
// means that the user chose nothing, and build_regulatory_profile then builds the terms itself.
std::vector<std::string> chosen_search_terms(const std::vector<std::string>& given) {
  std::vector<std::string> chosen;
  std::set<std::string> seen;
  for (const auto& raw : given) {
    std::string term = trim(raw);
    if (!term.empty() && chosen.size() < MAX_COMBINED_TERMS && seen.insert(term).second) chosen.push_back(term);
  }
  return chosen;
}

// Has four outcomes: no named indication (not checked), no labels (checked, result left open), at
// least one name found (true, with the names), and none found (false, with a caution). One name in
// one label is enough for the positive result.
IndicationAlignment check_indication_alignment(const std::vector<std::string>& named_input,
                                               const std::vector<Label>& labels) {
  // A blank name would be "found" in every label.
  std::vector<std::string> named;
  for (const auto& name : named_input)
    if (!trim(name).empty()) named.push_back(name);

  if (named.empty())
    return unchecked(
        "No specific disease/indication was named in the additional-context field to check comparable "
        "products' labels against.");
  if (labels.empty())
    return {true,
            std::nullopt,
            {},
            "No FDA label text was available for comparable products in this run to check against."};

  // The set keeps one copy of a name found in several labels and returns the names sorted, in the
  // spelling of the input. Matching is a plain substring test in lower case, so "Asthma" is found
  // in "severe asthma".
  std::set<std::string> matched;
  for (const auto& label : labels) {
    std::string text = to_lower(label.indications_and_usage);
    for (const auto& name : named)
      if (text.find(to_lower(name)) != std::string::npos) matched.insert(name);
  }
  if (!matched.empty()) {
    std::vector<std::string> sorted(matched.begin(), matched.end());
    return {true, true, sorted,
            "At least one comparable product's FDA label explicitly mentions " + join(sorted) +
                " -- a reasonable sign this run's comparable products are actually relevant to the stated "
                "indication."};
  }
  return {true,
          false,
          {},
          "None of the comparable products' FDA labels mention the indications named in your context (" + join(named) +
              "). These products may share a general mechanism but treat a different condition -- treat any 'crowded "
              "class'/competitive-landscape signal in this report with caution, and verify independently whether a "
              "more indication-specific comparator exists (this is simple keyword matching against label text, not "
              "clinical judgment, and can miss synonyms or abbreviations)."};
}

namespace {

// The requests this profile's build made, and who wrote its AI passages: the model named only when
// one of them is the model's.
SourcesRecord sources_record(const Context& ctx, size_t first_query, const Profile& profile, bool use_ollama) {
  SourcesRecord sources;
  // Takes the log entries added since the build began. With 4 entries before it and 9 now, the
  // entries at index 4 to 8 belong to this profile. The size test also covers a build that logged
  // nothing.
  if (ctx.source_log && ctx.source_log->size() > first_query)
    sources.queries.assign(ctx.source_log->begin() + static_cast<std::ptrdiff_t>(first_query), ctx.source_log->end());
  const SectionInsights& insights = profile.section_insights;
  bool any_insight = false;
  for (const auto* insight :
       {&insights.animal_vet, &insights.openfda, &insights.orphan, &insights.cms, &insights.trials})
    any_insight = any_insight || (*insight && (*insight)->available);
  const bool model_wrote =
      profile.synthesis.available || any_insight || profile.class_expansion.is_specific_product.has_value();
  // Three cases: a run without the model is marked as skipped, a run with a passage by the model
  // names it, and a run where the model was allowed but produced nothing keeps the default state.
  if (!use_ollama)
    sources.ai.state = AiAuthorship::State::skipped;
  else if (model_wrote)
    sources.ai = {AiAuthorship::State::used, ctx.ollama_model};
  return sources;
}

}  // namespace

// The intake is validated before any lookup or output. After that, steps may move only if their
// inputs are still ready: the terms need the class expansion, the window needs the terms, and the
// lookups need both.
Profile build_regulatory_profile(Context& ctx, const ProfileRequest& request) {
  validate_intake(request.intake.entity_type, request.intake.stage, request.intake.species.key());
  // Must be read before the first lookup, since sources_record uses it to leave out entries that
  // were in the log already.
  const size_t first_query = ctx.source_log ? ctx.source_log->size() : 0;
  const std::string context = request.intake.context.value_or("");

  const std::vector<std::string> chosen = chosen_search_terms(request.intake.search_terms);
  std::vector<std::string> name_terms;
  // Terms chosen by the user take the place of build_search_terms, which is then not called at
  // all.
  if (chosen.empty()) {
    name_terms = build_search_terms(ctx, request.intake.molecule, context, request.use_ollama);
  } else {
    // The step line the window's progress tracker follows, without the model call it would make.
    ctx.out.line(printable("Expanding molecule/target: '" + request.intake.molecule + "'"));
    ctx.out.line(printable("  Using the search terms chosen by the user: " + list_form(chosen)));
  }
  Profile profile;
  profile.intake = request.intake;
  // The profile keeps the cleaned list, trimmed, without duplicates and capped, so it shows what
  // was searched and not the raw input.
  profile.intake.search_terms = chosen;
  // The expansion runs even with terms chosen by the user, because the indications and the
  // mechanism it read from the context are still needed for the label check and the news query.
  profile.class_expansion = read_class_expansion(
      expand_class_to_products(ctx, request.intake.molecule, context, request.intake.entity_type, request.use_ollama));
  if (!chosen.empty()) profile.class_expansion.note = user_terms_note(profile.class_expansion, chosen);
  // Chosen terms are used alone. Adding the candidates here would contradict the note set just
  // above.
  const std::vector<std::string> terms =
      chosen.empty() ? combine_search_terms(name_terms, profile.class_expansion.candidate_products) : chosen;
  // From here on the dates have to come from `windowed`; the request still holds the original
  // window, which may leave out years in which a new term was never searched.
  const ProfileRequest windowed = widened_for_new_terms(ctx, request, terms);

  profile.special_modality_flags =
      enrich_special_modality_flags(request.intake.entity_type, request.intake.molecule, context);
  profile.oversight_guidance = enrich_oversight_guidance(request.intake.stage, profile.intake.species);
  // Stays false for animal assets and for runs without related trials, so an empty trial list is
  // not taken for a search that found nothing.
  profile.related_trials.searched = false;
  std::optional<PatentExclusivityRecord> listed;

  if (profile.is_animal()) {
    profile.animal_veterinary = enrich_animal_veterinary_profile(ctx, terms, windowed.from_date, windowed.to_date);
    profile.orphan_drug = not_applicable_orphan_record();
    profile.cms_reimbursement = not_applicable_cms_record();
    profile.indication_alignment =
        unchecked("N/A for animal-health assets (this check is against human FDA drug labels).");
  } else {
    // Has to come first in this branch: its approvals go into the patent and reimbursement
    // lookups, and its labels into the alignment check.
    profile.openfda = enrich_openfda_profile(ctx, terms, request.limit, windowed.from_date, windowed.to_date);
    listed = search_patents_and_exclusivity(ctx, profile.openfda->approvals);
    profile.orphan_drug = enrich_orphan_drug_status(ctx, request.intake.molecule, terms);
    profile.cms_reimbursement = enrich_cms_reimbursement(ctx, terms, profile.openfda->approvals,
                                                         request.intake.entity_type, profile.class_expansion, chosen);
    // The approvals are the innovator applications: a class's generics are no count of competitors.
    const long long generics = profile.openfda->totals ? profile.openfda->totals->generic_applications : 0;
    // The sentence is added only when there are generics and a landscape to add it to. It extends
    // the existing note, so it starts with a space; a count of 1 gives "application" and 3 gives
    // "applications".
    if (generics > 0 && profile.cms_reimbursement.competitive_landscape)
      profile.cms_reimbursement.competitive_landscape->note +=
          " The approval records are innovator (NDA/BLA) applications, plus " + std::to_string(generics) +
          " generic (ANDA) application" + (generics == 1 ? "" : "s") + " not counted as competitors.";
    // When this is off, the `searched = false` set above remains.
    if (request.include_related_trials)
      profile.related_trials = enrich_related_trials(ctx, request.intake.molecule, context, request.use_ollama,
                                                     request.skip_reason, 5, request.read_trial_summaries);
    profile.indication_alignment =
        check_indication_alignment(profile.class_expansion.context_named_indications, profile.openfda->labels);
  }
  // Both steps read the profile as it stands, so the branch results must be in place by now. The
  // news and the listed patents are attached afterwards and are not yet in the profile they
  // receive.
  profile.synthesis = generate_regulatory_synthesis(ctx, profile, request.use_ollama);
  profile.section_insights = generate_section_insights(ctx, profile, request.use_ollama);
  profile.news = enrich_news(ctx, request.intake.molecule, profile.class_expansion, 8);
  // Made from the widened request, so the report prints the window that was really searched.
  profile.reporting_window = window_record(windowed);
  profile.patents_exclusivity = std::move(listed);
  // Comes after the last lookup so that the news request is included, and after the synthesis and
  // the insights because their `available` flags decide whether the model is named.
  profile.sources = sources_record(ctx, first_query, profile, request.use_ollama);
  return profile;
}

}  // namespace torvane
