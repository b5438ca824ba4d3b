#pragma once
// The per-topic run state: one small JSON file per topic, remembering the end of the last run.
#include <string>

#include "platform/json.h"

namespace torvane {

/// The stored object of a topic, or an empty object when missing, unreadable or malformed.
Json load_state(const std::string& state_dir, const std::string& topic);
/// Writes {"last_run_to_date": date} (two-space indent, no trailing line break) atomically.
/// Returns an error text, or "" on success.
std::string save_state(const std::string& state_dir, const std::string& topic, const std::string& to_date);

}  // namespace torvane
