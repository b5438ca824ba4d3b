/*
 * Holds the intake's key-and-label tables with the lookups and checks that read them. Each table
 * is a function-local static, built on first use and shared by reference afterwards. The stage
 * table also fixes the stage order, since STAGE_ORDER copies its keys and stage_rank returns a
 * key's index there. Key matching is exact and case-sensitive.
 */
#include "core/vocab.h"

namespace torvane {

const Vocabulary& ENTITY_TYPES() {
  static const Vocabulary table = {
      {"small_molecule", "Small molecule"},
      {"peptide", "Peptide"},
      {"natural_product", "Natural product"},
      {"biologic_gene_cell_therapy", "Biologic / Gene & Cell Therapy"},
  };
  return table;
}

// Row order matters: inserting a row shifts the rank of every stage after it.
const Vocabulary& STAGES() {
  static const Vocabulary table = {
      {"preclinical", "Preclinical"},
      {"clinical", "Clinical"},
      {"approval_manufacturing", "Approval & Manufacturing"},
      {"post_market", "Post-Market"},
  };
  return table;
}

const Vocabulary& SPECIES() {
  static const Vocabulary table = {
      {"human", "Human"},
      {"animal", "Animal / Veterinary"},
  };
  return table;
}

const std::vector<std::string>& STAGE_ORDER() {
  static const std::vector<std::string> order = [] {
    std::vector<std::string> keys;
    for (const auto& [key, label] : STAGES()) keys.push_back(key);
    return keys;
  }();
  return order;
}

std::string label_of(const Vocabulary& table, const std::string& key) {
  for (const auto& [k, label] : table)
    if (k == key) return label;
  return key;
}

bool has_key(const Vocabulary& table, const std::string& key) {
  for (const auto& [k, label] : table)
    if (k == key) return true;
  return false;
}

// "clinical" gives 1; an unknown key gives -1, below "preclinical" at 0.
int stage_rank(const std::string& stage) {
  const auto& order = STAGE_ORDER();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == stage) return static_cast<int>(i);
  return -1;
}

// Throws at the first bad key, so one call reports one problem. The messages spell out the allowed
// keys by hand, so a change to a table must be repeated here.
void validate_intake(const std::string& entity_type, const std::string& stage, const std::string& species) {
  if (!has_key(ENTITY_TYPES(), entity_type))
    throw ValidationError(
        "entity_type must be one of ['small_molecule', 'peptide', 'natural_product', "
        "'biologic_gene_cell_therapy'] (biologics are out of scope for this product family right now) -- got '" +
        entity_type + "'");
  if (!has_key(STAGES(), stage))
    throw ValidationError(
        "stage must be one of ['preclinical', 'clinical', 'approval_manufacturing', 'post_market'] -- got '" + stage +
        "'");
  if (!has_key(SPECIES(), species))
    throw ValidationError("species must be one of ['human', 'animal'] -- got '" + species + "'");
}

}  // namespace torvane
