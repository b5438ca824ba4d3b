#pragma once
// The three closed vocabularies of the intake, shared by every program.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace torvane {

/// Files one intake may attach (the command line and the window alike).
inline constexpr std::size_t MAX_ATTACHMENTS = 3;
/// Keywords an intake preview lists at most; the window cuts a longer list.
inline constexpr std::size_t MAX_PREVIEW_KEYWORDS = 10;

using Vocabulary = std::vector<std::pair<std::string, std::string>>;  // key, label in order

const Vocabulary& ENTITY_TYPES();
const Vocabulary& STAGES();  // also the stage order: rank = index
const Vocabulary& SPECIES();
const std::vector<std::string>& STAGE_ORDER();

/// The label of a key, or the key itself when the table does not hold it.
std::string label_of(const Vocabulary& table, const std::string& key);
bool has_key(const Vocabulary& table, const std::string& key);

/// Rank of a stage in STAGE_ORDER, or -1.
int stage_rank(const std::string& stage);

class ValidationError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// Throws ValidationError with the exact message for the first key outside its vocabulary.
void validate_intake(const std::string& entity_type, const std::string& stage, const std::string& species = "human");

}  // namespace torvane
