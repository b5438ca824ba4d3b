#include <set>

#include "core/text.h"
#include "core/verdicts.h"
#include "core/vocab.h"
#include "documents/lookup_scope.h"
#include "documents/renderers.h"

namespace torvane {

namespace {

template <typename T>
long long count_of(const std::vector<T>& items) {
  return static_cast<long long>(items.size());
}

// A zero from a lookup that did not answer is no finding: it reads null. A count found before a
// later call of the same lookup failed stands.
Json known_count(long long count, bool answered) { return count > 0 || answered ? Json(count) : Json(nullptr); }

bool lists_endpoint(const std::vector<std::string>& failed, std::string_view endpoint) {
  for (const auto& item : failed)
    if (item.find(endpoint) != std::string::npos) return true;
  return false;
}

// The openFDA endpoints that failed, each named once in the order they failed.
std::string endpoint_list(const std::vector<std::string>& failed) {
  std::vector<std::string> seen;
  std::set<std::string> named;
  for (const auto& item : failed)
    if (named.insert(item).second) seen.push_back(item);
  return join(seen);
}

void add_failed(Json& failed_sources, const char* source, const std::string& reason) {
  failed_sources.push_back(Json{{"source", source}, {"reason", reason}});
}

}  // namespace

Json build_report_summary(const Profile& profile) {
  const Intake& intake = profile.intake;
  const ClassExpansion& expansion = profile.class_expansion;
  const IndicationAlignment& alignment = profile.indication_alignment;
  const bool animal = profile.is_animal();

  Json counts = Json::object();
  Json failed_sources = Json::array();
  if (animal) {
    const AnimalRecord record = profile.animal_veterinary.value_or(AnimalRecord{});
    const auto failed = record.failed_queries.value_or(std::vector<std::string>{});
    counts["fda_cvm_adverse_events"] = known_count(record.adverse_events.total_reports, failed.empty());
    if (!failed.empty()) add_failed(failed_sources, "openFDA", "no answer from " + endpoint_list(failed));
  } else {
    const OpenFdaRecord openfda = profile.openfda.value_or(OpenFdaRecord{});
    const auto failed = openfda.failed_queries.value_or(std::vector<std::string>{});
    auto answered = [&](std::string_view endpoint) { return !lists_endpoint(failed, endpoint); };
    counts["approvals_found"] = known_count(count_of(openfda.approvals), answered("drugsfda"));
    counts["faers_total_reports"] = known_count(openfda.adverse_events.total_reports, answered("event"));
    counts["recalls_found"] = known_count(count_of(openfda.recalls), answered("enforcement"));
    counts["labels_found"] = known_count(count_of(openfda.labels), answered("label"));
    if (!failed.empty()) add_failed(failed_sources, "openFDA", "no answer from " + endpoint_list(failed));

    const LookupStatus orphan = orphan_lookup_status(profile);
    counts["orphan_designations_found"] = known_count(count_of(profile.orphan_drug.designations), orphan.answered());
    if (orphan.state == LookupStatus::State::failed)
      add_failed(failed_sources, "MyChem.info", "orphan-drug lookup failed");

    const ReimbursementRecord& cms = profile.cms_reimbursement;
    const bool nadac_failed = cms.failed_queries && !cms.failed_queries->empty();
    counts["nadac_records_found"] = known_count(count_of(cms.pricing), !nadac_failed);
    if (nadac_failed) add_failed(failed_sources, "Medicaid NADAC", "NADAC pricing lookup failed");
  }
  counts["special_modality_flags_raised"] = count_of(profile.special_modality_flags);
  const LookupStatus trials = trials_lookup_status(profile);
  // An animal asset's registry count is a finding of none: the registry is not asked for animals.
  counts["related_trials_found"] = known_count(count_of(profile.related_trials.trials), trials.answered() || animal);
  if (trials.state == LookupStatus::State::failed)
    add_failed(failed_sources, "ClinicalTrials.gov", "registry lookup failed");

  Json oversight = Json::array();
  for (const OversightItem& item : profile.oversight_guidance)
    oversight.push_back(Json{{"body", item.body}, {"status", item.status}});

  Json entity_mismatch = nullptr;
  const EntityTypeCheck& check = expansion.entity_type_check;
  if (check.suggested_entity_type && !check.suggested_entity_type->empty())
    entity_mismatch = Json{{"selected", label_of(ENTITY_TYPES(), intake.entity_type)},
                           {"suggested", label_of(ENTITY_TYPES(), *check.suggested_entity_type)},
                           {"explanation", check.explanation.value_or("")}};

  // Only an explicit "no match" is a mismatch; null means nothing could be compared.
  Json indication_mismatch = nullptr;
  if (alignment.checked && alignment.any_match == false) indication_mismatch = Json{{"note", alignment.note}};

  const std::string synthesis_text = profile.synthesis.text.value_or("");

  Json summary = Json::object();
  summary["entity_type"] = label_of(ENTITY_TYPES(), intake.entity_type);
  summary["species"] = label_of(SPECIES(), intake.species.key());
  summary["molecule"] = intake.molecule;
  summary["stage"] = label_of(STAGES(), intake.stage);
  summary["counts"] = counts;
  // What openFDA holds beside the counts listed, when the run recorded it: the counts keep their
  // meaning (what the documents list), these say how far short of the service's totals they are.
  if (!animal && profile.openfda && profile.openfda->totals) {
    const OpenFdaRecord::Totals& totals = *profile.openfda->totals;
    summary["service_totals"] = Json{{"applications", totals.applications},
                                     {"generic_applications", totals.generic_applications},
                                     {"recalls", totals.recalls},
                                     {"labels", totals.labels}};
  }
  summary["oversight_status"] = oversight;
  summary["entity_type_mismatch"] = entity_mismatch;
  summary["indication_mismatch"] = indication_mismatch;
  summary["removed_candidates_count"] = count_of(expansion.removed_candidates);
  summary["synthesis_available"] = profile.synthesis.available;
  summary["synthesis_text"] = synthesis_text.empty() ? Json(nullptr) : Json(synthesis_text);
  summary["failed_sources"] = failed_sources;
  // Last, so a reader of the earlier keys is unaffected: the scorecard's words, for the Highlights.
  Json verdicts = Json::array();
  for (const DimensionVerdict& row : build_scorecard(profile).rows)
    verdicts.push_back(Json{{"dimension", dimension_name(row.dimension)}, {"verdict", verdict_word(row.verdict)}});
  summary["verdicts"] = verdicts;
  return summary;
}

}  // namespace torvane
