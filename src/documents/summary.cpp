#include <set>

#include "core/text.h"
#include "core/verdicts.h"
#include "core/vocab.h"
#include "documents/lookup_scope.h"
#include "documents/renderers.h"

namespace torvane {

namespace {

long long count_of(const Json& record, const char* key) {
  return static_cast<long long>(list_member(record, key).size());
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

Json build_report_summary(const Json& profile) {
  const Profile typed = read_profile(profile);
  const Json intake = object_member(profile, "intake");
  const Json expansion = object_member(profile, "class_expansion");
  const Json alignment = object_member(profile, "indication_alignment");
  const Json synthesis = object_member(profile, "synthesis");
  std::string species = string_member(intake, "species");
  if (species.empty()) species = "human";
  const std::string entity_type = string_member(intake, "entity_type");

  Json counts = Json::object();
  Json failed_sources = Json::array();
  if (species == "animal") {
    const Json animal = object_member(profile, "animal_veterinary");
    const auto failed = string_items(animal, "failed_queries");
    counts["fda_cvm_adverse_events"] =
        known_count(integer_member(object_member(animal, "adverse_events"), "total_reports"), failed.empty());
    if (!failed.empty()) add_failed(failed_sources, "openFDA", "no answer from " + endpoint_list(failed));
  } else {
    const Json openfda = object_member(profile, "openfda");
    const auto failed = string_items(openfda, "failed_queries");
    auto answered = [&](std::string_view endpoint) { return !lists_endpoint(failed, endpoint); };
    counts["approvals_found"] = known_count(count_of(openfda, "approvals"), answered("drugsfda"));
    counts["faers_total_reports"] =
        known_count(integer_member(object_member(openfda, "adverse_events"), "total_reports"), answered("event"));
    counts["recalls_found"] = known_count(count_of(openfda, "recalls"), answered("enforcement"));
    counts["labels_found"] = known_count(count_of(openfda, "labels"), answered("label"));
    if (!failed.empty()) add_failed(failed_sources, "openFDA", "no answer from " + endpoint_list(failed));

    const LookupStatus orphan = orphan_lookup_status(typed);
    counts["orphan_designations_found"] =
        known_count(count_of(object_member(profile, "orphan_drug"), "designations"), orphan.answered());
    if (orphan.state == LookupStatus::State::failed)
      add_failed(failed_sources, "MyChem.info", "orphan-drug lookup failed");

    const Json cms = object_member(profile, "cms_reimbursement");
    const bool nadac_failed = !string_items(cms, "failed_queries").empty();
    counts["nadac_records_found"] = known_count(count_of(cms, "pricing"), !nadac_failed);
    if (nadac_failed) add_failed(failed_sources, "Medicaid NADAC", "NADAC pricing lookup failed");
  }
  counts["special_modality_flags_raised"] = count_of(profile, "special_modality_flags");
  const LookupStatus trials = trials_lookup_status(typed);
  // An animal asset's registry count is a finding of none: the registry is not asked for animals.
  counts["related_trials_found"] =
      known_count(count_of(profile, "related_trials"), trials.answered() || species == "animal");
  if (trials.state == LookupStatus::State::failed)
    add_failed(failed_sources, "ClinicalTrials.gov", "registry lookup failed");

  Json oversight = Json::array();
  for (const auto& item : list_member(profile, "oversight_guidance"))
    oversight.push_back(Json{{"body", string_member(item, "body")}, {"status", string_member(item, "status")}});

  Json entity_mismatch = nullptr;
  const Json check = object_member(expansion, "entity_type_check");
  std::string suggested = string_member(check, "suggested_entity_type");
  if (!suggested.empty())
    entity_mismatch = Json{{"selected", label_of(ENTITY_TYPES(), entity_type)},
                           {"suggested", label_of(ENTITY_TYPES(), suggested)},
                           {"explanation", string_member(check, "explanation")}};

  // Only an explicit "no match" is a mismatch; null means nothing could be compared.
  Json indication_mismatch = nullptr;
  const Json* checked = member(alignment, "checked");
  const Json* any_match = member(alignment, "any_match");
  if (checked && checked->is_boolean() && checked->get<bool>() && any_match && any_match->is_boolean() &&
      !any_match->get<bool>())
    indication_mismatch = Json{{"note", string_member(alignment, "note")}};

  const Json* available = member(synthesis, "available");
  std::string synthesis_text = string_member(synthesis, "text");

  Json summary = Json::object();
  summary["entity_type"] = label_of(ENTITY_TYPES(), entity_type);
  summary["species"] = label_of(SPECIES(), species);
  summary["molecule"] = string_member(intake, "molecule");
  summary["stage"] = label_of(STAGES(), string_member(intake, "stage"));
  summary["counts"] = counts;
  // What openFDA holds beside the counts listed, when the run recorded it: the counts keep their
  // meaning (what the documents list), these say how far short of the service's totals they are.
  if (species != "animal" && typed.openfda && typed.openfda->totals) {
    const OpenFdaRecord::Totals& totals = *typed.openfda->totals;
    summary["service_totals"] = Json{{"applications", totals.applications},
                                     {"generic_applications", totals.generic_applications},
                                     {"recalls", totals.recalls},
                                     {"labels", totals.labels}};
  }
  summary["oversight_status"] = oversight;
  summary["entity_type_mismatch"] = entity_mismatch;
  summary["indication_mismatch"] = indication_mismatch;
  summary["removed_candidates_count"] = count_of(expansion, "removed_candidates");
  summary["synthesis_available"] = available && available->is_boolean() && available->get<bool>();
  summary["synthesis_text"] = synthesis_text.empty() ? Json(nullptr) : Json(synthesis_text);
  summary["failed_sources"] = failed_sources;
  // Last, so a reader of the earlier keys is unaffected: the scorecard's words, for the Highlights.
  Json verdicts = Json::array();
  for (const DimensionVerdict& row : build_scorecard(typed).rows)
    verdicts.push_back(Json{{"dimension", dimension_name(row.dimension)}, {"verdict", verdict_word(row.verdict)}});
  summary["verdicts"] = verdicts;
  return summary;
}

}  // namespace torvane
