#include "core/vocab.h"
#include "documents/renderers.h"

namespace torvane {

namespace {

long long count_of(const Json& record, const char* key) {
  return static_cast<long long>(list_member(record, key).size());
}

}  // namespace

Json build_report_summary(const Json& profile) {
  const Json intake = object_member(profile, "intake");
  const Json expansion = object_member(profile, "class_expansion");
  const Json alignment = object_member(profile, "indication_alignment");
  const Json synthesis = object_member(profile, "synthesis");
  std::string species = string_member(intake, "species");
  if (species.empty()) species = "human";
  const std::string entity_type = string_member(intake, "entity_type");

  Json counts = Json::object();
  if (species == "animal") {
    const Json events = object_member(object_member(profile, "animal_veterinary"), "adverse_events");
    counts["fda_cvm_adverse_events"] = integer_member(events, "total_reports");
  } else {
    const Json openfda = object_member(profile, "openfda");
    counts["approvals_found"] = count_of(openfda, "approvals");
    counts["faers_total_reports"] = integer_member(object_member(openfda, "adverse_events"), "total_reports");
    counts["recalls_found"] = count_of(openfda, "recalls");
    counts["labels_found"] = count_of(openfda, "labels");
    counts["orphan_designations_found"] = count_of(object_member(profile, "orphan_drug"), "designations");
    counts["nadac_records_found"] = count_of(object_member(profile, "cms_reimbursement"), "pricing");
  }
  counts["special_modality_flags_raised"] = count_of(profile, "special_modality_flags");
  counts["related_trials_found"] = count_of(profile, "related_trials");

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
  summary["oversight_status"] = oversight;
  summary["entity_type_mismatch"] = entity_mismatch;
  summary["indication_mismatch"] = indication_mismatch;
  summary["removed_candidates_count"] = count_of(expansion, "removed_candidates");
  summary["synthesis_available"] = available && available->is_boolean() && available->get<bool>();
  summary["synthesis_text"] = synthesis_text.empty() ? Json(nullptr) : Json(synthesis_text);
  return summary;
}

}  // namespace torvane
