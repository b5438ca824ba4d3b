/*
 * Searches openFDA's animal event endpoint for a list of names and gathers the answers in one
 * AnimalRecord. The profile function drives the work: it prints the progress lines, has the
 * adverse events collected, adds the fixed approval pointer and finally hands over the list of
 * failed calls. Requests go through query, or through call where a failure may simply read as an
 * empty answer. A failed request therefore leaves its part of the record empty and the rest is
 * still filled.
 */
#include "evidence/animal.h"

#include "core/text.h"
#include "evidence/openfda.h"

namespace torvane {

const std::vector<std::string>& ANIMAL_EVENT_NAME_FIELDS() {
  static const std::vector<std::string> fields = {"drug.brand_name", "drug.active_ingredients.name"};
  return fields;
}

namespace {

constexpr const char* ANIMAL_EVENT = "animalandveterinary/event";
constexpr const char* RECEIVED = "original_receive_date";

// An empty search is answered with the empty result and no request, so it does not count as a
// failure. A request that fails adds the endpoint's name to `failed`, once per failed request, so
// the name can appear several times. A null `failed` turns the recording off.
OpenFdaCall query(Context& ctx, FailedQueries* failed, const std::string& search, const std::string& count = "") {
  if (search.empty()) return openfda_empty_result();
  OpenFdaCall result = openfda_query(ctx, ANIMAL_EVENT, search, count, 1, 0);
  if (!result && failed) failed->push_back(ANIMAL_EVENT);
  return result;
}

Json call(Context& ctx, FailedQueries* failed, const std::string& search, const std::string& count = "") {
  return answer_or_empty(query(ctx, failed, search, count));
}

}  // namespace

std::vector<TermTotal> get_animal_faers_totals_per_term(Context& ctx, const std::vector<std::string>& terms,
                                                        const std::optional<std::string>& from_date,
                                                        const std::optional<std::string>& to_date,
                                                        FailedQueries* failed) {
  std::vector<TermTotal> totals;
  // With one term the total would repeat the combined search's total_reports.
  if (terms.size() < 2) return totals;
  for (const auto& term : terms) {
    std::string search =
        _apply_date_range(_build_search({term}, ANIMAL_EVENT_NAME_FIELDS()), RECEIVED, from_date, to_date, ctx.clock);
    // A term whose request failed still gets its row, totalled from an empty answer, so the rows
    // match the terms in number and order.
    totals.push_back(TermTotal{term, _answer_total(call(ctx, failed, search))});
  }
  return totals;
}

AdverseEvents enrich_animal_adverse_events(Context& ctx, const std::vector<std::string>& terms,
                                           const std::optional<std::string>& from_date,
                                           const std::optional<std::string>& to_date, FailedQueries* failed) {
  std::string search =
      _apply_date_range(_build_search(terms, ANIMAL_EVENT_NAME_FIELDS()), RECEIVED, from_date, to_date, ctx.clock);
  AdverseEvents record;
  record.total_reports = _answer_total(call(ctx, failed, search));
  // Reactions and species are kept as calls, not plain answers, because the term counts below must
  // tell a failed request from one that found nothing.
  const OpenFdaCall reactions = query(ctx, failed, search, "reaction.veddra_term_name.exact");
  record.top_reactions = _term_buckets(answer_or_empty(reactions), 10);

  record.serious_breakdown = _flag_buckets(call(ctx, failed, search, "serious_ae"));
  const OpenFdaCall species = query(ctx, failed, search, "animal.species");
  record.species_breakdown = _term_buckets(answer_or_empty(species), 10);
  record.per_term_totals = get_animal_faers_totals_per_term(ctx, terms, from_date, to_date, failed);
  // Set only when the request was answered; after a failure the field keeps its default instead of
  // claiming a count.
  if (reactions) record.reaction_terms = _term_list_size(*reactions);
  if (species) record.species_terms = _term_list_size(*species);
  return record;
}

// Makes no request: the result is a fixed note with the given name placed in it, and the address
// to look it up at.
AnimalApprovalStatus enrich_animal_drug_approval_status(const std::string& name) {
  return AnimalApprovalStatus{
      false,
      "No confirmed public API for the Animal Drugs @ FDA approvals database as of this writing -- manually check "
      "approval status for '" +
          name + "' at the official database below.",
      ANIMAL_DRUGS_AT_FDA_URL};
}

AnimalRecord enrich_animal_veterinary_profile(Context& ctx, const std::vector<std::string>& terms,
                                              const std::optional<std::string>& from_date,
                                              const std::optional<std::string>& to_date) {
  ctx.out.line(printable("Querying FDA-CVM (Animal & Veterinary) for: " + list_form(terms)));
  print_search_forms(ctx, terms);
  FailedQueries failed;
  AnimalRecord record;
  record.search_terms = terms;
  record.adverse_events = enrich_animal_adverse_events(ctx, terms, from_date, to_date, &failed);
  ctx.out.line("  FDA-CVM adverse events: " + counted(record.adverse_events.total_reports, "report", "reports") +
               " found");
  record.approval_status = enrich_animal_drug_approval_status(join(terms));
  // Moved out last, since the adverse event step appends to this list through its pointer.
  record.failed_queries = std::move(failed);
  return record;
}

}  // namespace torvane
