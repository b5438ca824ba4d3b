#pragma once
// The per-topic run state: one small JSON file per topic, remembering the end of the last run
// whose windowed lookups answered, and the terms that run searched.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/status.h"

namespace torvane {

/// The stored object of a topic, or an empty object when missing, unreadable or malformed.
Json load_state(const std::string& state_dir, const std::string& topic);
/// Writes {"last_run_to_date": date, "searched_terms": [...]} (two-space indent, no trailing line
/// break) atomically; without terms the file holds the date alone. Fails with what stood in the way.
Status save_state(const std::string& state_dir, const std::string& topic, const std::string& to_date,
                  const std::optional<std::vector<std::string>>& searched_terms = std::nullopt);

}  // namespace torvane
